// Arbitrary bytes through the lexer up to the end of input, reading a
// regular expression after every "/" as the parser may ask. Errors end a run
// through CompileError; nothing may crash or loop.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/compiler/lexer.h"

using namespace plumet::script;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the options, the rest is the source.
  const bool strict = data[0] & 1;
  const bool regularExpressions = data[0] & 2;
  auto stream = CharStream::openString(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  Diagnostics diagnostics;
  Lexer lexer(*stream, diagnostics, strict);
  try {
    for (Token token = lexer.nextToken(); token.kind != TokenKind::End; token = lexer.nextToken()) {
      if (regularExpressions && token.kind == charToken('/')) lexer.readRegularExpression();
      if (token.line < 0 || token.line > static_cast<int>(size)) __builtin_trap();
    }
  } catch (const CompileError&) {
    if (!diagnostics.failed()) __builtin_trap();
  }
  return 0;
}
