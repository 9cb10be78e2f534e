// The code generator: the syntax tree of a whole script to the instruction
// list of its unit (every function, then ".main").
#pragma once

#include <memory>

#include "script/compiler/diagnostics.h"
#include "script/compiler/instruction_list.h"
#include "script/compiler/parser.h"

namespace plumet::script {

// "invalid break", "invalid continue" and too deep trees end the compilation
// through Diagnostics::error.
void generateUnit(const Program& program, InstructionList& list, Diagnostics& diagnostics);

// The parts of a unit one at a time, for generating while the parser goes
// on: the functions in the order they were completed, then ".main".
void generateFunction(const Node& function, InstructionList& list, Diagnostics& diagnostics);

// ".main" a statement at a time; each statement's tree may go once it is
// generated.
class MainGenerator {
 public:
  MainGenerator(InstructionList& list, Diagnostics& diagnostics);
  ~MainGenerator();
  MainGenerator(const MainGenerator&) = delete;
  MainGenerator& operator=(const MainGenerator&) = delete;

  void statement(const Node& statement);
  // Adds the result value and the local slots: ".main" is then complete.
  void finish();

 private:
  class State;
  std::unique_ptr<State> state_;
};

}  // namespace plumet::script
