/*
 * Reads, writes and deletes named members and indexed elements for every kind of value. Plain
 * objects go straight to their property table. Host instances try the class's property callback
 * first, then their own or prototype table. Strings, arrays and functions check a lazily created
 * own table, then their type class's callback, then the table with its prototype. Element access
 * by index covers arrays, string code units, and host objects indexed by string (or through Item
 * for the "ActiveXObject" class). resolvePath walks a dotted name from a global, creating missing
 * members and elements along the way.
 */
#include "script/runtime/members.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "script/runtime/arrays.h"
#include "script/runtime/engine.h"
#include "script/runtime/engine_internals.h"
#include "script/runtime/functions.h"
#include "script/runtime/host.h"
#include "script/runtime/property_table.h"
#include "script/runtime/strings.h"

namespace plumet::script {

namespace {

// The one place a class's property callback runs: a read, or with `write`
// a store of `value`; answers whether the class handled the member.
bool classProperty(Engine& engine, ClassRecord& cls, void* data, Atom member, bool write, Value& value) {
  return cls.property(engine, cls, data, member, write, value);
}

// The format must contain "%s"; only its first occurrence is replaced by the atom's text.
void warnProperty(Engine& engine, const char* format, Atom atom) {
  std::string text = format;
  text.replace(text.find("%s"), 2, engine.atomText(atom));
  engine.warning(text);
}

void warnInvalidIndex(Engine& engine) {
  engine.warning("Warning: invalid index for operator []");
}

// Where strings, arrays and functions keep their named members.
PropertyTable** ownTableSlot(const Value& value) {
  // Returns the address of the field rather than the table, so callers can create the table on
  // first use and store it back; any other tag has no named members and gets nullptr.
  switch (value.tag) {
    case Tag::String:
      return &value.string->properties;
    case Tag::Array:
      return &value.array->properties;
    case Tag::Function:
      return &value.function->properties;
    default:
      return nullptr;
  }
}

PropertyTable* objectPrototype(Engine& engine) {
  ClassRecord* cls = internals(engine).typeClasses[static_cast<uint32_t>(Tag::Object)];
  return cls != nullptr ? cls->prototype : nullptr;
}

// A function always takes the Object prototype; other values take their type class's prototype,
// falling back to the Object prototype, or get a table with no prototype when neither exists.
PropertyTable* createOwnTable(Engine& engine, const Value& value, PropertyTable** slot) {
  ClassRecord* cls = value.tag == Tag::Function ? nullptr : typeClassOf(engine, value);
  PropertyTable* prototype = cls != nullptr ? cls->prototype : objectPrototype(engine);
  PropertyTable* table = prototype != nullptr ? newObjectWithPrototype(engine, prototype) : newObject(engine);
  *slot = table;
  return table;
}

// Host member tables: the instance's own table, or the class's prototype
// table for the class object and instances without data.
PropertyTable*& hostTable(HostInstance* instance) {
  // Returned by reference, so assigning __proto__ to an instance without its own table rebinds the
  // class prototype itself, which the class object and every other data-less instance share.
  return instance->properties != nullptr ? instance->properties : instance->cls->prototype;
}

Value readHostMember(Engine& engine, HostInstance* instance, Atom atom, bool& found) {
  ClassRecord* cls = instance->cls;
  found = false;
  // A class without a property callback reports every member as not found, without consulting any
  // table.
  if (cls->property == nullptr) return Value::undefined();
  Value value;
  if (classProperty(engine, *cls, instance->data, atom, false, value)) {
    found = true;
    return value;
  }
  // __proto__ is answered only after the callback declines, and yields the member table itself as
  // an Object.
  if (atom == kProtoAtom) {
    found = true;
    return Value::fromObject(hostTable(instance));
  }
  const Value* member = findProperty(hostTable(instance), atom);
  found = member != nullptr;
  return member != nullptr ? *member : Value::undefined();
}

void writeHostMember(Engine& engine, HostInstance* instance, Atom atom, const Value& value) {
  ClassRecord* cls = instance->cls;
  // With no callback nothing is stored, so host instances of such a class cannot gain members by
  // assignment.
  if (cls->property == nullptr) {
    warnProperty(engine, "Warning: using undefined property \"%s\"", atom);
    return;
  }
  // The callback takes the value by reference, so it gets a copy rather than the caller's value.
  Value in = value;
  if (classProperty(engine, *cls, instance->data, atom, true, in)) return;
  if (atom == kProtoAtom) {
    if (value.tag == Tag::Object) {
      hostTable(instance) = value.object;
    } else {
      warnProperty(engine, "Warning: can't set property \"%s\" with a wrong type", atom);
    }
    return;
  }
  setProperty(engine, hostTable(instance), atom, value);
}

// An "ActiveXObject" instance reads elements through its Item method.
bool isItemCollection(Engine& engine, const Value& target) {
  // findAtom does not create an atom: if the name was never interned, no such global can exist.
  // Any instance whose class matches the global's class qualifies.
  const auto atom = engine.findAtom("ActiveXObject");
  if (!atom) return false;
  const Value& global = engine.global(*atom);
  return global.tag == Tag::HostObject && global.host->cls == target.host->cls;
}

Value readItem(Engine& engine, const Value& target, const Value& index) {
  ClassRecord* cls = target.host->cls;
  if (cls->method == nullptr) return Value::undefined();
  // The pushes lay out the argument vector at stackTop with the count pushed last; both are popped
  // whether or not the class handled Item.
  engine.push(index);
  engine.push(Value::fromInteger(1));
  Value result;
  const bool handled =
      callClassMethod(engine, *cls, target.host->data, engine.intern("Item"), internals(engine).stackTop, result);
  engine.pop(2);
  return handled ? result : Value::undefined();
}

// Integer and Float indexes (a Float truncated); nullopt for anything else.
std::optional<int64_t> arrayIndex(const Value& index) {
  if (index.tag == Tag::Integer) return index.integer;
  // NaN and infinities are rejected, and the bound keeps the conversion inside int64 range; 3.7
  // becomes 3 and -2.5 becomes -2.
  if (index.tag == Tag::Float && std::isfinite(index.number) && std::fabs(index.number) < 9.2e18) {
    return static_cast<int64_t>(index.number);
  }
  return std::nullopt;
}

Value readStringUnit(Engine& engine, const StringRecord& string, const Value& index) {
  if (index.tag != Tag::Integer) {
    warnInvalidIndex(engine);
    return Value::undefined();
  }
  if (index.integer < 0 || index.integer >= string.length) {
    engine.warning("Warning: string index out of range");
    return Value::undefined();
  }
  // The code unit comes back as an Integer, not as a one-unit string.
  return Value::fromInteger(string.units[index.integer]);
}

void writeStringUnit(Engine& engine, StringRecord& string, const Value& index, const Value& value) {
  if (index.tag != Tag::Integer || index.integer < 0 || index.integer >= INT32_MAX) {
    warnInvalidIndex(engine);
    return;
  }
  if (string.isStatic()) {
    engine.warning("Warning: can't change a static string");
    return;
  }
  char16_t unit;
  if (value.tag == Tag::Integer) {
    // Only the low 8 bits are kept: 0x141 stores 0x41. A string value stores its first unit, and
    // an empty string stores a zero unit.
    unit = static_cast<char16_t>(value.integer & 0xFF);
  } else if (value.tag == Tag::String) {
    unit = value.string->length > 0 ? value.string->units[0] : u'\0';
  } else {
    engine.warning("Warning: can't store a non-charactor value to string");
    return;
  }
  const auto position = static_cast<uint32_t>(index.integer);
  // Writing past the end grows the string first: index 5 on a length-3 string grows it to 6 units.
  if (position >= string.length) growString(engine, string, position + 1);
  string.units[position] = unit;
}

}  // namespace

bool callClassMethod(Engine& engine, ClassRecord& cls, void* data, Atom method, Value* argv, Value& result) {
  return cls.method(engine, cls, data, method, argv, result);
}

ClassRecord* typeClassOf(const Engine& engine, const Value& value) {
  const auto tag = static_cast<uint32_t>(value.tag);
  // Tags at or above kTypeClassCount have no type class.
  return tag < kTypeClassCount ? internals(engine).typeClasses[tag] : nullptr;
}

Value readMember(Engine& engine, const Value& target, Atom atom, bool& found) {
  found = false;
  if (target.tag == Tag::Object) {
    const Value* member = findProperty(target.object, atom);
    found = member != nullptr;
    return member != nullptr ? *member : Value::undefined();
  }
  if (target.tag == Tag::HostObject) return readHostMember(engine, target.host, atom, found);
  // Members a script stored on a string, array or function come first.
  PropertyTable** slot = ownTableSlot(target);
  if (slot != nullptr && *slot != nullptr) {
    if (const PropertySlot* own = findOwnSlot(*slot, atom)) {
      found = true;
      return own->value;
    }
  }
  // The callback receives the address of a copy of the value as its data pointer, not host
  // instance data.
  if (ClassRecord* cls = typeClassOf(engine, target); cls != nullptr && cls->property != nullptr) {
    Value receiver = target;
    Value value;
    if (classProperty(engine, *cls, &receiver, atom, false, value)) {
      found = true;
      return value;
    }
  }
  if (slot != nullptr) {
    PropertyTable* table = *slot;
    // Reading __proto__ is the only read that creates the own table, so it never fails for lack of
    // one.
    if (table == nullptr && atom == kProtoAtom) table = createOwnTable(engine, target, slot);
    if (table != nullptr) {
      const Value* member = findProperty(table, atom);
      found = member != nullptr;
      if (member != nullptr) return *member;
    }
  }
  return Value::undefined();
}

Value getMember(Engine& engine, const Value& target, Atom atom) {
  bool found;
  const Value value = readMember(engine, target, atom, found);
  // The value is still returned after the warning, undefined on a miss.
  if (!found) warnProperty(engine, "Warning: using undefined property \"%s\"", atom);
  return value;
}

bool hasMember(Engine& engine, const Value& target, Atom atom) {
  bool found = false;
  if (target.tag == Tag::Object) return findProperty(target.object, atom) != nullptr;
  // Without a callback readHostMember would report every member missing, so the table is searched
  // directly instead.
  if (target.tag == Tag::HostObject && target.host->cls->property == nullptr) {
    return findProperty(hostTable(target.host), atom) != nullptr;
  }
  readMember(engine, target, atom, found);
  return found;
}

void setMember(Engine& engine, const Value& target, Atom atom, const Value& value) {
  if (target.tag == Tag::Object) {
    setProperty(engine, target.object, atom, value);
    return;
  }
  if (target.tag == Tag::HostObject) {
    writeHostMember(engine, target.host, atom, value);
    return;
  }
  // Unlike a read, a write offers the member to the type class callback before the own table. Tags
  // without a table, such as Integer, drop the value silently when the callback declines or is
  // absent.
  if (ClassRecord* cls = typeClassOf(engine, target); cls != nullptr && cls->property != nullptr) {
    Value receiver = target;
    Value in = value;
    if (classProperty(engine, *cls, &receiver, atom, true, in)) return;
  }
  if (PropertyTable** slot = ownTableSlot(target)) {
    PropertyTable* table = *slot != nullptr ? *slot : createOwnTable(engine, target, slot);
    setProperty(engine, table, atom, value);
  }
}

// Deletion never goes through a class callback; a string, array or function with no own table has
// nothing to delete.
void deleteMember(Engine& engine, const Value& target, Atom atom) {
  if (target.tag == Tag::Object) {
    deleteProperty(engine, target.object, atom);
  } else if (target.tag == Tag::HostObject) {
    deleteProperty(engine, hostTable(target.host), atom);
  } else if (PropertyTable** slot = ownTableSlot(target); slot != nullptr && *slot != nullptr) {
    deleteProperty(engine, *slot, atom);
  }
}

Value getElement(Engine& engine, const Value& target, const Value& index) {
  switch (target.tag) {
    case Tag::Object:
      if (index.tag == Tag::Name) {
        const Value* member = findProperty(target.object, index.atom);
        return member != nullptr ? *member : Value::undefined();
      }
      return getByKey(engine, target.object, index);
    case Tag::Array: {
      const auto at = arrayIndex(index);
      if (!at) {
        warnInvalidIndex(engine);
        return Value::undefined();
      }
      // Indexes at or past the length yield undefined without a lookup.
      if (*at >= target.array->length) return Value::undefined();
      const Value* element = findElement(*target.array, *at);
      return element != nullptr ? *element : Value::undefined();
    }
    case Tag::String:
      return readStringUnit(engine, *target.string, index);
    case Tag::HostObject: {
      if (isItemCollection(engine, target)) return readItem(engine, target, index);
      // Integer indexes on other host objects quietly yield undefined; string indexes are
      // converted to ANSI and interned as member names.
      if (index.tag == Tag::Integer) return Value::undefined();
      if (index.tag != Tag::String) {
        warnInvalidIndex(engine);
        return Value::undefined();
      }
      bool found;
      const Atom atom = engine.intern(ansiFromString(*index.string));
      const Value value = readHostMember(engine, target.host, atom, found);
      // The warning depends only on the class lacking a property callback, not on whether the
      // member was found.
      if (target.host->cls->property == nullptr) warnProperty(engine, "Warning: using undefined property \"%s\"", atom);
      return value;
    }
    default:
      return Value::undefined();
  }
}

void setElement(Engine& engine, const Value& target, const Value& index, const Value& value) {
  switch (target.tag) {
    case Tag::Object:
      if (index.tag == Tag::Name) {
        setProperty(engine, target.object, index.atom, value);
      } else {
        setByKey(engine, target.object, index, value);
      }
      break;
    case Tag::Array:
      if (const auto at = arrayIndex(index)) {
        setElement(engine, *target.array, *at, value);
      } else {
        warnInvalidIndex(engine);
      }
      break;
    case Tag::String:
      writeStringUnit(engine, *target.string, index, value);
      break;
    case Tag::HostObject:
      // Only string indexes name a host member on write; anything else warns and stores nothing.
      if (index.tag == Tag::String) {
        writeHostMember(engine, target.host, engine.intern(ansiFromString(*index.string)), value);
      } else {
        warnInvalidIndex(engine);
      }
      break;
    default:
      break;
  }
}

void deleteElement(Engine& engine, const Value& target, const Value& index) {
  if (target.tag == Tag::Object) {
    if (index.tag == Tag::Name) {
      deleteProperty(engine, target.object, index.atom);
    } else {
      deleteByKey(engine, target.object, index);
    }
  } else if (target.tag == Tag::Array) {
    // Only objects and arrays support element deletion; any other target is left unchanged.
    if (const auto at = arrayIndex(index)) removeElement(*target.array, *at);
  }
}

namespace {

// The parts of a dotted name; separators in a row count as one.
std::vector<std::string_view> pathParts(std::string_view path) {
  std::vector<std::string_view> parts;
  for (size_t at = 0; at < path.size();) {
    // Both '.' and ' ' separate, and empty pieces are skipped: "a..b c" gives a, b, c.
    const size_t end = std::min(path.find_first_of(". ", at), path.size());
    if (end > at) parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

std::optional<int64_t> decimalIndex(std::string_view part) {
  int64_t index = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), index);
  // The part is never empty here, because pathParts skips empty pieces. The '-' check also rejects
  // "-0", which from_chars would accept as 0.
  if (error != std::errc() || end != part.data() + part.size() || part.front() == '-') return std::nullopt;
  return index;
}

Value* memberSlot(Engine& engine, PropertyTable* table, std::string_view name) {
  const Atom atom = engine.intern(name);
  // A missing member is first stored as undefined so a slot exists; the second lookup follows
  // setProperty, which may have moved slots.
  if (findOwnSlot(table, atom) == nullptr) setProperty(engine, table, atom, Value::undefined());
  return &findOwnSlot(table, atom)->value;
}

Value* elementSlot(Engine& engine, ArrayRecord& array, std::string_view part) {
  const auto index = decimalIndex(part);
  if (!index) return nullptr;
  // A part that is not a plain decimal ends the walk with nullptr; otherwise the element is
  // created as undefined when absent.
  if (findElement(array, *index) == nullptr) setElement(engine, array, *index, Value::undefined());
  return findElement(array, *index);
}

}  // namespace

Value* resolvePath(Engine& engine, std::string_view path) {
  const std::vector<std::string_view> parts = pathParts(path);
  if (parts.empty()) return nullptr;
  // The first part always names a global.
  Value* slot = &engine.global(engine.intern(parts[0]));
  for (size_t i = 1; i < parts.size() && slot != nullptr; ++i) {
    // Interning may move the global table: go on from a copy of the container.
    const Value container = *slot;
    if (container.tag == Tag::Object) {
      slot = memberSlot(engine, container.object, parts[i]);
    } else if (container.tag == Tag::Array) {
      slot = elementSlot(engine, *container.array, parts[i]);
    } else {
      // Any other container kind ends the walk with nullptr. For "a.0.b", global a must be an
      // array, its element 0 is created if needed, and b is then looked up only if that element
      // holds an Object.
      slot = nullptr;
    }
  }
  return slot;
}

void releaseVariable(Engine& engine, Value& variable) {
  // A host instance is destroyed before the variable is reset; every other value is simply
  // overwritten with undefined.
  if (variable.tag == Tag::HostObject) destroyHostInstance(engine, variable.host);
  variable = Value::undefined();
}

}  // namespace plumet::script
