// A small two-function unit written through the emission API, shared by the
// writer, reader and disassembler tests.
#pragma once

#include "script/compiler/instruction_list.h"
#include "script/compiler/unit_writer.h"

namespace plumet::script::test {

inline InstructionList sampleProgram() {
  InstructionList list;
  const LabelRef loop = list.newLabel();
  list.functionStart("f", 1);
  list.emit(Opcode::GetArg, 1, int64_t{2});
  list.placeLabel(loop);
  list.emit(Opcode::PushInt, 2, int64_t{0x01020304});
  list.emit(Opcode::Pop, 2);
  list.emit(Opcode::GetLocal, 3, int64_t{300});
  list.emit(Opcode::JTrue, 3, loop);
  list.emit(Opcode::PushConst, 3, 1.5);
  list.emit(Opcode::Return, 4);
  list.functionStart(".main", 5);
  list.emit(Opcode::PushConst, 5, std::string("hi"));
  list.emit(Opcode::GetGlobal, 5, std::string("f"));
  list.emit(Opcode::Call, 5);
  list.emit(Opcode::Collapse, 5, int64_t{3});
  return list;
}

inline ByteBuffer sampleUnit(bool lineInfo = true) {
  InstructionList list = sampleProgram();
  return writeUnit(list, UnitOptions{lineInfo, "t.ems"});
}

}  // namespace plumet::script::test
