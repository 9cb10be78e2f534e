// Class records and host instances: the contract every native object (the
// built-in classes and the projector's host objects) is written against.
#pragma once

#include <cstdint>
#include <string_view>

#include "script/runtime/heap.h"
#include "script/runtime/value.h"

namespace plumet::script {

class Engine;
struct ClassRecord;
struct NativeClass;
struct ClassMembers;

// Every callback takes the engine, the class and the receiver's data first,
// then what it is about (a member, the arguments) and last where the answer
// goes. argv points at element 0, an Integer holding the argument count; the
// arguments follow in source order. It lies on the operand stack: never keep
// it. For a built-in type class `data` is the receiver (a Value*), or null
// when the class object itself is the receiver.
using CallCallback = void (*)(Engine&, ClassRecord&, void* data, Value* argv, Value& result);
// Answer whether the member is handled.
using MethodCallback = bool (*)(Engine&, ClassRecord&, void* data, Atom method, Value* argv, Value& result);
using PropertyCallback = bool (*)(Engine&, ClassRecord&, void* data, Atom member, bool write, Value& value);
using DestroyCallback = void (*)(Engine&, ClassRecord&, void* data);
using MarkCallback = void (*)(Engine&, ClassRecord&, void* data);
using ClassDataFinalizer = void (*)(void* classData);

// The low-level record the engine calls through. Classes are declared with
// a NativeClass (native_class.h), which fills these in.
struct ClassRecord {
  Heap::Finalizer finalizer;  // runs the class-data finalizer
  CallCallback call;
  MethodCallback method;
  PropertyCallback property;
  CallCallback construct;
  DestroyCallback destroy;
  MarkCallback mark;
  void* classData;
  ClassDataFinalizer classDataFinalizer;
  PropertyTable* prototype;  // holds "__proto__" = Null at creation
  Engine* engine;            // for the finalizers
  const NativeClass* declaration;
  ClassMembers* members;  // the declaration's member atoms; owned here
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
void registerClass(Engine& engine, std::string_view name, ClassRecord* cls);
// Runs the class's destroy at once and clears the instance's data.
void destroyHostInstance(Engine& engine, HostInstance* instance);

}  // namespace plumet::script
