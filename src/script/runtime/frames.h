// The with-scope list of a call frame: a heap block holding a count and the
// with-objects in the order they were entered.
#pragma once

#include <cstdint>

#include "script/runtime/value.h"

namespace plumet::script {

// Aligned like a Value, so the values that follow the header are too.
struct alignas(Value) WithScopeList {
  uint32_t count;
  Value* values() { return reinterpret_cast<Value*>(this + 1); }
};

static_assert(sizeof(WithScopeList) % alignof(Value) == 0);

}  // namespace plumet::script
