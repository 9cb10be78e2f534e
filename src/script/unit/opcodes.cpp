/*
 * Answers questions about a single opcode from the table in opcodes.h. opcodeInfo maps a number to
 * its row by its offset from kFirstOpcode, and opcodeName and stackUse build on that lookup.
 * stackUse replaces the table's fixed counts for the four instructions whose stack use depends on
 * their operand.
 */
#include "script/unit/opcodes.h"

#include <cstdlib>

namespace plumet::script {
std::optional<OpcodeInfo> opcodeInfo(int opcode) {
  if (opcode < kFirstOpcode || opcode > kLastOpcode) return std::nullopt;
  return opcode_table::kOpcodes[static_cast<size_t>(opcode - kFirstOpcode)];
}

std::string_view opcodeName(Opcode opcode) {
  // These pseudo-instructions lie outside the table, so they are named here before the lookup.
  if (opcode == Opcode::FunctionStart) return "FUNCTION";
  if (opcode == Opcode::Label) return "LABEL";
  const auto info = opcodeInfo(opcode);
  return info ? info->name : "?";
}

StackUse stackUse(Opcode opcode, int64_t operand) {
  const auto info = opcodeInfo(opcode);
  // Pseudo-instructions and unknown numbers count as using no stack.
  if (!info) return {0, 0};
  switch (opcode) {
    case Opcode::Collapse:
      // COLLAPSE n pops n + 1 and pushes 1, so COLLAPSE 2 leaves one item where there were three.
      return {operand + 1, 1};
    case Opcode::PopN:
      return {operand, 0};
    case Opcode::Locals:
      return {0, operand};
    case Opcode::Rot: {
      // ROT -1..1 leaves the stack alone; otherwise it reaches |n| items deep.
      const int64_t reach = operand >= -1 && operand <= 1 ? 0 : std::llabs(operand);
      // Example: ROT -3 gives reach 3, that is 3 popped and 3 pushed, for an effect of 0.
      return {reach, reach};
    }
    default:
      return {info->pops, info->pushes};
  }
}

bool isConditionalJump(Opcode opcode) {
  return opcode == Opcode::JTrue || opcode == Opcode::JFalse || opcode == Opcode::JTrueB || opcode == Opcode::JFalseB;
}

}  // namespace plumet::script
