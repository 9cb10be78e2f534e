// The instruction set of compiled units: numbers, operand encodings, sizes and
// compile-time stack use, all read from one table.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace plumet::script {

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
  Label = 1001,
};

inline constexpr int kFirstOpcode = 33;
inline constexpr int kLastOpcode = 112;

enum class OperandEncoding : uint8_t { None, Name, Const, Rel32, I32, U8, S8, I16 };

struct OpcodeInfo {
  std::string_view name;
  OperandEncoding operand;
  // From the stack picture; COLLAPSE, POPN, LOCALS and ROT depend on their
  // operand and are adjusted by stackUse().
  int8_t pops;
  int8_t pushes;
};

struct StackUse {
  int64_t pops;
  int64_t pushes;
  int64_t effect() const { return pushes - pops; }
};

// The table entry of a real opcode (33..112); nullopt for anything else.
std::optional<OpcodeInfo> opcodeInfo(int opcode);
inline std::optional<OpcodeInfo> opcodeInfo(Opcode opcode) {
  return opcodeInfo(static_cast<int>(opcode));
}

std::string_view opcodeName(Opcode opcode);
int operandSize(OperandEncoding encoding);
// Bytes in the code section: 1, 2, 3 or 5; 0 for the pseudo-instructions.
int instructionSize(Opcode opcode);
OperandEncoding operandEncoding(Opcode opcode);

// How many items an instruction takes off the operand stack and puts back.
StackUse stackUse(Opcode opcode, int64_t operand = 0);
inline int64_t stackEffect(Opcode opcode, int64_t operand = 0) {
  return stackUse(opcode, operand).effect();
}

// Instructions whose operand is a rel32 target (TRY included: its handler is one).
bool isJump(Opcode opcode);
bool isConditionalJump(Opcode opcode);

}  // namespace plumet::script
