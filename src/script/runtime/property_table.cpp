/*
 * Stores an object's members as a flat array of slots, each an atom with a value, searched
 * linearly by atom. A slot named by the prototype atom that holds an Object links to the next
 * table findProperty searches. Deleted slots keep their place under a marker name and are reused
 * for the next new name. A hashed name index is built only when a String key or nameAt first needs
 * it; after that, every slot added or deleted updates it, and Integer keys address slots by
 * position instead of name.
 */
#include "script/runtime/property_table.h"

#include <algorithm>
#include <cstring>

#include "script/runtime/engine.h"
#include "script/runtime/engine_internals.h"
#include "script/runtime/strings.h"

namespace plumet::script {

namespace {

// A power of two, so bucketOf can mask instead of taking a remainder.
constexpr uint32_t kBuckets = 128;
// A cycle of "__proto__" links would make lookups endless; no real chain is
// anywhere near this long.
constexpr int kMaxPrototypeHops = 100000;

struct IndexEntry {
  uint32_t slot;
  int32_t next;  // -1 ends a chain
};

}  // namespace

// counts hold the live entries per bucket so nameAt can skip whole buckets; entries only grows, as
// unlinked entries are not reused.
struct NameIndex {
  int32_t heads[kBuckets];
  uint32_t counts[kBuckets];
  uint32_t entryCount;
  IndexEntry* entries;
};

namespace {

uint32_t bucketOf(std::string_view name) {
  return atomHash(name) & (kBuckets - 1);
}

void indexSlot(Engine& engine, PropertyTable* table, uint32_t slot) {
  NameIndex* index = table->index;
  // Example: with 3 entries room for 4 is needed, and a block too small is resized to hold 8.
  const size_t needed = (size_t{index->entryCount} + 1) * sizeof(IndexEntry);
  if (index->entries == nullptr || Heap::capacity(index->entries) < needed) {
    index->entries = static_cast<IndexEntry*>(internals(engine).heap.resize(index->entries, needed * 2));
  }
  // The bucket comes from the atom's text, the same hash findByText takes of a String key, so both
  // reach one chain.
  const uint32_t bucket = bucketOf(engine.atomText(static_cast<Atom>(table->slots[slot].atom)));
  index->entries[index->entryCount] = {slot, index->heads[bucket]};
  index->heads[bucket] = static_cast<int32_t>(index->entryCount++);
  ++index->counts[bucket];
}

void unindexSlot(Engine& engine, PropertyTable* table, uint32_t slot, Atom atom) {
  NameIndex* index = table->index;
  const uint32_t bucket = bucketOf(engine.atomText(atom));
  // A pointer to the link unlinks the head and inner entries alike; the unlinked entry stays in
  // the array unused.
  for (int32_t* link = &index->heads[bucket]; *link >= 0; link = &index->entries[*link].next) {
    if (index->entries[*link].slot == slot) {
      *link = index->entries[*link].next;
      --index->counts[bucket];
      return;
    }
  }
}

NameIndex* ensureIndex(Engine& engine, PropertyTable* table) {
  if (table->index != nullptr) return table->index;
  auto* index = static_cast<NameIndex*>(internals(engine).heap.allocate(sizeof(NameIndex)));
  // Zeroing clears counts, entryCount and entries; heads then need -1, since 0 is a valid entry.
  std::memset(index, 0, sizeof *index);
  for (int32_t& head : index->heads) head = -1;
  table->index = index;
  for (uint32_t slot = 0; slot < table->count; ++slot) {
    if (table->slots[slot].atom != kDeletedSlot) indexSlot(engine, table, slot);
  }
  return index;
}

// The own slot named by a String key, found through the name index.
PropertySlot* findByText(Engine& engine, PropertyTable* table, const StringRecord& key) {
  NameIndex* index = ensureIndex(engine, table);
  // Comparing atom text instead of interning the key means looking up an unseen name creates no
  // atom.
  const std::string name = ansiFromString(key);
  for (int32_t at = index->heads[bucketOf(name)]; at >= 0; at = index->entries[at].next) {
    PropertySlot& slot = table->slots[index->entries[at].slot];
    if (slot.atom != kDeletedSlot && engine.atomText(static_cast<Atom>(slot.atom)) == name) return &slot;
  }
  return nullptr;
}

// A second slot makes room for five at once. Blocks freed by one-slot arrays
// then match the next table's record, and no growth leaves behind a block
// that only a smaller request could use.
constexpr uint32_t kSlotsAfterFirst = 5;

void growSlots(Engine& engine, PropertyTable* table, uint32_t count) {
  // Example: the first slot gets room for 1, the second for 5, and nothing is reallocated until
  // the sixth asks for 6.
  if (table->slots != nullptr && Heap::capacity(table->slots) >= size_t{count} * sizeof(PropertySlot)) return;
  const uint32_t room = count == 1 ? 1 : std::max(count, kSlotsAfterFirst);
  table->slots =
      static_cast<PropertySlot*>(internals(engine).heap.resize(table->slots, size_t{room} * sizeof(PropertySlot)));
}

uint32_t appendSlot(Engine& engine, PropertyTable* table, Atom atom, const Value& value) {
  if (table->count == UINT32_MAX) engine.raiseRuntimeError("Out of memory");
  growSlots(engine, table, table->count + 1);
  const uint32_t slot = table->count++;
  table->slots[slot] = {static_cast<int32_t>(atom), 0, value};
  return slot;
}

}  // namespace

PropertyTable* newObject(Engine& engine) {
  auto* table = static_cast<PropertyTable*>(internals(engine).heap.allocate(sizeof(PropertyTable)));
  *table = {nullptr, 0, nullptr};
  return table;
}

PropertyTable* newObjectWithPrototype(Engine& engine, PropertyTable* prototype) {
  PropertyTable* table = newObject(engine);
  appendSlot(engine, table, kProtoAtom, Value::fromObject(prototype));
  return table;
}

PropertySlot* findOwnSlot(PropertyTable* table, Atom atom) {
  const auto key = static_cast<int32_t>(atom);
  for (uint32_t i = 0; i < table->count; ++i) {
    if (table->slots[i].atom == key) return &table->slots[i];
  }
  return nullptr;
}

Value* findProperty(PropertyTable* table, Atom atom) {
  const auto key = static_cast<int32_t>(atom);
  // Each table is scanned in full before moving on, taking as its link the last Object-valued
  // prototype slot seen.
  for (int hops = 0; table != nullptr && hops < kMaxPrototypeHops; ++hops) {
    PropertyTable* prototype = nullptr;
    for (uint32_t i = 0; i < table->count; ++i) {
      PropertySlot& slot = table->slots[i];
      if (slot.atom == key) return &slot.value;
      if (slot.atom == static_cast<int32_t>(kProtoAtom) && slot.value.tag == Tag::Object) prototype = slot.value.object;
    }
    table = prototype;
  }
  return nullptr;
}

// Writes only this table: a name that only a prototype has gets a new own slot that shadows it.
void setProperty(Engine& engine, PropertyTable* table, Atom atom, const Value& value) {
  const auto key = static_cast<int32_t>(atom);
  PropertySlot* reusable = nullptr;
  for (uint32_t i = 0; i < table->count; ++i) {
    PropertySlot& slot = table->slots[i];
    if (slot.atom == key) {
      slot.value = value;
      return;
    }
    // The last deleted slot seen is reused, so deletions do not make the array grow.
    if (slot.atom == kDeletedSlot) reusable = &slot;
  }
  uint32_t slot;
  if (reusable != nullptr) {
    *reusable = {key, 0, value};
    slot = static_cast<uint32_t>(reusable - table->slots);
  } else {
    slot = appendSlot(engine, table, atom, value);
  }
  // Without an index nothing is needed here; ensureIndex later indexes every live slot.
  if (table->index != nullptr) indexSlot(engine, table, slot);
}

namespace {

void deleteSlot(Engine& engine, PropertyTable* table, PropertySlot& slot) {
  if (slot.atom == kDeletedSlot) return;
  const auto atom = static_cast<Atom>(slot.atom);
  // The old atom is kept because unindexSlot needs it to find the bucket; clearing the value stops
  // the slot holding it.
  slot.atom = kDeletedSlot;
  slot.value = Value::undefined();
  if (table->index != nullptr) unindexSlot(engine, table, static_cast<uint32_t>(&slot - table->slots), atom);
}

}  // namespace

void deleteProperty(Engine& engine, PropertyTable* table, Atom atom) {
  if (PropertySlot* slot = findOwnSlot(table, atom)) deleteSlot(engine, table, *slot);
}

Value getByKey(Engine& engine, PropertyTable* table, const Value& key) {
  if (key.tag == Tag::Integer) {
    // A position reads any slot, deleted ones included, whose value is then Undefined.
    if (key.integer >= 0 && static_cast<uint64_t>(key.integer) < table->count) return table->slots[key.integer].value;
    return Value::undefined();
  }
  if (key.tag == Tag::String) {
    if (const PropertySlot* slot = findByText(engine, table, *key.string)) return slot->value;
  }
  return Value::undefined();
}

void setByKey(Engine& engine, PropertyTable* table, const Value& key, const Value& value) {
  if (key.tag == Tag::Integer) {
    // A write by position keeps the slot's name, whatever sits there.
    if (key.integer < 0 || key.integer >= INT32_MAX) return;
    const auto position = static_cast<uint32_t>(key.integer);
    if (position >= table->count) {
      growSlots(engine, table, position + 1);
      // Example: count 2 and position 4 add slots 2, 3 and 4, each named by kProtoAtom with a
      // default value.
      for (uint32_t i = table->count; i <= position; ++i) table->slots[i] = {static_cast<int32_t>(kProtoAtom), 0, {}};
      const uint32_t first = table->count;
      table->count = position + 1;
      if (table->index != nullptr) {
        for (uint32_t i = first; i <= position; ++i) indexSlot(engine, table, i);
      }
    }
    table->slots[position].value = value;
  } else if (key.tag == Tag::String) {
    if (PropertySlot* slot = findByText(engine, table, *key.string)) {
      slot->value = value;
    } else {
      // Only a miss interns the name; setProperty then reuses a deleted slot or appends.
      setProperty(engine, table, engine.intern(ansiFromString(*key.string)), value);
    }
  }
}

void deleteByKey(Engine& engine, PropertyTable* table, const Value& key) {
  if (key.tag == Tag::Integer) {
    if (key.integer >= 0 && static_cast<uint64_t>(key.integer) < table->count) {
      deleteSlot(engine, table, table->slots[key.integer]);
    }
  } else if (key.tag == Tag::String) {
    if (PropertySlot* slot = findByText(engine, table, *key.string)) deleteSlot(engine, table, *slot);
  }
}

std::optional<Value> nameAt(Engine& engine, PropertyTable* table, uint32_t i) {
  NameIndex* index = ensureIndex(engine, table);
  for (uint32_t bucket = 0; bucket < kBuckets; ++bucket) {
    // Example: counts 2, 0, 3 and i = 3: bucket 0 leaves i = 1, bucket 1 is skipped, and bucket 2
    // takes one step to its second-newest entry.
    if (i >= index->counts[bucket]) {
      i -= index->counts[bucket];
      continue;
    }
    int32_t at = index->heads[bucket];
    while (i-- > 0) at = index->entries[at].next;
    const PropertySlot& slot = table->slots[index->entries[at].slot];
    return stringFromAnsi(engine, engine.atomText(static_cast<Atom>(slot.atom)));
  }
  return std::nullopt;
}

// Marks only the table's own heap blocks, not the values in its slots.
void markTableBlocks(const PropertyTable* table) {
  Heap::mark(table);
  if (table->slots != nullptr) Heap::mark(table->slots);
  if (table->index != nullptr) {
    Heap::mark(table->index);
    if (table->index->entries != nullptr) Heap::mark(table->index->entries);
  }
}

}  // namespace plumet::script
