// The Boolean class: conversion to a primitive boolean (also under `new`,
// which gives no wrapper object) and the methods of boolean values.
#include "script/library/library.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "script/runtime/host.h"
#include "script/runtime/property_table.h"
#include "script/runtime/strings.h"

namespace plumet::script {
namespace {

struct BooleanClass {
  Atom name;  // the global holding the class, which valueOf on the class gives
};

using Method = void (*)(Engine&, const BooleanClass&, const Value* receiver, Value& result);

void toStringMethod(Engine& engine, const BooleanClass&, const Value* receiver, Value& result) {
  if (!receiver) {
    result = staticString(engine, u"[type Function]");
    return;
  }
  result = staticString(engine, receiver->integer ? u"true" : u"false");
}

void valueOfMethod(Engine& engine, const BooleanClass& cls, const Value* receiver, Value& result) {
  result = receiver ? *receiver : engine.global(cls.name);
}

struct MethodEntry {
  Atom atom;
  Method run;
};

constexpr MethodEntry kMethods[] = {
    {kToStringAtom, toStringMethod},
    {kValueOfAtom, valueOfMethod},
};

bool booleanMethod(Engine& engine, ClassRecord& cls, void* data, Atom atom, Value& result, Value*) {
  for (const MethodEntry& method : kMethods) {
    if (method.atom != atom) continue;
    method.run(engine, *static_cast<const BooleanClass*>(cls.classData), static_cast<const Value*>(data), result);
    return true;
  }
  return false;
}

bool booleanProperty(Engine&, ClassRecord&, void*, Atom, bool write, Value& value) {
  if (write) return false;
  value = Value::undefined();
  return true;
}

Value booleanOf(const Value* argv) {
  const Value* subject = argument(argv, 1);
  return Value::boolean(subject && toBoolean(*subject));
}

void callBoolean(Engine&, ClassRecord&, void*, Value& result, Value* argv) {
  result = booleanOf(argv);
}

void constructBoolean(Engine&, ClassRecord&, Value* argv, Value& result) {
  result = booleanOf(argv);
}

}  // namespace

void registerBooleanClass(Engine& engine) {
  ClassRecord* cls = newClass(engine);
  cls->call = callBoolean;
  cls->method = booleanMethod;
  cls->property = booleanProperty;
  cls->construct = constructBoolean;
  cls->classData = new BooleanClass{engine.intern("Boolean")};
  cls->classDataFinalizer = [](void* data) { delete static_cast<BooleanClass*>(data); };
  registerClass(engine, "Boolean", cls);
  engine.typeClasses[static_cast<int>(Tag::Boolean)] = cls;
}

}  // namespace plumet::script
