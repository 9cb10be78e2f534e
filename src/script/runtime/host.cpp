#include "script/runtime/host.h"

#include "script/runtime/engine.h"
#include "script/runtime/engine_internals.h"
#include "script/runtime/native_class.h"
#include "script/runtime/property_table.h"

namespace plumet::script {

namespace {

void finalizeClass(void* block, void*) {
  auto* cls = static_cast<ClassRecord*>(block);
  if (cls->classDataFinalizer != nullptr) cls->classDataFinalizer(cls->classData);
  cls->classData = nullptr;
  deleteClassMembers(cls->members);
  cls->members = nullptr;
}

void finalizeInstance(void* block, void*) {
  auto* instance = static_cast<HostInstance*>(block);
  if (instance->data != nullptr && instance->cls->destroy != nullptr) {
    instance->cls->destroy(*instance->cls->engine, *instance->cls, instance->data);
  }
  instance->data = nullptr;
}

}  // namespace

ClassRecord* newClass(Engine& engine) {
  auto* cls =
      static_cast<ClassRecord*>(internals(engine).heap.allocateWithFinalizer(sizeof(ClassRecord), finalizeClass, true));
  cls->engine = &engine;
  cls->prototype = newObject(engine);
  setProperty(engine, cls->prototype, kProtoAtom, Value::null());
  return cls;
}

void makeHostObject(Engine& engine, Value& slot, ClassRecord* cls, void* data) {
  // The own table comes first: once the instance holds the data it owns it,
  // so running out of memory must not happen after that.
  PropertyTable* properties = data != nullptr ? newObjectWithPrototype(engine, cls->prototype) : nullptr;
  auto* instance =
      static_cast<HostInstance*>(internals(engine).heap.allocateWithFinalizer(sizeof(HostInstance), finalizeInstance));
  instance->cls = cls;
  instance->data = data;
  instance->properties = properties;
  // The slot may lie on the operand stack, which the collector never
  // examines during an allocation: write it only once everything exists.
  slot = Value::fromHost(instance);
}

void registerClass(Engine& engine, std::string_view name, ClassRecord* cls) {
  makeHostObject(engine, engine.global(engine.intern(name)), cls, nullptr);
}

void destroyHostInstance(Engine& engine, HostInstance* instance) {
  void* data = instance->data;
  instance->data = nullptr;
  if (data != nullptr && instance->cls->destroy != nullptr) instance->cls->destroy(engine, *instance->cls, data);
}

}  // namespace plumet::script
