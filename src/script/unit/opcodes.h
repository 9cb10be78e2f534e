// The instruction set of compiled units: numbers, operand encodings, sizes and
// compile-time stack use, all read from one table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace plumet::script {

// Numbers run consecutively from 33 in declaration order, and the table is indexed by number minus
// 33. An enumerator added or moved must therefore move its table row too; the static_asserts after
// the table check the last number and PUSHCONST.
enum class Opcode : int {
  CallName = 33,
  GetName,
  Add2,
  Inc,
  JTrueB,
  JFalseB,
  Throw,
  LeaveTry,
  Try,
  LeaveWith,
  EnterWith,
  GetSlot,
  ArgPad,
  Locals,
  DelElem,
  DelProp,
  Construct,
  TypeOf,
  Return,
  Call,
  Goto,
  CallMethod,
  JTrue,
  JFalse,
  Ushr,
  Shr,
  Shl,
  BitXor,
  BitOr,
  Not,
  BitAnd,
  Neg,
  Mod,
  Div,
  Mul,
  Add,
  Sub,
  StrictNe,
  StrictEq,
  Ge,
  Le,
  Gt,
  Lt,
  Ne,
  Eq,
  ForInNext,
  SetElem,
  GetElem,
  SetProp,
  GetProp,
  SetLocal,
  GetLocal,
  SetArg,
  GetArg,
  SetGlobal,
  GetGlobal,
  PushInt,
  Push3,
  Push2,
  Push1,
  Push0,
  PushUndef,
  PushFalse,
  PushTrue,
  PushNull,
  PushConst,
  Rot,
  Swap,
  Collapse,
  PopN,
  Pop,
  Dup,
  Nop,
  End,
  Halt,
  SetName,
  DelName,
  DelGlobal,
  DelLocal,
  DelArg,
  // Pseudo-instructions of the instruction list; they occupy no bytes.
  FunctionStart = 1000,
  // Both pseudo-instructions lie above kLastOpcode, so isRealOpcode rejects them and
  // instructionSize gives them 0 bytes.
  Label = 1001,
};

// Together with kLastOpcode this bounds the table: 112 - 33 + 1 = 80 rows.
inline constexpr int kFirstOpcode = 33;
inline constexpr int kLastOpcode = 112;

// operandSize gives each encoding's width in bytes, from 0 for None up to 4.
enum class OperandEncoding : uint8_t { None, Name, Const, Rel32, I32, U8, S8, I16 };

struct OpcodeInfo {
  std::string_view name;
  OperandEncoding operand;
  // From the stack picture; COLLAPSE, POPN, LOCALS and ROT depend on their
  // operand and are adjusted by stackUse().
  int8_t pops;
  // int8_t is enough because the largest fixed count in the table is 3, the pops of SETELEM.
  int8_t pushes;
};

struct StackUse {
  int64_t pops;
  int64_t pushes;
  // Positive when the instruction grows the stack; DUP pops 1 and pushes 2, for an effect of +1.
  int64_t effect() const { return pushes - pops; }
};

// The table behind the queries below, inline so that the compiler's passes,
// which ask about every instruction many times, need no call.
namespace opcode_table {

using enum OperandEncoding;

// Row i describes opcode 33 + i, and the trailing number on each row states which opcode that is.
inline constexpr std::array<OpcodeInfo, kLastOpcode - kFirstOpcode + 1> kOpcodes{{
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

// These fail to compile if the enum's numbering drifts from the table's row count or positions.
static_assert(static_cast<int>(Opcode::DelArg) == kLastOpcode);
static_assert(static_cast<int>(Opcode::PushConst) == 98);

}  // namespace opcode_table

// The table entry of a real opcode (33..112); nullopt for anything else.
std::optional<OpcodeInfo> opcodeInfo(int opcode);
// Forwards to the int overload, which range-checks before indexing the table.
inline std::optional<OpcodeInfo> opcodeInfo(Opcode opcode) {
  return opcodeInfo(static_cast<int>(opcode));
}

std::string_view opcodeName(Opcode opcode);
// Name, Const, Rel32 and I32 operands all take four bytes, I16 takes two, and U8 and S8 take one.
constexpr int operandSize(OperandEncoding encoding) {
  switch (encoding) {
    case OperandEncoding::None:
      return 0;
    case OperandEncoding::U8:
    case OperandEncoding::S8:
      return 1;
    case OperandEncoding::I16:
      return 2;
    case OperandEncoding::Name:
    case OperandEncoding::Const:
    case OperandEncoding::Rel32:
    case OperandEncoding::I32:
      return 4;
  }
  // Reached only by a value outside the enumerators, which counts as having no operand.
  return 0;
}

constexpr bool isRealOpcode(Opcode opcode) {
  return static_cast<int>(opcode) >= kFirstOpcode && static_cast<int>(opcode) <= kLastOpcode;
}

// Indexes the table directly once isRealOpcode has confirmed the number lies in range, so it works
// in constant expressions.
constexpr OperandEncoding operandEncoding(Opcode opcode) {
  if (!isRealOpcode(opcode)) return OperandEncoding::None;
  return opcode_table::kOpcodes[static_cast<size_t>(static_cast<int>(opcode) - kFirstOpcode)].operand;
}

// Bytes in the code section: 1, 2, 3 or 5; 0 for the pseudo-instructions.
constexpr int instructionSize(Opcode opcode) {
  // Example: PUSHINT (I32) takes 5 bytes, GETLOCAL (I16) 3, ARGPAD (U8) 2 and ADD 1.
  return isRealOpcode(opcode) ? 1 + operandSize(operandEncoding(opcode)) : 0;
}

// How many items an instruction takes off the operand stack and puts back.
StackUse stackUse(Opcode opcode, int64_t operand = 0);
// Example: stackEffect(Opcode::Collapse, 2) is 1 - 3 = -2.
inline int64_t stackEffect(Opcode opcode, int64_t operand = 0) {
  return stackUse(opcode, operand).effect();
}

// Instructions whose operand is a rel32 target (TRY included: its handler is one).
constexpr bool isJump(Opcode opcode) {
  // In the table the Rel32 operand belongs to six opcodes: JTRUEB, JFALSEB, TRY, GOTO, JTRUE and
  // JFALSE.
  return operandEncoding(opcode) == OperandEncoding::Rel32;
}
// True only for the four jumps that pop a value to test, leaving out GOTO and TRY.
bool isConditionalJump(Opcode opcode);

}  // namespace plumet::script
