// The built-in classes and global functions, registered in this order when
// an engine is created: global values and functions, Date, Math, Array,
// Boolean, Function, Number, String, Object (then the host objects).
#pragma once

#include <cstdint>
#include <string>

#include "script/runtime/value.h"

namespace plumet::script {

class Engine;
struct NativeCall;

void registerGlobalFunctions(Engine& engine);  // NaN, Infinity, parseInt, ..., trace
void registerDateClass(Engine& engine);
void registerMathClass(Engine& engine);
void registerArrayClass(Engine& engine);
void registerBooleanClass(Engine& engine);
void registerFunctionClass(Engine& engine);
void registerNumberClass(Engine& engine);
void registerStringClass(Engine& engine);
void registerObjectClass(Engine& engine);
// RegExp comes with String: its values are what the string methods take as
// patterns and what regular-expression literals load as.
void registerRegExpClass(Engine& engine);
// The URI functions come with the projector's own globals but behave as
// library functions; hosts without those globals may register them alone.
void registerUriFunctions(Engine& engine);

// valueOf for the receiver itself, or on the class value the global that
// holds the class.
void valueOfReceiver(NativeCall& call);

// Text that a library method builds to a length computed from its input
// (joins, concatenation, replacement, wrappers) stops at this many units.
inline constexpr uint64_t kMaxBuiltTextUnits = uint64_t{1} << 28;
// Raises "Out of memory" when `units` passes kMaxBuiltTextUnits.
void requireTextRoom(Engine& engine, uint64_t units);

// Text of an Integer, Float or NaN as every number-to-text conversion gives it.
Value numberToString(Engine& engine, const Value& number);

}  // namespace plumet::script
