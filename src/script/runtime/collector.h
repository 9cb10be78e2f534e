// Mark and sweep over the engine heap. Marking walks a gray list instead of
// recursing, so long chains (linked lists, prototype chains) cost no stack.
#pragma once

#include "script/runtime/value.h"

namespace plumet::script {

class Engine;
struct ClassRecord;

// Marks from the roots (constants, globals, type classes, pinned values, the
// operand stack from its top) and sweeps.
void collectGarbage(Engine& engine);
// For host classes' mark callbacks: keeps a Value held in native memory alive.
void markValue(Engine& engine, const Value& value);

}  // namespace plumet::script
