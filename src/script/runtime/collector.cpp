/*
 * Marks the heap records reachable from the engine's roots, then sweeps. A record goes onto the
 * gray value list only when Heap::mark reports it newly marked, and drainGray scans these records
 * one at a time, marking what each one refers to. When an array is first scanned, its
 * element-store blocks and property table are marked. The array then enters a separate list, and
 * its element storage is visited kElementStep positions per pass, so a huge array never floods the
 * gray list.
 */
#include "script/runtime/collector.h"

#include <algorithm>

#include "script/runtime/arrays.h"
#include "script/runtime/engine.h"
#include "script/runtime/engine_internals.h"
#include "script/runtime/frames.h"
#include "script/runtime/functions.h"
#include "script/runtime/host.h"
#include "script/runtime/property_table.h"
#include "script/runtime/strings.h"

namespace plumet::script {

namespace {

// Element positions visited per array pass: a store of 1000 positions takes four passes (0–256,
// 256–512, 512–768, 768–1000).
constexpr uint64_t kElementStep = 256;

// Only these five tags carry a heap pointer, and a null pointer among them is never marked.
inline bool isRecord(const Value& value) {
  switch (value.tag) {
    case Tag::String:
    case Tag::Array:
    case Tag::Object:
    case Tag::HostObject:
    case Tag::Function:
      return value.pointer != nullptr;
    default:
      return false;
  }
}

// markValue, inline for the collector's own walks.
inline void markRecord(Engine& engine, const Value& value) {
  if (isRecord(value) && Heap::mark(value.pointer)) internals(engine).grayValues.push_back(value);
}

void markTable(Engine& engine, PropertyTable* table) {
  if (table != nullptr && Heap::mark(table)) internals(engine).grayValues.push_back(Value::fromObject(table));
}

void markClass(Engine& engine, ClassRecord* cls) {
  if (cls == nullptr || !Heap::mark(cls)) return;
  markTable(engine, cls->prototype);
}

// Objects are scanned whole in one go: the table's blocks, then the value in each of its count
// slots.
void scanTable(Engine& engine, PropertyTable* table) {
  markTableBlocks(table);
  for (uint32_t i = 0; i < table->count; ++i) markRecord(engine, table->slots[i].value);
}

void scanString(Engine& engine, StringRecord* string) {
  // Static strings and strings that hold their units inline have no separate units block to mark.
  if (!(string->flags & (StringRecord::kStatic | StringRecord::kInlineUnits)) && string->units != nullptr) {
    Heap::mark(string->units);
  }
  markTable(engine, string->properties);
}

void scanHost(Engine& engine, HostInstance* instance) {
  markClass(engine, instance->cls);
  markTable(engine, instance->properties);
  // A host class may keep Values in native data. Its mark callback receives that data and marks
  // what it holds, through markValue.
  if (instance->data != nullptr && instance->cls->mark != nullptr) {
    instance->cls->mark(engine, *instance->cls, instance->data);
  }
}

void scanFunction(Engine& engine, FunctionRecord* function) {
  Heap::mark(function->code);
  markTable(engine, function->properties);
}

void scan(Engine& engine, const Value& value) {
  switch (value.tag) {
    case Tag::String:
      scanString(engine, value.string);
      break;
    case Tag::Array:
      markElementBlocks(*value.array);
      markTable(engine, value.array->properties);
      // Elements are deferred: only a store with at least one position gets a scan entry, and that
      // entry starts at position 0.
      if (elementPositions(*value.array) > 0) internals(engine).grayArrays.push_back({value.array, 0});
      break;
    case Tag::Object:
      scanTable(engine, value.object);
      break;
    case Tag::HostObject:
      scanHost(engine, value.host);
      break;
    case Tag::Function:
      scanFunction(engine, value.function);
      break;
    default:
      break;
  }
}

// A frame's counts slot holds the running function's code record, which
// must outlive a redefinition of the function while it runs.
void markStack(Engine& engine) {
  // Only the live slots, from stackTop up to stackEnd, are roots.
  for (Value* slot = internals(engine).stackTop; slot < internals(engine).stackEnd; ++slot) {
    if (slot->tag == Tag::FrameCounts) {
      if (slot->pointer != nullptr) Heap::mark(slot->pointer);
      continue;
    }
    if (slot->tag == Tag::FrameMark) {
      // Frame marks hold no value, except the with-scope list; that list's block and each scoped
      // value are marked.
      if (slot->frameSlot == static_cast<uint32_t>(FrameSlot::WithScopes) && slot->pointer != nullptr) {
        auto* scopes = static_cast<WithScopeList*>(slot->pointer);
        Heap::mark(scopes);
        for (uint32_t i = 0; i < scopes->count; ++i) markValue(engine, scopes->values()[i]);
      }
      continue;
    }
    markRecord(engine, *slot);
  }
}

// Values before arrays: an array's next step waits until what its last step
// marked has been scanned.
void drainGray(Engine& engine) {
  auto& gray = internals(engine).grayValues;
  auto& arrays = internals(engine).grayArrays;
  const auto mark = [&](const Value& element) { markRecord(engine, element); };
  for (;;) {
    if (!gray.empty()) {
      const Value value = gray.back();
      gray.pop_back();
      scan(engine, value);
      continue;
    }
    if (arrays.empty()) return;
    // The entry is copied and then advanced or removed before its elements are visited, because
    // visiting may push onto the same list. Example: 300 positions with next 256 gives end 300, so
    // the entry is popped.
    const EngineState::ArrayScan step = arrays.back();
    const uint64_t positions = elementPositions(*step.array);
    const uint64_t end = std::min(step.next + kElementStep, positions);
    if (end == positions) {
      arrays.pop_back();
    } else {
      arrays.back().next = end;
    }
    visitElementPositions(*step.array, step.next, end, mark);
  }
}

}  // namespace

void markValue(Engine& engine, const Value& value) {
  markRecord(engine, value);
}

void collectGarbage(Engine& engine) {
  // The roots are marked first and the stack last, and the gray lists are drained completely
  // before the sweep runs.
  for (const Value& constant : internals(engine).constants) markValue(engine, constant);
  for (const Value& global : internals(engine).globals) markValue(engine, global);
  for (ClassRecord* cls : internals(engine).typeClasses) markClass(engine, cls);
  for (const auto& [handle, value] : internals(engine).pinned) markValue(engine, value);
  markStack(engine);
  drainGray(engine);
  internals(engine).heap.sweep();
}

}  // namespace plumet::script
