// Compiles source text to the instruction list of its unit, before or after
// the passes, for expectations written as listings.
#pragma once

#include <string>
#include <string_view>

#include "script/compiler/char_stream.h"
#include "script/compiler/code_generator.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/instruction_list.h"
#include "script/compiler/lexer.h"
#include "script/compiler/parser.h"
#include "script/compiler/passes.h"

namespace plumet::script::test {

struct Generated {
  std::string code;         // describe() of the list; empty after an error
  std::string diagnostics;  // the diagnostics text
};

inline Generated generate(std::string_view source, bool passes = false, bool semicolonWarnings = false) {
  const auto stream = CharStream::openString(source);
  Diagnostics diagnostics;
  Generated result;
  try {
    Lexer lexer(*stream, diagnostics);
    SyntaxTree tree;
    Parser parser(lexer, diagnostics, tree, semicolonWarnings);
    const Program program = parser.parseProgram();
    InstructionList list;
    generateUnit(program, list, diagnostics);
    if (passes) runPasses(list);
    result.code = describe(list);
  } catch (const CompileError&) {
  }
  result.diagnostics = std::string(diagnostics.text());
  return result;
}

// The code of ".main" alone, without its marker.
inline std::string mainCode(std::string_view source, bool passes = false) {
  const Generated generated = generate(source, passes);
  const std::string marker = "function .main";
  const size_t at = generated.code.find(marker);
  if (at == std::string::npos) return "error: " + generated.diagnostics;
  std::string code = generated.code.substr(at + marker.size());
  return code.starts_with("; ") ? code.substr(2) : code;
}

}  // namespace plumet::script::test
