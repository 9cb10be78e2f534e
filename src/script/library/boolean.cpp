// The Boolean class: conversion to a primitive boolean (also under `new`,
// which gives no wrapper object) and the methods of boolean values.
#include "script/library/library.h"
#include "script/library/simple_class.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "script/runtime/property_table.h"
#include "script/runtime/strings.h"

namespace plumet::script {
namespace {

void toStringMethod(Engine& engine, const SimpleClass&, const Value* receiver, Value& result) {
  if (!receiver) {
    result = staticString(engine, u"[type Function]");
    return;
  }
  result = staticString(engine, receiver->integer ? u"true" : u"false");
}

constexpr SimpleMethodEntry kMethods[] = {
    {kToStringAtom, toStringMethod},
    {kValueOfAtom, simpleValueOf},
};

bool booleanMethod(Engine& engine, ClassRecord& cls, void* data, Atom atom, Value& result, Value*) {
  return callSimpleMethod(kMethods, engine, cls, data, atom, result);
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
  makeSimpleClass(engine, *cls, "Boolean");
  cls->call = callBoolean;
  cls->method = booleanMethod;
  cls->construct = constructBoolean;
  registerClass(engine, "Boolean", cls);
  engine.typeClasses[static_cast<int>(Tag::Boolean)] = cls;
}

}  // namespace plumet::script
