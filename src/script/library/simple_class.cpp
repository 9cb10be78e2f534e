/*
 * Gives a class interned-name data and a property callback that answers every read with undefined,
 * then finds a method by atom in a table and runs it.
 */
#include "script/library/simple_class.h"

#include "script/runtime/engine.h"

namespace plumet::script {
namespace {

// Reads give undefined; writes are left unhandled.
bool noProperties(Engine&, ClassRecord&, void*, Atom, bool write, Value& value) {
  if (write) return false;
  value = Value::undefined();
  return true;
}

}  // namespace

void makeSimpleClass(Engine& engine, ClassRecord& cls, const char* name) {
  cls.property = noProperties;
  // Owned by the class record and freed by the finalizer set next.
  cls.classData = new SimpleClass{engine.intern(name)};
  cls.classDataFinalizer = [](void* data) { delete static_cast<SimpleClass*>(data); };
}

bool callSimpleMethod(std::span<const SimpleMethodEntry> methods, Engine& engine, ClassRecord& cls, void* data,
                      Atom atom, Value& result) {
  for (const SimpleMethodEntry& method : methods) {
    // The first entry with a matching atom runs, so later duplicates are never reached.
    if (method.atom != atom) continue;
    method.run(engine, *static_cast<const SimpleClass*>(cls.classData), static_cast<const Value*>(data), result);
    return true;
  }
  return false;
}

void simpleValueOf(Engine& engine, const SimpleClass& cls, const Value* receiver, Value& result) {
  result = receiver ? *receiver : engine.global(cls.name);
}

}  // namespace plumet::script
