// Class records and host instances: the contract every native object (the
// built-in classes and the projector's host objects) is written against.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "script/runtime/heap.h"
#include "script/runtime/value.h"

namespace plumet::script {

class Engine;
struct ClassRecord;

// argv points at element 0, an Integer holding the argument count; the
// arguments follow in source order. It lies on the operand stack: never keep it.
using CallCallback = void (*)(Engine&, ClassRecord&, void* data, Value& result, Value* argv);
// For a built-in type class `data` is the receiver (a Value*), or null when
// the class object itself is the receiver. Answers whether the atom is handled.
using MethodCallback = bool (*)(Engine&, ClassRecord&, void* data, Atom method, Value& result, Value* argv);
using PropertyCallback = bool (*)(Engine&, ClassRecord&, void* data, Atom member, bool write, Value& value);
using ConstructCallback = void (*)(Engine&, ClassRecord&, Value* argv, Value& result);
using DestroyCallback = void (*)(Engine&, ClassRecord&, void* data);
using MarkCallback = void (*)(Engine&, ClassRecord&, void* data);
using ClassDataFinalizer = void (*)(void* classData);

struct ClassRecord {
  Heap::Finalizer finalizer;  // runs the class-data finalizer
  CallCallback call;
  MethodCallback method;
  PropertyCallback property;
  ConstructCallback construct;
  DestroyCallback destroy;
  MarkCallback mark;
  void* classData;
  ClassDataFinalizer classDataFinalizer;
  PropertyTable* prototype;  // holds "__proto__" = Null at creation
  Engine* engine;            // for the finalizers
};

struct HostInstance {
  Heap::Finalizer finalizer;  // runs the class's destroy
  ClassRecord* cls;
  void* data;
  PropertyTable* properties;  // only with data
};

ClassRecord* newClass(Engine& engine);
// Writes a HostObject into `slot`; with data, the instance also gets its own
// table whose "__proto__" is the class's prototype table. Running out of
// memory can only happen before the instance takes over the data.
void makeHostObject(Engine& engine, Value& slot, ClassRecord* cls, void* data);
// Registers the class object as the global `name` (an instance without data).
void registerClass(Engine& engine, const char* name, ClassRecord* cls);
// A plain native function: a class whose only callback is `call`.
ClassRecord* registerFunction(Engine& engine, const char* name, CallCallback call);
// Runs the class's destroy at once and clears the instance's data.
void destroyHostInstance(Engine& engine, HostInstance* instance);

// Classes keep the atoms of their fixed member names, interned once per
// engine, and find a member by its position in that list.
Atom internName(Engine& engine, std::string_view name);
template <size_t N, typename Entry>
void internNames(Engine& engine, std::array<Atom, N>& atoms, const std::array<Entry, N>& entries) {
  for (size_t i = 0; i < N; ++i) atoms[i] = internName(engine, entries[i].name);
}
template <size_t N>
std::optional<size_t> findAtom(const std::array<Atom, N>& atoms, Atom atom) {
  for (size_t i = 0; i < N; ++i) {
    if (atoms[i] == atom) return i;
  }
  return std::nullopt;
}

// Argument helpers for native bodies.
inline int64_t argumentCount(const Value* argv) { return argv[0].integer; }
// The i-th argument (1-based), or nullptr when absent.
inline const Value* argument(const Value* argv, int64_t i) {
  return i >= 1 && i <= argv[0].integer ? &argv[i] : nullptr;
}
// The i-th argument when it is an Integer; a Float counts as absent.
inline std::optional<int64_t> integerArgument(const Value* argv, int64_t i) {
  const Value* value = argument(argv, i);
  if (value == nullptr || value->tag != Tag::Integer) return std::nullopt;
  return value->integer;
}

}  // namespace plumet::script
