// Arbitrary bytes as Ember Script source through the whole compiler (lexer,
// parser, code generator, passes, writer), then the image through the
// reader, the disassembler and the engine's verifier. Nothing may crash,
// hang or overflow the stack; a compiled image must always read back and
// load.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "script/compiler/compiler.h"
#include "script/compiler/disassembler.h"
#include "script/library/library.h"
#include "script/runtime/engine.h"
#include "script/unit/unit_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plumet::script;
  if (size == 0) return 0;
  // The first byte picks the options that change what the compiler does.
  CompileOptions options;
  if (data[0] & 1) options.bits |= compiler_option::kLineInfo;
  if (data[0] & 2) options.bits |= compiler_option::kSemicolonWarnings;
  if (data[0] & 4) options.bits |= compiler_option::kStrictStrings;
  const std::string_view source(reinterpret_cast<const char*>(data + 1), size - 1);
  const CompileResult result = compile(source, "fuzz.ems", options);
  if (!result.image) return 0;
  const auto unit = readUnit(*result.image);
  if (!unit) std::abort();
  if (!disassemble(*unit).ok()) std::abort();
  auto engine = createEngine();
  if (engine == nullptr) std::abort();
  if (!verifyUnit(*engine, *unit)) {
    std::fprintf(stderr, "compiled unit refused: %s\n", engineMessage(*engine).c_str());
    std::abort();
  }
  destroyEngine(engine);
  return 0;
}
