/*
 * Checks disassemble, which turns a unit image into a text listing or into an error text with an
 * empty listing. The listing shows each function's instructions with hex offsets and decoded
 * operands, then the constant table and the line table. Inputs come from test::sampleUnit and from
 * instruction lists built with test::instructions and written with writeUnit. Malformed units are
 * made by patching single bytes of the sample.
 */
#include "script/compiler/disassembler.h"

#include <gtest/gtest.h>

#include <limits>

#include "script/compiler/instruction_text.h"
#include "script/compiler/unit_image.h"

namespace plumet::script {
namespace {

TEST(Disassembler, ListsFunctionsConstantsAndLines) {
  // Jump operands are shown as their target offset ("-> 0002") and name operands as the
  // identifier's text. Each function shows its offset range, and that range ends where the next
  // function starts.
  const Disassembly result = disassemble(test::sampleUnit());
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.listing,
            "function f 0000-0016\n"
            "  0000  GETARG 2\n"
            "  0002  PUSHINT 16909060\n"
            "  0007  POP\n"
            "  0008  GETLOCAL 300\n"
            "  000b  JTRUE -> 0002\n"
            "  0010  PUSHCONST 1.5\n"
            "  0015  RETURN\n"
            "function .main 0016-0023\n"
            "  0016  PUSHCONST \"hi\"\n"
            "  001b  GETGLOBAL f\n"
            "  0020  CALL\n"
            "  0021  COLLAPSE 3\n"
            "constants\n"
            "  0  double 1.5\n"
            "  1  string \"hi\"\n"
            "  2  identifier f\n"
            "lines\n"
            "  source t.ems\n"
            "  0002  line 1\n"
            "  0007  line 2\n"
            "  000b  line 3\n"
            "  0016  line 4\n"
            "  001b  line 5\n");
}

TEST(Disassembler, ShowsConstantsAsLiterals) {
  InstructionList list = test::instructions(
      "function .main; PUSHCONST 1.0; PUSHCONST -7; PUSHCONST 0.1; PUSHINT -5; ROT -3; L0:; GOTO L0");
  list.emit(Opcode::PushConst, 0, std::string("a\"b\\"));
  list.emit(Opcode::PushConst, 0, RegExpOperand{"x\\/y", kRegExpGlobal | kRegExpMultiline});
  list.emit(Opcode::PushConst, 0, std::string("tab\tcaf\xC3\xA9"));
  list.emit(Opcode::PushConst, 0, -std::numeric_limits<double>::infinity());
  const Disassembly result = disassemble(writeUnit(list));
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.listing,
            "function .main 0000-002f\n"
            "  0000  PUSHCONST 1.0\n"
            "  0005  PUSHCONST -7\n"
            "  000a  PUSHCONST 0.1\n"
            "  000f  PUSHINT -5\n"
            "  0014  ROT -3\n"
            "  0016  GOTO -> 0016\n"
            "  001b  PUSHCONST \"a\\\"b\\\\\"\n"
            "  0020  PUSHCONST /x\\/y/gm\n"
            "  0025  PUSHCONST \"tab\\tcaf\\u00e9\"\n"
            "  002a  PUSHCONST -Infinity\n"
            "constants\n"
            "  0  double 1.0\n"
            "  1  integer -7\n"
            "  2  double 0.1\n"
            "  3  string \"a\\\"b\\\\\"\n"
            "  4  regexp /x\\/y/gm\n"
            "  5  string \"tab\\tcaf\\u00e9\"\n"
            "  6  double -Infinity\n");
}

// Patches one byte of a sample unit at an offset from the start of a section.
ByteBuffer patched(SectionKind kind, size_t offset, uint8_t value) {
  ByteBuffer image = test::sampleUnit();
  // Section entries start at byte 4, twelve bytes per section kind. Bytes 4 and 5 of an entry are
  // read as the section's start, low byte first. Because at() is used, an offset past the image
  // throws instead of writing.
  const size_t entry = 4 + 12 * static_cast<size_t>(kind);
  const size_t start = image[entry + 4] | size_t{image[entry + 5]} << 8;
  image.at(start + offset) = value;
  return image;
}

TEST(Disassembler, ReportsMalformedUnits) {
  // Each case changes one byte and expects the first problem found, with offsets in hex as in the
  // listing. The two cases at 0x1b + 4 change the operand of GETGLOBAL f, which the listing shows
  // at 001b.
  const struct {
    std::string_view name;
    ByteBuffer image;
    std::string_view error;
  } cases[] = {
      {"not a unit", {'E', 'M'}, "not a compiled unit"},
      {"unknown opcode", patched(SectionKind::Code, 7, 200), "malformed unit: unknown opcode 200 at 0007"},
      {"name index out of range", patched(SectionKind::Code, 0x1b + 4, 9),
       "malformed unit: constant index 9 at 001b is out of range"},
      {"name that is no identifier", patched(SectionKind::Code, 0x1b + 4, 1),
       "malformed unit: name operand at 001b is no identifier"},
      {"instruction past its function", patched(SectionKind::Functions, 9, 0x14),
       "malformed unit: PUSHCONST at 0010 runs past its function"},
      {"function outside the code", patched(SectionKind::Functions, 9, 0x99),
       "malformed unit: function f starts outside the code"},
      {"unknown constant kind", patched(SectionKind::Constants, 0, 7), "malformed unit: unknown constant kind 7"},
      {"string longer than its section", patched(SectionKind::Constants, 10, 0x7F),
       "malformed unit: constant 1 at 0009 is cut short"},
      {"function table cut short", patched(SectionKind::Functions, 3, 3),
       "malformed unit: the function table is cut short"},
      {"unknown line record", patched(SectionKind::Lines, 10, 9), "malformed unit: unknown line record kind 9"},
  };
  for (const auto& c : cases) {
    const Disassembly result = disassemble(c.image);
    EXPECT_EQ(result.error, c.error) << c.name;
    // A failure gives no partial listing.
    EXPECT_TRUE(result.listing.empty()) << c.name;
  }
}

}  // namespace
}  // namespace plumet::script
