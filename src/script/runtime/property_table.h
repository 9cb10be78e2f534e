// Property tables: small arrays of atom-keyed slots scanned by atom id, with
// the prototype link kept in an ordinary "__proto__" slot and a name index
// built on first use for access by text and for enumeration.
#pragma once

#include <cstdint>
#include <optional>

#include "script/runtime/value.h"

namespace plumet::script {

class Engine;

// Atoms the engine interns first, in this order, at creation.
inline constexpr Atom kProtoAtom = 0;
inline constexpr Atom kPrototypeAtom = 1;
inline constexpr Atom kToSourceAtom = 2;
inline constexpr Atom kToStringAtom = 3;
inline constexpr Atom kValueOfAtom = 4;

inline constexpr int32_t kDeletedSlot = -1;

struct PropertySlot {
  int32_t atom;  // kDeletedSlot for a deleted slot
  uint32_t attributes;
  Value value;
};

struct NameIndex;

struct PropertyTable {
  NameIndex* index;  // absent until first needed
  uint32_t count;
  PropertySlot* slots;
};

PropertyTable* newObject(Engine& engine);
// A table whose only slot is "__proto__" = an Object of `prototype`.
PropertyTable* newObjectWithPrototype(Engine& engine, PropertyTable* prototype);

PropertySlot* findOwnSlot(PropertyTable* table, Atom atom);
// With the prototype walk; nullptr when no table on the chain has it.
Value* findProperty(PropertyTable* table, Atom atom);
void setProperty(Engine& engine, PropertyTable* table, Atom atom, const Value& value);
void deleteProperty(Engine& engine, PropertyTable* table, Atom atom);

Value getByKey(Engine& engine, PropertyTable* table, const Value& key);
void setByKey(Engine& engine, PropertyTable* table, const Value& key, const Value& value);
void deleteByKey(Engine& engine, PropertyTable* table, const Value& key);
// The i-th name in name-index order (bucket 0 to 127, each newest first).
std::optional<Value> nameAt(Engine& engine, PropertyTable* table, uint32_t i);

// The collector's view of a table: every block it owns.
void markTableBlocks(const PropertyTable* table);

}  // namespace plumet::script
