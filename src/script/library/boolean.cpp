// The Boolean class: conversion to a primitive boolean (also under `new`,
// which gives no wrapper object) and the methods of boolean values.
#include "script/library/library.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "script/runtime/native_class.h"
#include "script/runtime/strings.h"

namespace plumet::script {
namespace {

void toStringMethod(NativeCall& call) {
  call.result = staticString(call.engine, call.receiver().integer ? u"true" : u"false");
}

void classToString(NativeCall& call) {
  call.result = staticString(call.engine, u"[type Function]");
}

void booleanOf(NativeCall& call) {
  const Value* subject = call.args.at(1);
  call.result = Value::boolean(subject && toBoolean(*subject));
}

constexpr Tag kValueTags[] = {Tag::Boolean};
constexpr MethodEntry kMethods[] = {{"toString", toStringMethod}, {"valueOf", valueOfReceiver}};
constexpr MethodEntry kClassMethods[] = {{"toString", classToString}, {"valueOf", valueOfReceiver}};

constexpr NativeClass kBooleanClass{
    .name = "Boolean",
    .valueTags = kValueTags,
    .methods = kMethods,
    .classMethods = kClassMethods,
    .call = booleanOf,
    .construct = booleanOf,
    .otherMembers = OtherMembers::Undefined,
};

}  // namespace

void registerBooleanClass(Engine& engine) {
  registerNativeClass(engine, kBooleanClass);
}

}  // namespace plumet::script
