// The instruction loop: runs prepared code on the operand stack.
#pragma once

#include <span>

#include "script/runtime/value.h"

namespace plumet::script {

class Engine;

// Runs a Function value with `self` as this and the argument vector
// (element 0 = Integer count); the result lands in engine.result. An
// outermost execution ends with a full collection.
void execute(Engine& engine, const Value& function, const Value& self, std::span<const Value> argv);

}  // namespace plumet::script
