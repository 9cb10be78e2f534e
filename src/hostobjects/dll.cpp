// The Dll object behind dllimport declarations: each registration loads a
// library, finds the function and makes its alias a global function that
// converts the arguments by their declared types, calls through libffi and
// converts the result back. Struct arguments are records built from script
// objects; those passed by address are read back into them after the call.
#include <dlfcn.h>
#include <ffi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hostobjects/host_context.h"
#include "hostobjects/host_object.h"
#include "hostobjects/native_types.h"
#include "script/runtime/arrays.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "script/runtime/members.h"
#include "script/runtime/property_table.h"
#include "script/runtime/strings.h"

namespace plumet::hostobjects {

namespace {

namespace fs = std::filesystem;
using script::Engine;
using script::NativeCall;
using script::Tag;
using script::Value;

class Library {
 public:
  explicit Library(void* handle) : handle_(handle) {}
  ~Library() { dlclose(handle_); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  void* symbol(const std::string& name) const { return dlsym(handle_, name.c_str()); }

 private:
  void* handle_;
};

struct ImportedFunction {
  std::string alias;
  std::shared_ptr<Library> library;
  void* address = nullptr;
  NativeType result;
  std::vector<NativeType> parameters;
  std::vector<ffi_type*> ffiParameters;
  ffi_cif cif{};
};

// The memory a call's arguments point into, zeroed, alive until it returns,
// and the script values that pointers were made from, to be read back.
class CallMemory {
 public:
  explicit CallMemory(Engine& engine) : engine_(engine) {}

  // Script value to native memory; false when the value cannot stand for
  // the type (a record from anything but an object).
  bool store(const NativeType& type, const Value& value, std::byte* at);
  Value load(const NativeType& type, const std::byte* at);
  // A returned struct address leads to a record, read into a new object.
  Value loadResult(const NativeType& type, const std::byte* at);
  std::byte* allocate(size_t size) {
    blocks_.emplace_back(std::make_unique<std::byte[]>(std::max<size_t>(size, 16)));
    return blocks_.back().get();
  }
  void writeBack();

 private:
  struct Borrowed {
    Value target;  // an object or an array
    NativeType type;
    std::byte* memory;
    int64_t count;
  };

  void storeScalar(const NativeType& type, const Value& value, std::byte* at);
  bool storeStruct(const StructLayout& layout, const Value& value, std::byte* at);
  void storeMember(const StructMember& member, const Value& value, std::byte* at);
  bool storeAddress(const NativeType& type, const Value& value, std::byte* at);
  Value loadStruct(const StructLayout& layout, const std::byte* at);
  Value loadMember(const StructMember& member, const std::byte* at);
  const char* text(const Value& value) {
    texts_.push_back(script::toAnsi(engine_, value));
    return texts_.back().c_str();
  }

  Engine& engine_;
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::deque<std::string> texts_;  // a deque: adding never moves a text
  std::vector<Borrowed> borrowed_;
};

template <typename T>
void put(std::byte* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

template <typename T>
T get(const std::byte* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

double numberOf(Engine& engine, const Value& value) {
  const Value number = script::toNumber(engine, value);
  return number.is(Tag::NaN) ? std::nan("") : script::asDouble(number);
}

bool isCharKind(const NativeType& type) {
  return type.kind == NativeKind::Char && !type.pointer;
}

void CallMemory::storeScalar(const NativeType& type, const Value& value, std::byte* at) {
  switch (type.kind) {
    case NativeKind::Float:
      put(at, static_cast<float>(numberOf(engine_, value)));
      return;
    case NativeKind::Double:
      put(at, numberOf(engine_, value));
      return;
    case NativeKind::Boolean:
      put(at, int32_t{script::toBoolean(value)});
      return;
    case NativeKind::String:
      put(at, value.is(Tag::Undefined) || value.is(Tag::Null) ? nullptr : text(value));
      return;
    default: {
      // Integers of every width: the low bytes of the 64-bit value.
      const int64_t number = script::toInteger(engine_, value);
      std::memcpy(at, &number, type.size());
    }
  }
}

bool CallMemory::store(const NativeType& type, const Value& value, std::byte* at) {
  if (type.pointer || type.kind == NativeKind::Pointer) return storeAddress(type, value, at);
  if (type.kind == NativeKind::Struct) return storeStruct(*type.structure, value, at);
  storeScalar(type, value, at);
  return true;
}

bool CallMemory::storeStruct(const StructLayout& layout, const Value& value, std::byte* at) {
  if (!value.is(Tag::Object)) return false;
  for (const StructMember& member : layout.members) {
    const Value* stored = script::findProperty(value.object, engine_.intern(member.name));
    storeMember(member, stored ? *stored : Value::undefined(), at + member.offset);
  }
  return true;
}

// Absent members stay zero. A char array holds text; other arrays take a
// script array's elements.
void CallMemory::storeMember(const StructMember& member, const Value& value, std::byte* at) {
  if (value.is(Tag::Undefined)) return;
  if (member.count == 0) {
    if (member.type.kind == NativeKind::Struct && !member.type.pointer && !value.is(Tag::Object)) return;
    store(member.type, value, at);
    return;
  }
  if (isCharKind(member.type) && value.is(Tag::String)) {
    const std::string bytes = script::toAnsi(engine_, value);
    std::memcpy(at, bytes.data(), std::min<size_t>(bytes.size(), member.count - 1));
    return;
  }
  if (!value.is(Tag::Array)) return;
  for (uint32_t i = 0; i < member.count; ++i) {
    const Value* element = script::findElement(*value.array, i);
    if (element && !(member.type.kind == NativeKind::Struct && !element->is(Tag::Object))) {
      store(member.type, *element, at + i * member.type.size());
    }
  }
}

// An address: a number is one, a string lends its text, and an object or
// an array lends memory laid out as the pointed type, read back after the
// call.
bool CallMemory::storeAddress(const NativeType& type, const Value& value, std::byte* at) {
  if (value.is(Tag::Undefined) || value.is(Tag::Null)) {
    put(at, nullptr);
    return true;
  }
  if (value.is(Tag::Integer) || value.is(Tag::Float) || type.kind == NativeKind::Pointer) {
    put(at, script::toInteger(engine_, value));
    return true;
  }
  if (value.is(Tag::String)) {
    put(at, text(value));
    return true;
  }
  const NativeType target = type.target();
  int64_t count = 1;
  if (value.is(Tag::Array)) {
    count = std::clamp<int64_t>(value.array->length, 1, int64_t{1} << 20);
  } else if (!value.is(Tag::Object) || target.kind != NativeKind::Struct) {
    return false;
  }
  std::byte* memory = allocate(target.size() * static_cast<size_t>(count));
  if (value.is(Tag::Object)) {
    storeStruct(*target.structure, value, memory);
  } else {
    for (int64_t i = 0; i < count; ++i) {
      const Value* element = script::findElement(*value.array, i);
      if (element) store(target, *element, memory + i * target.size());
    }
  }
  put(at, memory);
  borrowed_.push_back({value, target, memory, count});
  return true;
}

void CallMemory::writeBack() {
  for (const Borrowed& borrowed : borrowed_) {
    if (borrowed.target.is(Tag::Object)) {
      for (const StructMember& member : borrowed.type.structure->members) {
        script::setProperty(engine_, borrowed.target.object, engine_.intern(member.name),
                            loadMember(member, borrowed.memory + member.offset));
      }
      continue;
    }
    for (int64_t i = 0; i < borrowed.count; ++i) {
      script::setElement(engine_, *borrowed.target.array, i,
                         load(borrowed.type, borrowed.memory + i * borrowed.type.size()));
    }
  }
}

Value CallMemory::load(const NativeType& type, const std::byte* at) {
  if (type.pointer) return Value::fromInteger(get<int64_t>(at));
  switch (type.kind) {
    case NativeKind::Void:
      return Value::undefined();
    case NativeKind::Char:
      return Value::fromInteger(type.isUnsigned ? int64_t{get<uint8_t>(at)} : int64_t{get<int8_t>(at)});
    case NativeKind::Short:
      return Value::fromInteger(type.isUnsigned ? int64_t{get<uint16_t>(at)} : int64_t{get<int16_t>(at)});
    case NativeKind::Long:
      return Value::fromInteger(type.isUnsigned ? int64_t{get<uint32_t>(at)} : int64_t{get<int32_t>(at)});
    case NativeKind::Int64:
    case NativeKind::Pointer:
      return Value::fromInteger(get<int64_t>(at));
    case NativeKind::Float:
      return Value::fromFloat(get<float>(at));
    case NativeKind::Double:
      return Value::fromFloat(get<double>(at));
    case NativeKind::Boolean:
      return Value::boolean(get<int32_t>(at) != 0);
    case NativeKind::String: {
      const auto* chars = get<const char*>(at);
      return chars ? script::stringFromAnsi(engine_, chars) : Value::null();
    }
    case NativeKind::Struct:
      return loadStruct(*type.structure, at);
  }
  return Value::undefined();
}

Value CallMemory::loadResult(const NativeType& type, const std::byte* at) {
  if (!type.pointer || type.kind != NativeKind::Struct) return load(type, at);
  const auto* record = get<const std::byte*>(at);
  return record ? loadStruct(*type.structure, record) : Value::null();
}

Value CallMemory::loadStruct(const StructLayout& layout, const std::byte* at) {
  const Value object = Value::fromObject(script::newObject(engine_));
  for (const StructMember& member : layout.members) {
    script::setProperty(engine_, object.object, engine_.intern(member.name), loadMember(member, at + member.offset));
  }
  return object;
}

Value CallMemory::loadMember(const StructMember& member, const std::byte* at) {
  if (member.count == 0) return load(member.type, at);
  if (isCharKind(member.type)) {
    const auto* chars = reinterpret_cast<const char*>(at);
    return script::stringFromAnsi(engine_, std::string_view(chars, strnlen(chars, member.count)));
  }
  const Value array = script::newArray(engine_);
  for (uint32_t i = 0; i < member.count; ++i) {
    script::setElement(engine_, *array.array, i, load(member.type, at + i * member.type.size()));
  }
  return array;
}

// A call of an imported function. Too few arguments, or one that cannot
// stand for its type, make no call: the result is undefined and the trace
// says why.
void callImported(NativeCall& call) {
  const ImportedFunction& function = call.classData<ImportedFunction>();
  const auto expected = static_cast<int64_t>(function.parameters.size());
  if (call.args.count() < expected) {
    call.engine.trace(function.alias + ": expects " + std::to_string(expected) + " arguments, was given " +
                      std::to_string(call.args.count()));
    return;
  }
  CallMemory memory(call.engine);
  std::vector<void*> values;
  for (int64_t i = 0; i < expected; ++i) {
    const NativeType& type = function.parameters[static_cast<size_t>(i)];
    std::byte* at = memory.allocate(type.size());
    if (!memory.store(type, *call.args.at(i + 1), at)) {
      call.engine.trace(function.alias + ": argument " + std::to_string(i + 1) + " is no object for its struct");
      return;
    }
    values.push_back(at);
  }
  // libffi widens small integer results to a whole register.
  std::byte* result = memory.allocate(std::max(function.result.size(), sizeof(ffi_arg)));
  ffi_call(const_cast<ffi_cif*>(&function.cif), FFI_FN(function.address), result, values.data());
  memory.writeBack();
  call.result = memory.loadResult(function.result, result);
}

constexpr script::NativeClass kImported{.name = "", .call = callImported};

// Where a library named without a folder is looked for: beside the
// projector, then among the application's files, then by the loader's own
// rules.
std::shared_ptr<Library> loadLibrary(HostContext& host, const std::string& name, std::string& error) {
  std::vector<std::string> candidates;
  if (name.find('/') == std::string::npos) {
    std::error_code ignored;
    const fs::path beside = host.executable().parent_path() / name;
    if (fs::is_regular_file(beside, ignored)) candidates.push_back(beside.string());
    if (std::string extracted = host.additionalFile(name); !extracted.empty()) candidates.push_back(extracted);
  }
  candidates.push_back(name);
  for (const std::string& candidate : candidates) {
    if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return std::make_shared<Library>(handle);
    const char* why = dlerror();
    error = why ? why : "cannot be loaded";
  }
  return nullptr;
}

constexpr std::string_view kCallTypes[] = {"stdcall", "cdecl", "pascal", "fastcall"};

struct Registration {
  std::string library, name, alias, callType;
};

// The declared types, structs looked up among the globals by name.
std::unique_ptr<ImportedFunction> describe(NativeCall& call, std::string& error) {
  Engine& engine = call.engine;
  const StructLookup structs = [&](std::string_view name) -> std::optional<std::string> {
    const auto atom = engine.findAtom(name);
    if (!atom) return std::nullopt;
    const Value& global = engine.global(*atom);
    return global.is(Tag::String) ? std::optional(script::ansiFromString(*global.string)) : std::nullopt;
  };
  auto function = std::make_unique<ImportedFunction>();
  for (int64_t i = 5; i <= call.args.count(); ++i) {
    const std::string text = script::toAnsi(engine, *call.args.at(i));
    const auto type = parseNativeType(text, structs);
    if (!type || (i > 5 && type->kind == NativeKind::Void)) {
      error = "unknown type \"" + text + "\"";
      return nullptr;
    }
    (i == 5 ? function->result : function->parameters.emplace_back()) = *type;
  }
  for (const NativeType& parameter : function->parameters) function->ffiParameters.push_back(parameter.ffi());
  // On this platform the four declared conventions are its one convention.
  if (ffi_prep_cif(&function->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(function->ffiParameters.size()),
                   function->result.ffi(), function->ffiParameters.data()) != FFI_OK) {
    error = "the types make no call";
    return nullptr;
  }
  return function;
}

// Dll.registerFunction(library, name, alias, callType, returnType,
// argTypes...): true once the alias calls the function; false, with a trace
// line saying why, when anything of it cannot be had.
void registerFunction(NativeCall& call) {
  call.result = Value::boolean(false);
  if (call.args.count() < 5) return;
  Registration declared;
  for (std::string* part : {&declared.library, &declared.name, &declared.alias, &declared.callType}) {
    *part = script::toAnsi(call.engine, *call.args.at(part - &declared.library + 1));
  }
  const auto fail = [&](const std::string& why) { call.engine.trace("Dll: " + declared.name + ": " + why); };
  if (std::find(std::begin(kCallTypes), std::end(kCallTypes), declared.callType) == std::end(kCallTypes)) {
    return fail("unknown call type \"" + declared.callType + "\"");
  }
  if (declared.alias.empty()) return fail("no name to call it by");
  std::string error;
  auto function = describe(call, error);
  if (!function) return fail(error);
  function->library = loadLibrary(*call.classData<HostContext*>(), declared.library, error);
  if (!function->library) return fail(error);
  function->address = function->library->symbol(declared.name);
  if (!function->address) return fail("not found in " + declared.library);
  function->alias = declared.alias;
  script::registerNativeClass(call.engine, kImported, script::owned(std::move(function)), declared.alias);
  call.result = Value::boolean(true);
}

constexpr script::MethodEntry kClassMethods[] = {
    {"registerFunction", registerFunction},
    {"toString", objectText},
};

constexpr script::NativeClass kDll{.name = "Dll", .classMethods = kClassMethods};

}  // namespace

void registerDll(Engine& engine, HostContext& host) {
  script::registerNativeClass(engine, kDll, script::owned(std::make_unique<HostContext*>(&host)));
}

}  // namespace plumet::hostobjects
