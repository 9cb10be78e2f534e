#include "script/unit/opcodes.h"

#include <array>
#include <cstdlib>

namespace plumet::script {
namespace {

using enum OperandEncoding;

constexpr std::array<OpcodeInfo, kLastOpcode - kFirstOpcode + 1> kOpcodes{{
    {"CALLNAME", Name, 1, 1},    // 33
    {"GETNAME", Name, 0, 1},     // 34
    {"ADD2", None, 1, 1},        // 35
    {"INC", None, 1, 1},         // 36
    {"JTRUEB", Rel32, 1, 0},     // 37
    {"JFALSEB", Rel32, 1, 0},    // 38
    {"THROW", None, 1, 0},       // 39
    {"LEAVETRY", U8, 0, 0},      // 40
    {"TRY", Rel32, 0, 0},        // 41
    {"LEAVEWITH", U8, 0, 0},     // 42
    {"ENTERWITH", None, 1, 0},   // 43
    {"GETSLOT", None, 1, 1},     // 44
    {"ARGPAD", U8, 1, 0},        // 45
    {"LOCALS", I16, 0, 0},       // 46
    {"DELELEM", None, 2, 1},     // 47
    {"DELPROP", Name, 1, 1},     // 48
    {"CONSTRUCT", None, 1, 2},   // 49
    {"TYPEOF", None, 1, 1},      // 50
    {"RETURN", None, 1, 0},      // 51
    {"CALL", None, 1, 1},        // 52
    {"GOTO", Rel32, 0, 0},       // 53
    {"CALLMETHOD", Name, 1, 1},  // 54
    {"JTRUE", Rel32, 1, 0},      // 55
    {"JFALSE", Rel32, 1, 0},     // 56
    {"USHR", None, 2, 1},        // 57
    {"SHR", None, 2, 1},         // 58
    {"SHL", None, 2, 1},         // 59
    {"BITXOR", None, 2, 1},      // 60
    {"BITOR", None, 2, 1},       // 61
    {"NOT", None, 1, 1},         // 62
    {"BITAND", None, 2, 1},      // 63
    {"NEG", None, 1, 1},         // 64
    {"MOD", None, 2, 1},         // 65
    {"DIV", None, 2, 1},         // 66
    {"MUL", None, 2, 1},         // 67
    {"ADD", None, 2, 1},         // 68
    {"SUB", None, 2, 1},         // 69
    {"STRICTNE", None, 2, 1},    // 70
    {"STRICTEQ", None, 2, 1},    // 71
    {"GE", None, 2, 1},          // 72
    {"LE", None, 2, 1},          // 73
    {"GT", None, 2, 1},          // 74
    {"LT", None, 2, 1},          // 75
    {"NE", None, 2, 1},          // 76
    {"EQ", None, 2, 1},          // 77
    {"FORINNEXT", None, 2, 2},   // 78
    {"SETELEM", None, 3, 0},     // 79
    {"GETELEM", None, 2, 1},     // 80
    {"SETPROP", Name, 2, 0},     // 81
    {"GETPROP", Name, 1, 1},     // 82
    {"SETLOCAL", I16, 1, 0},     // 83
    {"GETLOCAL", I16, 0, 1},     // 84
    {"SETARG", U8, 1, 0},        // 85
    {"GETARG", U8, 0, 1},        // 86
    {"SETGLOBAL", Name, 1, 0},   // 87
    {"GETGLOBAL", Name, 0, 1},   // 88
    {"PUSHINT", I32, 0, 1},      // 89
    {"PUSH3", None, 0, 1},       // 90
    {"PUSH2", None, 0, 1},       // 91
    {"PUSH1", None, 0, 1},       // 92
    {"PUSH0", None, 0, 1},       // 93
    {"PUSHUNDEF", None, 0, 1},   // 94
    {"PUSHFALSE", None, 0, 1},   // 95
    {"PUSHTRUE", None, 0, 1},    // 96
    {"PUSHNULL", None, 0, 1},    // 97
    {"PUSHCONST", Const, 0, 1},  // 98
    {"ROT", S8, 0, 0},           // 99
    {"SWAP", None, 2, 2},        // 100
    {"COLLAPSE", U8, 1, 1},      // 101
    {"POPN", U8, 0, 0},          // 102
    {"POP", None, 1, 0},         // 103
    {"DUP", None, 1, 2},         // 104
    {"NOP", None, 0, 0},         // 105
    {"END", None, 1, 0},         // 106
    {"HALT", None, 0, 0},        // 107
    {"SETNAME", Name, 1, 0},     // 108
    {"DELNAME", Name, 1, 1},     // 109
    {"DELGLOBAL", Name, 1, 1},   // 110
    {"DELLOCAL", I16, 1, 1},     // 111
    {"DELARG", U8, 1, 1},        // 112
}};

static_assert(static_cast<int>(Opcode::DelArg) == kLastOpcode);
static_assert(static_cast<int>(Opcode::PushConst) == 98);

}  // namespace

std::optional<OpcodeInfo> opcodeInfo(int opcode) {
  if (opcode < kFirstOpcode || opcode > kLastOpcode) return std::nullopt;
  return kOpcodes[static_cast<size_t>(opcode - kFirstOpcode)];
}

std::string_view opcodeName(Opcode opcode) {
  if (opcode == Opcode::FunctionStart) return "FUNCTION";
  if (opcode == Opcode::Label) return "LABEL";
  const auto info = opcodeInfo(opcode);
  return info ? info->name : "?";
}

int operandSize(OperandEncoding encoding) {
  switch (encoding) {
    case None:
      return 0;
    case U8:
    case S8:
      return 1;
    case I16:
      return 2;
    case Name:
    case Const:
    case Rel32:
    case I32:
      return 4;
  }
  return 0;
}

OperandEncoding operandEncoding(Opcode opcode) {
  const auto info = opcodeInfo(opcode);
  return info ? info->operand : None;
}

int instructionSize(Opcode opcode) {
  const auto info = opcodeInfo(opcode);
  return info ? 1 + operandSize(info->operand) : 0;
}

StackUse stackUse(Opcode opcode, int64_t operand) {
  const auto info = opcodeInfo(opcode);
  if (!info) return {0, 0};
  switch (opcode) {
    case Opcode::Collapse:
      return {operand + 1, 1};
    case Opcode::PopN:
      return {operand, 0};
    case Opcode::Locals:
      return {0, operand};
    case Opcode::Rot: {
      // ROT -1..1 leaves the stack alone; otherwise it reaches |n| items deep.
      const int64_t reach = operand >= -1 && operand <= 1 ? 0 : std::llabs(operand);
      return {reach, reach};
    }
    default:
      return {info->pops, info->pushes};
  }
}

bool isJump(Opcode opcode) {
  return operandEncoding(opcode) == Rel32;
}

bool isConditionalJump(Opcode opcode) {
  return opcode == Opcode::JTrue || opcode == Opcode::JFalse || opcode == Opcode::JTrueB || opcode == Opcode::JFalseB;
}

}  // namespace plumet::script
