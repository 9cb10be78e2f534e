// The Object class: conversion of values to objects, and the methods every
// plain object answers when it has no member of that name.
#include "script/library/library.h"
#include "script/library/simple_class.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "script/runtime/host.h"
#include "script/runtime/property_table.h"
#include "script/runtime/strings.h"

namespace plumet::script {
namespace {

void toStringMethod(Engine& engine, const SimpleClass&, const Value* receiver, Value& result) {
  result = staticString(engine, receiver ? u"[object Object]" : u"[type Function]");
}

// An instance has no source form: the call is handled and gives undefined.
void toSourceMethod(Engine& engine, const SimpleClass&, const Value* receiver, Value& result) {
  result = receiver ? Value::undefined() : staticString(engine, u"new Object()");
}

constexpr SimpleMethodEntry kMethods[] = {
    {kToStringAtom, toStringMethod},
    {kValueOfAtom, simpleValueOf},
    {kToSourceAtom, toSourceMethod},
};

bool objectMethod(Engine& engine, ClassRecord& cls, void* data, Atom atom, Value& result, Value*) {
  return callSimpleMethod(kMethods, engine, cls, data, atom, result);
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
  makeSimpleClass(engine, *cls, "Object");
  cls->call = callObject;
  cls->method = objectMethod;
  cls->construct = constructObject;
  registerClass(engine, "Object", cls);
  engine.typeClasses[static_cast<int>(Tag::Object)] = cls;
}

}  // namespace plumet::script
