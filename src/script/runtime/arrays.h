// Array records: a length and a sparse element store. Whole-array walks
// (sort, the XML bridge, data files) see the elements in a fixed order:
// by index modulo 127 ascending, and within that the most recently written
// first. The store keeps a write sequence per element to give that order
// while indexing stays direct.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "script/runtime/value.h"

namespace plumet::script {

class Engine;
struct ElementStore;

struct ArrayRecord {
  int64_t length;
  ElementStore* elements;     // absent until the first element
  PropertyTable* properties;  // named members; absent until first needed
};

// One element as a walk hands it out: a copy, so that the visitor's work
// cannot leave it pointing into a store that has since grown.
struct ArrayElement {
  int64_t index;
  Value value;
};

// Lengths stay within [0, kMaxArrayLength]: an element at INT64_MAX leaves
// the length there rather than wrapping it negative.
inline constexpr int64_t kMaxArrayLength = INT64_MAX;

Value newArray(Engine& engine);

// nullptr when the index holds no element. The pointer is valid until the
// array next changes.
Value* findElement(const ArrayRecord& array, int64_t index);
// Replaces any older element of that index; raises the length past it
// (indexes compare signed: a negative index never changes the length).
void setElement(Engine& engine, ArrayRecord& array, int64_t index, const Value& value);
void removeElement(ArrayRecord& array, int64_t index);
// Removes every element and sets the length to 0.
void clearElements(ArrayRecord& array);
// A smaller length removes every element at or beyond it; a negative one is
// taken as 0.
void setArrayLength(ArrayRecord& array, int64_t length);
size_t elementCount(const ArrayRecord& array);

// Every element in walk order. The visitor must not change the array.
void forEachElement(const ArrayRecord& array, const std::function<void(int64_t index, const Value& value)>& visit);
std::vector<ArrayElement> elementsInWalkOrder(const ArrayRecord& array);
// The elements with first <= index < end, by ascending index.
std::vector<ArrayElement> elementsInRange(const ArrayRecord& array, int64_t first, int64_t end);

// Copies every element of `from`, in walk order, to index + offset of `to`
// (raising its length); one whose shifted index leaves the 64-bit range is
// left out.
void copyElements(Engine& engine, ArrayRecord& to, const ArrayRecord& from, int64_t offset);
// Moves every element at or above `first` by `amount`, as one rehash: the
// moved elements count as written anew, in their former walk order. One
// whose index would leave the 64-bit range is dropped. The length is the
// caller's to set.
void moveElements(Engine& engine, ArrayRecord& array, int64_t first, int64_t amount);
// Replaces all elements by `values` at indexes 0, 1, ... in order, raising
// the length if it is smaller than their count.
void replaceElements(Engine& engine, ArrayRecord& array, std::span<const Value> values);

// The collector's view: the store's blocks, then the Values by storage
// position in steps, so that a large array's elements never crowd the
// collector's work list. Positions run from 0 to elementPositions.
void markElementBlocks(const ArrayRecord& array);
uint64_t elementPositions(const ArrayRecord& array);
void visitElementPositions(const ArrayRecord& array, uint64_t first, uint64_t end,
                           const std::function<void(const Value&)>& visit);

}  // namespace plumet::script
