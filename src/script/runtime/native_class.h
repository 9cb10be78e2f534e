// The one way to declare a native class (a built-in class or a host object):
// constexpr tables of methods, properties and events, optional call and
// construct hooks, and typed access to instance and class data. Every handler
// takes one NativeCall: the engine, the receiver, the arguments and the result.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "script/runtime/host.h"
#include "script/runtime/value.h"

namespace plumet::script {

// The arguments of a native call, counted from 1 as they lie on the stack.
class Arguments {
 public:
  explicit Arguments(const Value* argv) : argv_(argv) {}

  int64_t count() const { return argv_[0].integer; }
  // The i-th argument, or null when absent.
  const Value* at(int64_t i) const { return i >= 1 && i <= count() ? &argv_[i] : nullptr; }
  // The i-th argument when it is an Integer; a Float counts as absent.
  std::optional<int64_t> integer(int64_t i) const;
  // The units of the i-th argument when it is a String.
  std::optional<std::u16string_view> string(int64_t i) const;
  // Element 0 on the operand stack: for the array literal, whose elements
  // come with a negative count.
  const Value* base() const { return argv_; }

 private:
  const Value* argv_;
};

struct NativeInstance;

// One call of a handler. Setters find the value written as argument 1.
struct NativeCall {
  Engine& engine;
  ClassRecord& cls;
  void* data;  // null when the class value itself is the receiver
  Arguments args;
  Value& result;

  bool onClassValue() const { return data == nullptr; }
  // The value the member was asked of: a copy, because the result may be
  // written over the receiver's own slot. Not for the class value.
  Value receiver() const;
  // A host instance's native data (not for value types or the class value).
  template <typename T>
  T& instance() const;
  template <typename T>
  T& classData() const {
    return *static_cast<T*>(cls.classData);
  }
};

using NativeHandler = void (*)(NativeCall&);
// Members no table declares, for classes whose members are data: true when
// `member` is one. A read fills the result; a write finds the value as
// argument 1.
using DataMemberHandler = bool (*)(NativeCall&, Atom member, bool write);
// Marks the values an instance's own data holds.
using DataMarker = void (*)(Engine&, void* data);

struct MethodEntry {
  std::string_view name;
  NativeHandler handler;
};

// A property without a setter accepts writes and ignores them.
struct PropertyEntry {
  std::string_view name;
  NativeHandler get;
  NativeHandler set = nullptr;
};

// What reading a member that no table declares gives.
enum class OtherMembers : uint8_t {
  Stored,     // what the instance's table (or the class's prototype) holds
  Undefined,  // undefined, without a warning; writes still go to the table
};

struct NativeClass {
  std::string_view name;  // the global that holds the class value
  // Value types whose methods and properties this class answers; the
  // receiver is then the value itself, and the instances are no host objects.
  std::span<const Tag> valueTags = {};
  std::span<const MethodEntry> methods = {};  // of instances (or values)
  std::span<const MethodEntry> classMethods = {};
  std::span<const PropertyEntry> properties = {};
  std::span<const PropertyEntry> classProperties = {};
  // Members that scripts assign Function values to and the host fires
  // (fireEvent); the class keeps the values reachable.
  std::span<const std::string_view> events = {};
  NativeHandler call = nullptr;       // the class value called as a function
  NativeHandler construct = nullptr;  // `new` on the class value
  OtherMembers otherMembers = OtherMembers::Stored;
  DataMemberHandler dataMember = nullptr;  // asked before otherMembers applies
  DataMarker markData = nullptr;
};

// One table from several, for classes that build part of a table from data.
template <typename Entry, size_t... N>
constexpr std::array<Entry, (N + ...)> concatenated(const std::array<Entry, N>&... tables) {
  std::array<Entry, (N + ...)> all{};
  size_t at = 0;
  for (const auto table : {std::span<const Entry>(tables)...}) {
    for (const Entry& entry : table) all[at++] = entry;
  }
  return all;
}

// Native memory of any type, deleted through the pointer it came with.
using OwnedData = std::unique_ptr<void, void (*)(void*)>;

template <typename T>
OwnedData owned(std::unique_ptr<T> data) {
  return OwnedData(data.release(), [](void* pointer) { delete static_cast<T*>(pointer); });
}

// What a host instance's data points at: the class's own data and the
// Function values assigned to its events.
struct NativeInstance {
  OwnedData data;
  std::vector<Value> events;  // one per declared event; Undefined until set
  HostInstance* owner = nullptr;
};

inline Value NativeCall::receiver() const {
  if (cls.declaration->valueTags.empty()) return Value::fromHost(static_cast<NativeInstance*>(data)->owner);
  return *static_cast<const Value*>(data);
}

template <typename T>
T& NativeCall::instance() const {
  return *static_cast<T*>(static_cast<NativeInstance*>(data)->data.get());
}

// Interns the class's member names once, registers its class value as the
// global `name` (or `globalName`, for classes made at run time under names
// of their own) and takes its value types' slots. `declaration` must outlive
// the engine.
ClassRecord* registerNativeClass(Engine& engine, const NativeClass& declaration,
                                 OwnedData classData = OwnedData(nullptr, nullptr), std::string_view globalName = {});

// For the class record's finalizer.
void deleteClassMembers(ClassMembers* members);

// Writes a new instance of `cls` holding `data` into `slot`.
void makeInstance(Engine& engine, ClassRecord& cls, OwnedData data, Value& slot);

// The native data of a host instance of `declaration`, or null for any other value.
void* instanceData(const Value& value, const NativeClass& declaration);
template <typename T>
T* instanceOf(const Value& value, const NativeClass& declaration) {
  return static_cast<T*>(instanceData(value, declaration));
}

// Runs the Function a script assigned to event number `event` (its position
// in the declaration) with the instance as `this`. False when none is
// assigned or when the call fails (the message then says why); the result is
// the engine's.
bool fireEvent(Engine& engine, const Value& instance, size_t event, std::span<const Value> argv);

}  // namespace plumet::script
