// The runtime's own way into an engine's registers, collector state and heap.
// Only sources of src/script/runtime include this; native classes and hosts
// use Engine's public members.
#pragma once

#include "script/runtime/engine.h"

namespace plumet::script {

inline EngineState& internals(Engine& engine) {
  return engine;
}
inline const EngineState& internals(const Engine& engine) {
  return engine;
}

}  // namespace plumet::script
