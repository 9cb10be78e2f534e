// The instruction-list passes that run between code generation and layout.
#pragma once

#include "script/compiler/instruction_list.h"

namespace plumet::script {

// 1 and 2: DUP/POP elimination, COLLAPSE+POP, constant-condition jumps.
void simplifyStackOperations(InstructionList& list);
// 3: jumps to a GOTO take that GOTO's target (one pass, chains not followed).
void threadJumps(InstructionList& list);
// 4: SETLOCAL n, GETLOCAL n with local n read nowhere later becomes nothing.
void removeDeadStores(InstructionList& list);
// 5: unused labels, unreachable code, GOTOs to the next instruction; until stable.
void cleanUp(InstructionList& list);

// All of them, in the order above.
void runPasses(InstructionList& list);

}  // namespace plumet::script
