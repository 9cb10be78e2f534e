// The element store: a dense part for indexes 0 .. denseCapacity-1 and an
// open-addressing hash part for every other index. Each element carries the
// sequence number of its last write; a walk sorts by (index mod 127, newest
// first), which is the order a table of 127 chains with head insertion and
// in-place replacement would give, without making every read walk a chain.
#include "script/runtime/arrays.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "script/runtime/engine.h"
#include "script/runtime/engine_internals.h"
#include "script/runtime/heap.h"

namespace plumet::script {

struct ElementStore {
  struct DenseSlot {
    uint64_t sequence;  // kNoElement for a hole
    Value value;
  };
  struct SparseSlot {
    int64_t index;
    uint64_t sequence;  // kNoElement for a free slot
    Value value;
  };

  Heap* heap;
  DenseSlot* dense;
  SparseSlot* sparse;
  uint64_t denseCapacity;
  uint64_t sparseCapacity;  // a power of two, or 0
  uint64_t sparseCount;
  uint64_t count;
  uint64_t nextSequence;
};

namespace {

using DenseSlot = ElementStore::DenseSlot;
using SparseSlot = ElementStore::SparseSlot;

constexpr uint64_t kNoElement = 0;
constexpr uint64_t kWalkBuckets = 127;
constexpr uint64_t kSmallestDense = 8;
constexpr uint64_t kSmallestSparse = 8;
// Indexes from here on always go to the hash part, so a single large index
// can never ask for a dense block of its size.
constexpr uint64_t kDenseIndexLimit = uint64_t{1} << 40;

uint64_t bucketOf(int64_t index) {
  return static_cast<uint64_t>(index) % kWalkBuckets;
}

// Fibonacci hashing spreads runs of neighbouring indexes over the table.
uint64_t homeSlot(const ElementStore& store, int64_t index) {
  const int shift = 64 - std::countr_zero(store.sparseCapacity);
  return (static_cast<uint64_t>(index) * 0x9E3779B97F4A7C15ull) >> shift;
}

template <typename Slot>
Slot* allocateSlots(Heap& heap, uint64_t wanted, uint64_t& capacity) {
  void* block = heap.allocate(wanted * sizeof(Slot));
  capacity = Heap::capacity(block) / sizeof(Slot);
  std::memset(block, 0, capacity * sizeof(Slot));  // sequence 0 and Undefined everywhere
  return static_cast<Slot*>(block);
}

SparseSlot* findSparse(const ElementStore& store, int64_t index) {
  if (store.sparseCapacity == 0) return nullptr;
  const uint64_t mask = store.sparseCapacity - 1;
  for (uint64_t at = homeSlot(store, index);; at = (at + 1) & mask) {
    SparseSlot& slot = store.sparse[at];
    if (slot.sequence == kNoElement) return nullptr;
    if (slot.index == index) return &slot;
  }
}

// The slot must be known to be absent and the table to have room.
void placeSparse(ElementStore& store, const SparseSlot& entry) {
  const uint64_t mask = store.sparseCapacity - 1;
  uint64_t at = homeSlot(store, entry.index);
  while (store.sparse[at].sequence != kNoElement) at = (at + 1) & mask;
  store.sparse[at] = entry;
  ++store.sparseCount;
}

// Backward-shift deletion keeps every probe run unbroken without tombstones.
void eraseSparse(ElementStore& store, SparseSlot* slot) {
  const uint64_t mask = store.sparseCapacity - 1;
  auto hole = static_cast<uint64_t>(slot - store.sparse);
  for (uint64_t at = (hole + 1) & mask; store.sparse[at].sequence != kNoElement; at = (at + 1) & mask) {
    const uint64_t home = homeSlot(store, store.sparse[at].index);
    // The entry may fill the hole unless its home lies cyclically in (hole, at].
    const bool stays = hole <= at ? (home > hole && home <= at) : (home > hole || home <= at);
    if (stays) continue;
    store.sparse[hole] = store.sparse[at];
    hole = at;
  }
  store.sparse[hole] = SparseSlot{0, kNoElement, Value::undefined()};
  --store.sparseCount;
}

// Moves the hash part into `fresh` (capacity slots, all free), handing every
// entry that the dense part now covers over to it. Callers allocate before
// they change anything, so running out of memory leaves the store intact.
void adoptSparse(ElementStore& store, SparseSlot* fresh, uint64_t capacity) {
  SparseSlot* const old = store.sparse;
  const uint64_t oldCapacity = store.sparseCapacity;
  store.sparse = fresh;
  store.sparseCapacity = capacity;
  store.sparseCount = 0;
  for (uint64_t i = 0; i < oldCapacity; ++i) {
    const SparseSlot& entry = old[i];
    if (entry.sequence == kNoElement) continue;
    const auto index = static_cast<uint64_t>(entry.index);
    if (index < store.denseCapacity) {
      store.dense[index] = DenseSlot{entry.sequence, entry.value};
    } else {
      placeSparse(store, entry);
    }
  }
  store.heap->release(old);
}

void reserveSparse(ElementStore& store) {
  if ((store.sparseCount + 1) * 4 <= store.sparseCapacity * 3) return;
  uint64_t capacity = 0;
  auto* fresh = allocateSlots<SparseSlot>(*store.heap, std::max(kSmallestSparse, store.sparseCapacity * 2), capacity);
  adoptSparse(store, fresh, capacity);
}

// The dense part grows to cover a non-negative index when at least a
// quarter of the grown part would be in use.
bool growDenseFor(ElementStore& store, int64_t index) {
  const auto wanted = static_cast<uint64_t>(index);
  if (index < 0 || wanted >= kDenseIndexLimit) return false;
  const uint64_t slots = std::max(kSmallestDense, std::bit_ceil(wanted + 1));
  if ((store.count + 1) * 4 < slots) return false;
  uint64_t denseCapacity = 0;
  auto* grown = allocateSlots<DenseSlot>(*store.heap, slots, denseCapacity);
  uint64_t sparseCapacity = 0;
  SparseSlot* fresh =
      store.sparseCount > 0 ? allocateSlots<SparseSlot>(*store.heap, store.sparseCapacity, sparseCapacity) : nullptr;
  if (store.denseCapacity > 0) {
    std::memcpy(static_cast<void*>(grown), store.dense, store.denseCapacity * sizeof(DenseSlot));
  }
  store.heap->release(store.dense);
  store.dense = grown;
  store.denseCapacity = denseCapacity;
  if (fresh != nullptr) adoptSparse(store, fresh, sparseCapacity);
  return true;
}

ElementStore& storeOf(Engine& engine, ArrayRecord& array) {
  if (array.elements == nullptr) {
    auto* store = static_cast<ElementStore*>(internals(engine).heap.allocate(sizeof(ElementStore)));
    *store = ElementStore{&internals(engine).heap, nullptr, nullptr, 0, 0, 0, 0, kNoElement + 1};
    array.elements = store;
  }
  return *array.elements;
}

// Stores without touching the length; the write becomes the newest.
void putElement(ElementStore& store, int64_t index, const Value& value) {
  const auto at = static_cast<uint64_t>(index);
  if (at < store.denseCapacity || growDenseFor(store, index)) {
    DenseSlot& slot = store.dense[at];
    if (slot.sequence == kNoElement) ++store.count;
    slot = DenseSlot{store.nextSequence++, value};
    return;
  }
  if (SparseSlot* slot = findSparse(store, index)) {
    slot->sequence = store.nextSequence++;
    slot->value = value;
    return;
  }
  reserveSparse(store);
  placeSparse(store, SparseSlot{index, store.nextSequence++, value});
  ++store.count;
}

void raiseLength(ArrayRecord& array, int64_t index) {
  if (index >= array.length) array.length = index == kMaxArrayLength ? kMaxArrayLength : index + 1;
}

void releaseStore(ArrayRecord& array) {
  ElementStore* store = array.elements;
  if (store == nullptr) return;
  store->heap->release(store->dense);
  store->heap->release(store->sparse);
  store->heap->release(store);
  array.elements = nullptr;
}

// Visits every element in storage order (not walk order).
template <typename Visit>
void eachStored(const ElementStore& store, Visit&& visit) {
  for (uint64_t i = 0; i < store.denseCapacity; ++i) {
    if (store.dense[i].sequence != kNoElement)
      visit(static_cast<int64_t>(i), store.dense[i].sequence, store.dense[i].value);
  }
  for (uint64_t i = 0; i < store.sparseCapacity; ++i) {
    const SparseSlot& slot = store.sparse[i];
    if (slot.sequence != kNoElement) visit(slot.index, slot.sequence, slot.value);
  }
}

bool shiftedIndex(int64_t index, int64_t amount, int64_t& shifted) {
  return !__builtin_add_overflow(index, amount, &shifted);
}

}  // namespace

Value newArray(Engine& engine) {
  auto* array = static_cast<ArrayRecord*>(internals(engine).heap.allocate(sizeof(ArrayRecord)));
  *array = ArrayRecord{0, nullptr, nullptr};
  return Value::fromArray(array);
}

Value* findElement(const ArrayRecord& array, int64_t index) {
  const ElementStore* store = array.elements;
  if (store == nullptr) return nullptr;
  const auto at = static_cast<uint64_t>(index);
  if (at < store->denseCapacity) {
    DenseSlot& slot = store->dense[at];
    return slot.sequence != kNoElement ? &slot.value : nullptr;
  }
  SparseSlot* slot = findSparse(*store, index);
  return slot != nullptr ? &slot->value : nullptr;
}

void setElement(Engine& engine, ArrayRecord& array, int64_t index, const Value& value) {
  // The value may live in this very store, which the write can move.
  const Value stored = value;
  putElement(storeOf(engine, array), index, stored);
  raiseLength(array, index);
}

void removeElement(ArrayRecord& array, int64_t index) {
  ElementStore* store = array.elements;
  if (store == nullptr) return;
  const auto at = static_cast<uint64_t>(index);
  if (at < store->denseCapacity) {
    DenseSlot& slot = store->dense[at];
    if (slot.sequence == kNoElement) return;
    slot = DenseSlot{kNoElement, Value::undefined()};
    --store->count;
    return;
  }
  if (SparseSlot* slot = findSparse(*store, index)) {
    eraseSparse(*store, slot);
    --store->count;
  }
}

void clearElements(ArrayRecord& array) {
  releaseStore(array);
  array.length = 0;
}

void setArrayLength(ArrayRecord& array, int64_t length) {
  length = std::max<int64_t>(length, 0);
  if (length < array.length && array.elements != nullptr) {
    for (const ArrayElement& element : elementsInRange(array, length, kMaxArrayLength))
      removeElement(array, element.index);
    removeElement(array, kMaxArrayLength);  // the range above ends short of it
    if (array.elements->count == 0) releaseStore(array);
  }
  array.length = length;
}

size_t elementCount(const ArrayRecord& array) {
  return array.elements != nullptr ? array.elements->count : 0;
}

std::vector<ArrayElement> elementsInWalkOrder(const ArrayRecord& array) {
  struct Keyed {
    uint64_t bucket;
    uint64_t sequence;
    ArrayElement element;
  };
  std::vector<Keyed> keyed;
  if (array.elements == nullptr) return {};
  keyed.reserve(array.elements->count);
  eachStored(*array.elements, [&](int64_t index, uint64_t sequence, const Value& value) {
    keyed.push_back({bucketOf(index), sequence, {index, value}});
  });
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return a.bucket != b.bucket ? a.bucket < b.bucket : a.sequence > b.sequence;
  });
  std::vector<ArrayElement> elements;
  elements.reserve(keyed.size());
  for (const Keyed& k : keyed) elements.push_back(k.element);
  return elements;
}

void forEachElement(const ArrayRecord& array, const std::function<void(int64_t index, const Value& value)>& visit) {
  for (const ArrayElement& element : elementsInWalkOrder(array)) visit(element.index, element.value);
}

std::vector<ArrayElement> elementsInRange(const ArrayRecord& array, int64_t first, int64_t end) {
  std::vector<ArrayElement> elements;
  const ElementStore* store = array.elements;
  if (store == nullptr || first >= end) return elements;
  // Dense indexes come out ascending already; only the hash part needs sorting.
  const uint64_t denseFirst = static_cast<uint64_t>(std::max<int64_t>(first, 0));
  const uint64_t denseEnd = end <= 0 ? 0 : std::min(store->denseCapacity, static_cast<uint64_t>(end));
  for (uint64_t i = denseFirst; i < denseEnd; ++i) {
    if (store->dense[i].sequence != kNoElement) elements.push_back({static_cast<int64_t>(i), store->dense[i].value});
  }
  const size_t denseTaken = elements.size();
  for (uint64_t i = 0; i < store->sparseCapacity; ++i) {
    const SparseSlot& slot = store->sparse[i];
    if (slot.sequence != kNoElement && slot.index >= first && slot.index < end)
      elements.push_back({slot.index, slot.value});
  }
  const auto byIndex = [](const ArrayElement& a, const ArrayElement& b) { return a.index < b.index; };
  std::sort(elements.begin() + static_cast<ptrdiff_t>(denseTaken), elements.end(), byIndex);
  std::inplace_merge(elements.begin(), elements.begin() + static_cast<ptrdiff_t>(denseTaken), elements.end(), byIndex);
  return elements;
}

void copyElements(Engine& engine, ArrayRecord& to, const ArrayRecord& from, int64_t offset) {
  for (const ArrayElement& element : elementsInWalkOrder(from)) {
    int64_t index = 0;
    if (shiftedIndex(element.index, offset, index)) setElement(engine, to, index, element.value);
  }
}

void moveElements(Engine& engine, ArrayRecord& array, int64_t first, int64_t amount) {
  if (amount == 0 || array.elements == nullptr) return;
  std::vector<ArrayElement> moving = elementsInWalkOrder(array);
  std::erase_if(moving, [&](const ArrayElement& element) { return element.index < first; });
  for (const ArrayElement& element : moving) removeElement(array, element.index);
  ElementStore& store = storeOf(engine, array);
  for (const ArrayElement& element : moving) {
    int64_t index = 0;
    if (shiftedIndex(element.index, amount, index)) putElement(store, index, element.value);
  }
}

void replaceElements(Engine& engine, ArrayRecord& array, std::span<const Value> values) {
  releaseStore(array);
  for (size_t i = 0; i < values.size(); ++i) setElement(engine, array, static_cast<int64_t>(i), values[i]);
}

void markElementBlocks(const ArrayRecord& array) {
  const ElementStore* store = array.elements;
  if (store == nullptr) return;
  Heap::mark(store);
  if (store->dense != nullptr) Heap::mark(store->dense);
  if (store->sparse != nullptr) Heap::mark(store->sparse);
}

uint64_t elementPositions(const ArrayRecord& array) {
  const ElementStore* store = array.elements;
  return store != nullptr ? store->denseCapacity + store->sparseCapacity : 0;
}

void visitElementPositions(const ArrayRecord& array, uint64_t first, uint64_t end,
                           const std::function<void(const Value&)>& visit) {
  const ElementStore& store = *array.elements;
  for (uint64_t i = first; i < end && i < store.denseCapacity; ++i) {
    if (store.dense[i].sequence != kNoElement) visit(store.dense[i].value);
  }
  for (uint64_t i = std::max(first, store.denseCapacity); i < end; ++i) {
    const SparseSlot& slot = store.sparse[i - store.denseCapacity];
    if (slot.sequence != kNoElement) visit(slot.value);
  }
}

}  // namespace plumet::script
