// The Object class: conversion of values to objects, and the methods every
// plain object answers when it has no member of that name.
#include "script/library/library.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "script/runtime/host.h"
#include "script/runtime/property_table.h"
#include "script/runtime/strings.h"

namespace plumet::script {
namespace {

struct ObjectClass {
  Atom name;  // the global holding the class, which valueOf on the class gives
};

using Method = void (*)(Engine&, const ObjectClass&, const Value* receiver, Value& result);

void toStringMethod(Engine& engine, const ObjectClass&, const Value* receiver, Value& result) {
  result = staticString(engine, receiver ? u"[object Object]" : u"[type Function]");
}

void valueOfMethod(Engine& engine, const ObjectClass& cls, const Value* receiver, Value& result) {
  result = receiver ? *receiver : engine.global(cls.name);
}

// An instance has no source form: the call is handled and gives undefined.
void toSourceMethod(Engine& engine, const ObjectClass&, const Value* receiver, Value& result) {
  result = receiver ? Value::undefined() : staticString(engine, u"new Object()");
}

struct MethodEntry {
  Atom atom;
  Method run;
};

constexpr MethodEntry kMethods[] = {
    {kToStringAtom, toStringMethod},
    {kValueOfAtom, valueOfMethod},
    {kToSourceAtom, toSourceMethod},
};

bool objectMethod(Engine& engine, ClassRecord& cls, void* data, Atom atom, Value& result, Value*) {
  for (const MethodEntry& method : kMethods) {
    if (method.atom != atom) continue;
    method.run(engine, *static_cast<const ObjectClass*>(cls.classData), static_cast<const Value*>(data), result);
    return true;
  }
  return false;
}

bool objectProperty(Engine&, ClassRecord&, void*, Atom, bool write, Value& value) {
  if (write) return false;
  value = Value::undefined();
  return true;
}

bool isAbsent(const Value* subject) {
  return !subject || subject->is(Tag::Undefined) || subject->is(Tag::Null);
}

// A new object starts with its "__proto__" link to the class prototype, so
// object literals and `new Object` share members stored there.
Value newPlainObject(Engine& engine, ClassRecord& cls) {
  return Value::fromObject(newObjectWithPrototype(engine, cls.prototype));
}

// An undefined or null first argument gives a new object whatever follows:
// library members raise no script errors over their arguments.
void callObject(Engine& engine, ClassRecord& cls, void*, Value& result, Value* argv) {
  const Value* subject = argument(argv, 1);
  result = isAbsent(subject) ? newPlainObject(engine, cls) : toObject(engine, *subject);
}

// A string becomes a modifiable copy; toObject gives every other tag it
// converts back unchanged and refuses the rest, which `new` takes as they are.
void constructObject(Engine& engine, ClassRecord& cls, Value* argv, Value& result) {
  const Value* subject = argument(argv, 1);
  if (isAbsent(subject)) {
    result = newPlainObject(engine, cls);
    return;
  }
  result = subject->is(Tag::String) ? toObject(engine, *subject) : *subject;
}

}  // namespace

void registerObjectClass(Engine& engine) {
  ClassRecord* cls = newClass(engine);
  cls->call = callObject;
  cls->method = objectMethod;
  cls->property = objectProperty;
  cls->construct = constructObject;
  cls->classData = new ObjectClass{engine.intern("Object")};
  cls->classDataFinalizer = [](void* data) { delete static_cast<ObjectClass*>(data); };
  registerClass(engine, "Object", cls);
  engine.typeClasses[static_cast<int>(Tag::Object)] = cls;
}

}  // namespace plumet::script
