// Loading units: damaged code is refused before anything of it runs.
#include <gtest/gtest.h>

#include <string>

#include "script/compiler/compiler.h"
#include "script/library/script_runner.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "script/unit/unit_reader.h"
#include "support/script_engine.h"

namespace plumet::script {
namespace {

using test::compiled;

// The code section's offset in the image (it is always the first section).
constexpr size_t kCodeOffset = 56;

// One damaged variant: bytes overwrite the code section starting at codeOffset, and message is the
// exact engine error expected.
struct Damage {
  const char* name;
  size_t codeOffset;
  std::vector<uint8_t> bytes;
  const char* message;
};

// "function f(a) { return a + a + a; }" compiles to GETARG 1, ADD2,
// ARGPAD 3, GETARG 2, GETARG 2, ADD, GETARG 2, ADD, RETURN at the start of
// the code section.
TEST(Loader, DamagedCodeIsRefusedWithAClearMessage) {
  const Damage cases[] = {
      {"unknown opcode", 0, {0xFF}, "Runtime error: Unimplemented Ember Script bytecode"},
      {"argument slot beyond the parameters",
       6,
       {9},
       "Runtime error: malformed compiled script: argument slot out of range in function \"f\""},
      {"pop of an empty stack",
       5,
       {103, 103},
       "Runtime error: malformed compiled script: stack underflow in function \"f\""},
      {"padding outside the prologue",
       0,
       {105, 105},
       "Runtime error: malformed compiled script: argument padding outside the prologue in function \"f\""},
      {"local that was never reserved",
       5,
       {84, 0, 0, 104},
       "Runtime error: malformed compiled script: local slot out of range in function \"f\""},
      {"jump back to the start",
       5,
       {53, 0xFF, 0xFF, 0xFF, 0xF6},
       "Runtime error: malformed compiled script: jump into the prologue in function \"f\""},
      {"jump back to the padding",
       5,
       {53, 0xFF, 0xFF, 0xFF, 0xF9},
       "Runtime error: malformed compiled script: jump into the prologue in function \"f\""},
  };
  for (const Damage& damage : cases) {
    // A fresh image per case, so damages from earlier cases never combine.
    ByteBuffer image = compiled("function f(a) { return a + a + a; } f(1);");
    // Offsets are relative to the code section, so kCodeOffset turns them into image positions.
    std::copy(damage.bytes.begin(), damage.bytes.end(), image.begin() + kCodeOffset + damage.codeOffset);
    test::TracedEngine traced;
    Engine& engine = *traced.engine;
    EXPECT_FALSE(runCompiledImage(engine, image)) << damage.name;
    EXPECT_EQ(engineMessage(engine), damage.message) << damage.name;
    // f stays undefined, showing the loader refused the unit before running its first statement.
    EXPECT_EQ(engine.global(engine.intern("f")).tag, Tag::Undefined) << damage.name << ": nothing was stored";
  }
}

TEST(Loader, JumpIntoAnInstructionIsRefused) {
  // "while (x) x--;" jumps back to its condition; aim the jump one byte later.
  ByteBuffer image = compiled("var x = 2; while (x) x = x - 1;");
  const auto unit = readUnit(image);
  ASSERT_TRUE(unit.has_value());
  const auto code = unit->section(SectionKind::Code);
  size_t gotoAt = 0;
  // The last 53 in the section is taken as the loop's backward GOTO; 0 means none was found.
  for (size_t i = 0; i + 5 <= code.size(); ++i) {
    if (code[i] == 53) gotoAt = i;  // GOTO
  }
  ASSERT_NE(gotoAt, 0u);
  // Adding one to the operand's last byte moves the target one byte on, into the middle of an
  // instruction.
  image[kCodeOffset + gotoAt + 4] += 1;
  test::TracedEngine traced;
  EXPECT_FALSE(runCompiledImage(*traced.engine, image));
  EXPECT_EQ(engineMessage(*traced.engine),
            "Runtime error: malformed compiled script: jump target outside the function's instructions in function "
            "\".main\"");
}

TEST(Loader, AnonymousFunctionsOfTwoUnitsGetDistinctNames) {
  test::TracedEngine traced;
  Engine* engine = traced.engine.get();
  const ByteBuffer image = compiled("g = function () { return 'first'; };");
  ASSERT_TRUE(runCompiledImage(*engine, image));
  const Value first = engine->global(engine->intern("g"));
  ASSERT_TRUE(runCompiledImage(*engine, compiled("h = function () { return 'second'; };")));
  // An empty name with a function value calls that value directly, bypassing a global lookup.
  ASSERT_TRUE(callFunction(*engine, "", &first, {}));
  EXPECT_EQ(toAnsi(*engine, engineResult(*engine)), "first");
  ASSERT_TRUE(runSourceText(*engine, "h()"));
  EXPECT_EQ(toAnsi(*engine, engineResult(*engine)), "second");
  // Each unit's anonymous function got its own name, so the second did not replace the first.
  EXPECT_EQ(engine->anonymousFunctionCount(), 2u);
}

TEST(Loader, EveryRunEndsWithTheLastExpressionsValue) {
  test::TracedEngine traced;
  Engine* engine = traced.engine.get();
  ASSERT_TRUE(runSourceText(*engine, "var a = 2; a * 21"));
  EXPECT_EQ(engineResult(*engine).integer, 42);
  ASSERT_TRUE(runSourceText(*engine, "var b = 1;"));
  EXPECT_EQ(engineResult(*engine).tag, Tag::Undefined);
  // eval('1+2') gives 3, and eval of a non-string gives it back unchanged, so 3 + 5 = 8.
  ASSERT_TRUE(runSourceText(*engine, "eval('1+2') + eval(5)"));
  EXPECT_EQ(engineResult(*engine).integer, 8);
  // eval with no argument yields undefined.
  ASSERT_TRUE(runSourceText(*engine, "typeof eval()"));
  EXPECT_EQ(toAnsi(*engine, engineResult(*engine)), "undefined");
}

}  // namespace
}  // namespace plumet::script
