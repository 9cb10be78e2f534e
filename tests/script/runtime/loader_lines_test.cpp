// The line table of a unit with many functions: each function gets its own
// records, read in one walk of the table.
#include <gtest/gtest.h>

#include <string>

#include "script/compiler/compiler.h"
#include "script/library/library.h"
#include "script/runtime/engine.h"
#include "script/runtime/functions.h"
#include "script/runtime/loader.h"
#include "script/unit/unit_reader.h"

namespace plumet::script {
namespace {

// Each function spans exactly three source lines, so every record of function i must lie from 3i
// to 3i + 2; a record read for a neighbour would fall outside.
TEST(LoaderLines, EveryFunctionOfALargeUnitGetsItsOwnLines) {
  constexpr int kFunctions = 3000;
  std::string source;
  for (int i = 0; i < kFunctions; ++i)
    source += "function f" + std::to_string(i) + "() {\n  return " + std::to_string(i) + ";\n}\n";
  CompileOptions options;
  // Without this bit no line table is produced, and the lines could not be checked.
  options.bits |= compiler_option::kLineInfo;
  const CompileResult compiled = compile(source, "many.ems", options);
  ASSERT_TRUE(compiled.image) << compiled.diagnostics;
  const auto unit = readUnit(*compiled.image);
  ASSERT_TRUE(unit);

  auto engine = createEngine();
  // The unit is loaded without running it, and the functions are reached through the globals it
  // defines.
  loadUnit(*engine, *unit);
  for (int i = 0; i < kFunctions; ++i) {
    const CodeBody& body = *engine->global(engine->intern("f" + std::to_string(i))).function->code->body;
    ASSERT_EQ(body.sourceName, "many.ems");
    ASSERT_FALSE(body.lines.empty()) << i;
    for (const auto& [word, line] : body.lines) {
      // The line check runs over every record, not just the first one.
      ASSERT_GE(line, 3u * i) << i;
      ASSERT_LE(line, 3u * i + 2) << i;
    }
  }
  destroyEngine(engine);
}

}  // namespace
}  // namespace plumet::script
