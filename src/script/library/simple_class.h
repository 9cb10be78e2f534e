// What Object, Function and Boolean share: a handful of methods answered
// for an instance or for the class value, valueOf on the class giving the
// class's own global, and no properties at all.
#pragma once

#include <span>

#include "script/runtime/host.h"

namespace plumet::script {

struct SimpleClass {
  Atom name;  // the global holding the class
};

// receiver: the value the method was called on, or null for the class value.
using SimpleMethod = void (*)(Engine&, const SimpleClass&, const Value* receiver, Value& result);

struct SimpleMethodEntry {
  Atom atom;
  SimpleMethod run;
};

// Gives the class the shared data and callbacks; `methods` must outlive it.
void makeSimpleClass(Engine& engine, ClassRecord& cls, const char* name);
bool callSimpleMethod(std::span<const SimpleMethodEntry> methods, Engine& engine, ClassRecord& cls, void* data,
                      Atom atom, Value& result);

// The instance itself, or the class's global for the class value.
void simpleValueOf(Engine& engine, const SimpleClass& cls, const Value* receiver, Value& result);

}  // namespace plumet::script
