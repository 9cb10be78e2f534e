// Loading a compiled unit into an engine: constants appended to the
// engine's table, every function verified and linked into instruction
// words, named functions stored as globals.
#pragma once

#include "script/runtime/value.h"

namespace plumet::script {

class Engine;
struct Unit;

// The unit's ".main" as a Function value. A malformed unit raises a runtime
// error and nothing of it runs.
Value loadUnit(Engine& engine, const Unit& unit);

}  // namespace plumet::script
