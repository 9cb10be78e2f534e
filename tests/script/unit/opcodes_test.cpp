/*
 * Checks the opcode table that opcodeName, instructionSize, stackEffect, opcodeInfo and isJump
 * read from. It does so against a hand-picked sample of opcodes, the zero-size
 * pseudo-instructions, the numbers just outside the sample, and every number from kFirstOpcode to
 * kLastOpcode. Those last checks require unique names and a fixed set of jumps.
 */
#include "script/unit/opcodes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace plumet::script {
namespace {

// One expected row: the opcode's number and name, its encoded size in bytes, the operand handed to
// stackEffect, and the stack change that should result.
struct OpcodeCase {
  int number;
  std::string_view name;
  int size;
  int64_t operand;
  int64_t effect;
};

TEST(Opcodes, NumbersNamesSizesAndStackEffects) {
  // Most rows pass operand 0, but some stack effects come from the operand: LOCALS 4 gives +4,
  // COLLAPSE 3 gives -3, POPN 2 gives -2 and ROT -3 leaves the depth unchanged.
  const OpcodeCase cases[] = {
      {33, "CALLNAME", 5, 0, 0},  {37, "JTRUEB", 5, 0, -1},   {40, "LEAVETRY", 2, 0, 0},  {45, "ARGPAD", 2, 0, -1},
      {46, "LOCALS", 3, 4, 4},    {47, "DELELEM", 1, 0, -1},  {49, "CONSTRUCT", 1, 0, 1}, {52, "CALL", 1, 0, 0},
      {78, "FORINNEXT", 1, 0, 0}, {79, "SETELEM", 1, 0, -3},  {81, "SETPROP", 5, 0, -2},  {84, "GETLOCAL", 3, 0, 1},
      {89, "PUSHINT", 5, 0, 1},   {98, "PUSHCONST", 5, 0, 1}, {99, "ROT", 2, -3, 0},      {101, "COLLAPSE", 2, 3, -3},
      {102, "POPN", 2, 2, -2},    {104, "DUP", 1, 0, 1},      {106, "END", 1, 0, -1},     {109, "DELNAME", 5, 0, 0},
      {112, "DELARG", 2, 0, 0},
  };
  for (const auto& c : cases) {
    const auto opcode = static_cast<Opcode>(c.number);
    // Every failed expectation in this iteration is labelled with the opcode's name.
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(opcodeName(opcode), c.name);
    EXPECT_EQ(instructionSize(opcode), c.size);
    EXPECT_EQ(stackEffect(opcode, c.operand), c.effect);
  }
}

TEST(Opcodes, PseudoInstructionsOccupyNoBytes) {
  EXPECT_EQ(instructionSize(Opcode::FunctionStart), 0);
  EXPECT_EQ(instructionSize(Opcode::Label), 0);
  EXPECT_EQ(stackEffect(Opcode::Label), 0);
  // 32 and 113 sit just below and just above the numbers sampled above, so these check both edges
  // of the table.
  EXPECT_FALSE(opcodeInfo(32));
  EXPECT_FALSE(opcodeInfo(113));
}

TEST(Opcodes, EveryNumberHasItsOwnName) {
  std::set<std::string_view> names;
  // opcodeInfo is dereferenced unchecked, so every number in the range must have an entry; the set
  // only reaches the range's size if no two numbers share a name.
  for (int number = kFirstOpcode; number <= kLastOpcode; ++number) names.insert(opcodeInfo(number)->name);
  EXPECT_EQ(names.size(), size_t{kLastOpcode - kFirstOpcode + 1});
}

TEST(Opcodes, JumpsAreTheRel32Instructions) {
  std::set<int> jumps;
  for (int number = kFirstOpcode; number <= kLastOpcode; ++number) {
    if (isJump(static_cast<Opcode>(number))) jumps.insert(number);
  }
  // The whole set is compared, so adding or dropping a jump opcode makes this fail.
  EXPECT_EQ(jumps, (std::set<int>{37, 38, 41, 53, 55, 56}));
}

}  // namespace
}  // namespace plumet::script
