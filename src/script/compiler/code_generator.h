// The code generator: the syntax tree of a whole script to the instruction
// list of its unit (every function, then ".main").
#pragma once

#include "script/compiler/diagnostics.h"
#include "script/compiler/instruction_list.h"
#include "script/compiler/parser.h"

namespace plumet::script {

// "invalid break", "invalid continue" and too deep trees end the compilation
// through Diagnostics::error.
void generateUnit(const Program& program, InstructionList& list, Diagnostics& diagnostics);

}  // namespace plumet::script
