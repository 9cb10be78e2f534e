// The Object class: conversion of values to objects, and the methods every
// plain object answers when it has no member of that name.
#include "script/library/library.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "script/runtime/native_class.h"
#include "script/runtime/property_table.h"
#include "script/runtime/strings.h"

namespace plumet::script {
namespace {

void toStringMethod(NativeCall& call) {
  call.result = staticString(call.engine, u"[object Object]");
}

void classToString(NativeCall& call) {
  call.result = staticString(call.engine, u"[type Function]");
}

// An instance has no source form: the call is handled and gives undefined.
void toSourceMethod(NativeCall& call) {
  call.result = Value::undefined();
}

void classToSource(NativeCall& call) {
  call.result = staticString(call.engine, u"new Object()");
}

bool isAbsent(const Value* subject) {
  return !subject || subject->is(Tag::Undefined) || subject->is(Tag::Null);
}

// A new object starts with its "__proto__" link to the class prototype, so
// object literals and `new Object` share members stored there.
Value newPlainObject(NativeCall& call) {
  return Value::fromObject(newObjectWithPrototype(call.engine, call.cls.prototype));
}

// An undefined or null first argument gives a new object whatever follows:
// library members raise no script errors over their arguments.
void callObject(NativeCall& call) {
  const Value* subject = call.args.at(1);
  call.result = isAbsent(subject) ? newPlainObject(call) : toObject(call.engine, *subject);
}

// A string becomes a modifiable copy; toObject gives every other tag it
// converts back unchanged and refuses the rest, which `new` takes as they are.
void constructObject(NativeCall& call) {
  const Value* subject = call.args.at(1);
  if (isAbsent(subject)) {
    call.result = newPlainObject(call);
    return;
  }
  call.result = subject->is(Tag::String) ? toObject(call.engine, *subject) : *subject;
}

constexpr Tag kValueTags[] = {Tag::Object};
constexpr MethodEntry kMethods[] = {
    {"toString", toStringMethod}, {"valueOf", valueOfReceiver}, {"toSource", toSourceMethod}};
constexpr MethodEntry kClassMethods[] = {
    {"toString", classToString}, {"valueOf", valueOfReceiver}, {"toSource", classToSource}};

constexpr NativeClass kObjectClass{
    .name = "Object",
    .valueTags = kValueTags,
    .methods = kMethods,
    .classMethods = kClassMethods,
    .call = callObject,
    .construct = constructObject,
    .otherMembers = OtherMembers::Undefined,
};

}  // namespace

void valueOfReceiver(NativeCall& call) {
  call.result =
      call.onClassValue() ? call.engine.global(call.engine.intern(call.cls.declaration->name)) : call.receiver();
}

void registerObjectClass(Engine& engine) {
  registerNativeClass(engine, kObjectClass);
}

}  // namespace plumet::script
