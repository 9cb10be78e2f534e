// The instruction loop: runs prepared code on the operand stack.
#pragma once

#include <span>
#include <string_view>

#include "script/runtime/engine_internals.h"
#include "script/runtime/value.h"

namespace plumet::script {

class Engine;
struct ClassRecord;
struct HostInstance;

inline constexpr std::string_view kUnimplementedBytecode = "Unimplemented Ember Script bytecode";
inline constexpr std::string_view kCallOfUndefined = "Warning: call a undefined function";

// Calls `callee` with `self` as this and the argument vector (element 0 =
// Integer count) the way a CALL instruction does: a Function runs to its end
// (an outermost execution ends with a full collection), a host class runs
// its call callback. The result lands in internals(engine).result; false when the
// callee is not callable.
bool callFromNative(Engine& engine, const Value& callee, const Value& self, std::span<const Value> argv);

// The one place a class's construct callback runs.
Value constructWith(Engine& engine, HostInstance& classValue, Value* argv);

}  // namespace plumet::script
