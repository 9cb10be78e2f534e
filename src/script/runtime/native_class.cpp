/*
 * Turns a NativeClass declaration into a class record the engine can call. Registration interns
 * every member name into a per-atom table of positions, installs only the callbacks the
 * declaration needs and claims the type-class slots of its value tags. At run time those callbacks
 * find a member by atom, pick the class-level or instance-level table by whether the data pointer
 * is null, and run its handler with one NativeCall. A host instance's data is a NativeInstance:
 * makeInstance builds it, markInstance keeps its event functions alive and destroyInstance frees
 * it.
 */
#include "script/runtime/native_class.h"

#include "script/runtime/collector.h"
#include "script/runtime/engine.h"
#include "script/runtime/engine_internals.h"
#include "script/runtime/strings.h"

namespace plumet::script {

// Where an atom stands in each of a class's tables: position + 1, 0 for none.
struct MemberSlots {
  uint16_t method = 0;
  uint16_t classMethod = 0;
  uint16_t property = 0;
  uint16_t classProperty = 0;
  uint16_t event = 0;
};

// Indexed by atom. Every member name was interned at registration, so atoms
// made later lie beyond the end and miss on the bounds check alone.
struct ClassMembers {
  // numberEntries grows this to the highest atom it interned, so slotsOf needs only a size check
  // before indexing.
  std::vector<MemberSlots> byAtom;
};

namespace {

std::string_view nameOf(const MethodEntry& entry) {
  return entry.name;
}
std::string_view nameOf(const PropertyEntry& entry) {
  return entry.name;
}
std::string_view nameOf(std::string_view event) {
  return event;
}

// The first entry of a name wins.
template <typename Entry>
void numberEntries(Engine& engine, ClassMembers& members, std::span<const Entry> entries,
                   uint16_t MemberSlots::*table) {
  // Example: methods "size", "add", "size" with atoms 7, 9, 7 leave byAtom[7].method = 1 and
  // byAtom[9].method = 2; the second "size" finds 1 already there and is skipped.
  for (size_t i = 0; i < entries.size(); ++i) {
    const Atom atom = engine.intern(nameOf(entries[i]));
    if (atom >= members.byAtom.size()) members.byAtom.resize(atom + 1);
    uint16_t& slot = members.byAtom[atom].*table;
    if (slot == 0) slot = static_cast<uint16_t>(i + 1);
  }
}

// All five tables share one ClassMembers, so one atom can name both a method and a property. The
// result is owned by the class record and freed through deleteClassMembers.
ClassMembers* indexMembers(Engine& engine, const NativeClass& declaration) {
  auto members = std::make_unique<ClassMembers>();
  numberEntries(engine, *members, declaration.methods, &MemberSlots::method);
  numberEntries(engine, *members, declaration.classMethods, &MemberSlots::classMethod);
  numberEntries(engine, *members, declaration.properties, &MemberSlots::property);
  numberEntries(engine, *members, declaration.classProperties, &MemberSlots::classProperty);
  numberEntries(engine, *members, declaration.events, &MemberSlots::event);
  return members.release();
}

const MemberSlots* slotsOf(const ClassRecord& cls, Atom atom) {
  const std::vector<MemberSlots>& byAtom = cls.members->byAtom;
  return atom < byAtom.size() ? &byAtom[atom] : nullptr;
}

// Arguments reads element 0 as the count, so argv must begin with an Integer count.
void run(NativeHandler handler, Engine& engine, ClassRecord& cls, void* data, const Value* argv, Value& result) {
  NativeCall call{engine, cls, data, Arguments(argv), result};
  handler(call);
}

// Count zero and nothing after it, so a getter's at() refuses every index.
const Value kNoArguments[1] = {Value::fromInteger(0)};

// ---- the class record's callbacks ----

void callClass(Engine& engine, ClassRecord& cls, void* data, Value* argv, Value& result) {
  run(cls.declaration->call, engine, cls, data, argv, result);
}

void constructInstance(Engine& engine, ClassRecord& cls, void* data, Value* argv, Value& result) {
  run(cls.declaration->construct, engine, cls, data, argv, result);
}

// A null data pointer means the class value itself was asked, so the class-method table is
// searched. False lets the caller look elsewhere.
bool answerMethod(Engine& engine, ClassRecord& cls, void* data, Atom method, Value* argv, Value& result) {
  const MemberSlots* slots = slotsOf(cls, method);
  const bool onClass = data == nullptr;
  const uint16_t at = slots == nullptr ? 0 : onClass ? slots->classMethod : slots->method;
  if (at == 0) return false;
  const NativeClass& declaration = *cls.declaration;
  run((onClass ? declaration.classMethods : declaration.methods)[at - 1].handler, engine, cls, data, argv, result);
  return true;
}

void accessProperty(const PropertyEntry& entry, Engine& engine, ClassRecord& cls, void* data, bool write,
                    Value& value) {
  if (!write) {
    value = Value::undefined();
    run(entry.get, engine, cls, data, kNoArguments, value);
    return;
  }
  if (entry.set == nullptr) return;
  // Count 1 and then the value, so the setter finds it as argument 1; whatever the setter writes
  // as its result is dropped.
  const Value argv[2] = {Value::fromInteger(1), value};
  Value ignored;
  run(entry.set, engine, cls, data, argv, ignored);
}

// Undefined or null clears an event; other values than functions are refused.
void accessEvent(Engine& engine, NativeInstance& instance, size_t event, Atom member, bool write, Value& value) {
  Value& handler = instance.events[event];
  if (!write) {
    value = handler;
  } else if (value.is(Tag::Function) || value.is(Tag::Undefined) || value.is(Tag::Null)) {
    handler = value.is(Tag::Function) ? value : Value::undefined();
  } else {
    engine.warning("Warning: can't set property \"" + std::string(engine.atomText(member)) + "\" with a wrong type");
  }
}

// Order: a declared property for this kind of receiver, then an event (instances only), then the
// dataMember hook (instances only), then the otherMembers rule. True means handled, with a read's
// result in value.
bool accessMember(Engine& engine, ClassRecord& cls, void* data, Atom member, bool write, Value& value) {
  const NativeClass& declaration = *cls.declaration;
  const bool onClass = data == nullptr;
  if (const MemberSlots* slots = slotsOf(cls, member)) {
    if (const uint16_t at = onClass ? slots->classProperty : slots->property) {
      const PropertyEntry& entry = (onClass ? declaration.classProperties : declaration.properties)[at - 1];
      accessProperty(entry, engine, cls, data, write, value);
      return true;
    }
    if (slots->event != 0 && !onClass) {
      accessEvent(engine, *static_cast<NativeInstance*>(data), slots->event - 1, member, write, value);
      return true;
    }
  }
  if (declaration.dataMember != nullptr && !onClass) {
    const Value argv[2] = {Value::fromInteger(1), value};
    Value read = Value::undefined();
    // On a read the hook fills value directly; on a write its result goes to a scratch value, so
    // the value being written is not overwritten.
    NativeCall call{engine, cls, data, Arguments(argv), write ? read : value};
    if (declaration.dataMember(call, member, write)) return true;
  }
  // False leaves writes, and reads on Stored classes, to the caller; only Undefined classes answer
  // unknown reads here.
  if (write || declaration.otherMembers != OtherMembers::Undefined) return false;
  value = Value::undefined();
  return true;
}

// Installed only for classes without value tags, whose data is a NativeInstance; value-type
// classes pass the value itself as data.
void destroyInstance(Engine&, ClassRecord&, void* data) {
  delete static_cast<NativeInstance*>(data);
}

void markInstance(Engine& engine, ClassRecord& cls, void* data) {
  auto& instance = *static_cast<NativeInstance*>(data);
  for (const Value& handler : instance.events) markValue(engine, handler);
  if (cls.declaration->markData != nullptr) cls.declaration->markData(engine, instance.data.get());
}

// Only what the declaration has gets a callback: the engine tells classes
// without members, calls or constructors apart by the missing callback.
void installCallbacks(ClassRecord& cls, const NativeClass& declaration) {
  if (declaration.call != nullptr) cls.call = callClass;
  if (declaration.construct != nullptr) cls.construct = constructInstance;
  if (!declaration.methods.empty() || !declaration.classMethods.empty()) cls.method = answerMethod;
  const bool hasMembers = !declaration.properties.empty() || !declaration.classProperties.empty() ||
                          !declaration.events.empty() || declaration.otherMembers == OtherMembers::Undefined ||
                          declaration.dataMember != nullptr;
  if (hasMembers) cls.property = accessMember;
  if (declaration.valueTags.empty()) cls.destroy = destroyInstance;
  if (!declaration.events.empty() || declaration.markData != nullptr) cls.mark = markInstance;
}

}  // namespace

std::optional<int64_t> Arguments::integer(int64_t i) const {
  const Value* value = at(i);
  if (value == nullptr || !value->is(Tag::Integer)) return std::nullopt;
  return value->integer;
}

std::optional<std::u16string_view> Arguments::string(int64_t i) const {
  const Value* value = at(i);
  if (value == nullptr || !value->is(Tag::String)) return std::nullopt;
  return unitsOf(*value);
}

void deleteClassMembers(ClassMembers* members) {
  delete members;
}

ClassRecord* registerNativeClass(Engine& engine, const NativeClass& declaration, OwnedData classData,
                                 std::string_view globalName) {
  // The declaration is kept by pointer, hence the lifetime rule in the header; the class data's
  // deleter is stored beside the raw pointer so the finalizer can free it.
  ClassRecord* cls = newClass(engine);
  cls->declaration = &declaration;
  cls->classDataFinalizer = classData.get_deleter();
  cls->classData = classData.release();
  cls->members = indexMembers(engine, declaration);
  installCallbacks(*cls, declaration);
  // Each listed tag now maps to this record, replacing any earlier class for that tag.
  for (const Tag tag : declaration.valueTags) internals(engine).typeClasses[static_cast<size_t>(tag)] = cls;
  registerClass(engine, globalName.empty() ? declaration.name : globalName, cls);
  return cls;
}

void makeInstance(Engine& engine, ClassRecord& cls, OwnedData data, Value& slot) {
  auto instance = std::make_unique<NativeInstance>(
      NativeInstance{std::move(data), std::vector<Value>(cls.declaration->events.size()), nullptr});
  makeHostObject(engine, slot, &cls, instance.get());
  // The instance is released only after makeHostObject has written the host into slot; owner then
  // lets receiver() rebuild the value.
  instance.release()->owner = slot.host;
}

void* instanceData(const Value& value, const NativeClass& declaration) {
  // Declarations are compared by address, so an instance of any other NativeClass is refused.
  if (!value.is(Tag::HostObject) || value.host->cls->declaration != &declaration || value.host->data == nullptr) {
    return nullptr;
  }
  return static_cast<NativeInstance*>(value.host->data)->data.get();
}

bool fireEvent(Engine& engine, const Value& instance, size_t event, std::span<const Value> argv) {
  // Comparing mark with markInstance picks out native host objects that have events or a data
  // marker; a class with neither has no events to fire anyway.
  if (!instance.is(Tag::HostObject) || instance.host->data == nullptr || instance.host->cls->mark != markInstance) {
    return false;
  }
  const auto& events = static_cast<NativeInstance*>(instance.host->data)->events;
  if (event >= events.size() || !events[event].is(Tag::Function)) return false;
  // Copied first, so a script that reassigns the event while it runs does not change the Value
  // being called.
  const Value handler = events[event];
  return callFunctionValue(engine, instance, handler, argv);
}

}  // namespace plumet::script
