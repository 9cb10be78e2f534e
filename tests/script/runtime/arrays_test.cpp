/*
 * Exercises the array element store through its free functions on a fresh engine and array per
 * test, checking walk order, length and element count. ChainModel is a plain reference built from
 * 127 lists bucketed by the unsigned index modulo 127, with the newest write at the head. The
 * random test drives the store and the model with the same writes, removes and moves and requires
 * identical walks. Other tests pin down length rules, overflow on shifting, ranges, clearing,
 * replacing, and that a marked store keeps its blocks through a heap sweep.
 */
#include "script/runtime/arrays.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <list>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "script/runtime/engine.h"
#include "script/runtime/engine_internals.h"

namespace plumet::script {
namespace {

// The int64 extremes exercise bucket placement of negative indexes and overflow when indexes are
// shifted.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

using Walk = std::vector<std::pair<int64_t, int64_t>>;  // (index, integer value)

// The element table as 127 chains: a write drops the older entry of its
// index and goes to the head of its chain; a move takes the moving entries
// out in walk order and writes each at its new index (a move by 0 is no
// move at all).
class ChainModel {
 public:
  // Removing first keeps at most one entry per index, and push_front makes the rewritten index the
  // newest of its chain even if it already existed.
  void set(int64_t index, int64_t value) {
    remove(index);
    chains_[bucket(index)].push_front({index, value});
  }
  void remove(int64_t index) {
    chains_[bucket(index)].remove_if([&](const auto& entry) { return entry.first == index; });
  }
  // The moving entries are collected before any removal, so removals do not disturb the iteration
  // and re-writes happen in walk order, as the store is expected to do them.
  void move(int64_t first, int64_t amount) {
    if (amount == 0) return;  // nothing moves, so nothing is written anew
    Walk moving;
    for (const auto& entry : walk()) {
      if (entry.first >= first) moving.push_back(entry);
    }
    for (const auto& entry : moving) remove(entry.first);
    for (const auto& [index, value] : moving) {
      int64_t shifted = 0;
      // The builtin returns true on overflow; such an entry is dropped rather than wrapped, e.g.
      // kMax moved by +1 disappears.
      if (!__builtin_add_overflow(index, amount, &shifted)) set(shifted, value);
    }
  }
  // Chains are concatenated in bucket order, each from head (newest) to tail (oldest).
  Walk walk() const {
    Walk entries;
    for (const auto& chain : chains_) entries.insert(entries.end(), chain.begin(), chain.end());
    return entries;
  }

 private:
  // The cast makes a negative index bucket by its two's-complement value, so all indexes that
  // differ by a multiple of 127 share a chain.
  static size_t bucket(int64_t index) { return static_cast<uint64_t>(index) % 127; }
  std::array<std::list<std::pair<int64_t, int64_t>>, 127> chains_;
};

// Every test gets its own engine and array, and since all writes are integers, the helpers read
// values back through the integer field.
class ArrayStore : public ::testing::Test {
 protected:
  ArrayRecord& array() { return *arrayValue_.array; }
  void set(int64_t index, int64_t value) { setElement(engine_, array(), index, Value::fromInteger(value)); }
  // nullopt means findElement found no entry, which distinguishes an absent index from a stored 0.
  std::optional<int64_t> get(int64_t index) {
    const Value* element = findElement(array(), index);
    if (element == nullptr) return std::nullopt;
    return element->integer;
  }
  Walk walk() {
    Walk entries;
    forEachElement(array(), [&](int64_t index, const Value& value) { entries.emplace_back(index, value.integer); });
    return entries;
  }

  // The engine is declared before arrayValue_ because members initialise in declaration order and
  // newArray needs a constructed engine.
  Engine engine_{EngineOptions{}};
  Value arrayValue_ = newArray(engine_);
};

// Buckets: 0, 127 and 254 go to 0; 1 and 128 go to 1. The rewrite of 127 moves it ahead of 254 and
// 0 in bucket 0, which gives the expected walk.
TEST_F(ArrayStore, WalkGoesByIndexModulo127WithTheNewestWriteFirst) {
  set(0, 1);
  set(127, 2);
  set(1, 3);
  set(254, 4);
  set(128, 5);
  set(127, 6);  // replaces the older 127 and becomes the newest of bucket 0
  EXPECT_EQ(walk(), (Walk{{127, 6}, {254, 4}, {0, 1}, {128, 5}, {1, 3}}));
  EXPECT_EQ(elementCount(array()), 5u);
  // The length is one past the largest non-negative index: 254 + 1 = 255.
  EXPECT_EQ(array().length, 255);
}

// 2^7 leaves 1 modulo 127, so -1 (2^64 - 1) and INT64_MIN (2^63) fall into
// bucket 1, INT64_MAX into bucket 0 and 2^40 into bucket 32: the remainder
// is taken of the unsigned index.
TEST_F(ArrayStore, NegativeAndHugeIndexesAreElementsOfTheirUnsignedBucket) {
  set(5, 50);
  set(-1, 10);
  set(kMin, 20);
  set(int64_t{1} << 40, 30);
  // Here that is 2^40 + 1, since -1 and INT64_MIN do not count towards the length.
  EXPECT_EQ(array().length, (int64_t{1} << 40) + 1);
  set(kMax, 40);
  // kMax + 1 is not representable, so writing kMax leaves the length at kMax itself.
  EXPECT_EQ(array().length, kMax) << "the length stops at the largest index instead of wrapping";
  // kMax leads as the only entry of bucket 0. kMin precedes -1 in bucket 1 because it was written
  // later. Then come bucket 5 and bucket 32.
  EXPECT_EQ(walk(), (Walk{{kMax, 40}, {kMin, 20}, {-1, 10}, {5, 50}, {int64_t{1} << 40, 30}}));
  EXPECT_EQ(get(-1), 10);
  EXPECT_EQ(get(kMin), 20);
  EXPECT_EQ(get(kMax), 40);
  EXPECT_EQ(get(-2), std::nullopt);
  EXPECT_EQ(get(4), std::nullopt);
}

TEST_F(ArrayStore, NegativeIndexesLeaveTheLengthAlone) {
  set(-5, 1);
  set(kMin, 2);
  // Negative indexes are stored and counted as elements but never raise the length.
  EXPECT_EQ(array().length, 0);
  EXPECT_EQ(elementCount(array()), 2u);
}

TEST_F(ArrayStore, RandomWritesRemovesAndMovesWalkLikeTheChains) {
  // A fixed seed makes any divergence reproducible from the reported step.
  std::mt19937_64 random(20261213);
  ChainModel model;
  // Dense, sparse, negative and extreme indexes, with many collisions.
  const std::vector<int64_t> pool = [] {
    std::vector<int64_t> indexes;
    for (int64_t i = 0; i < 300; ++i) indexes.push_back(i);
    // These negatives differ by multiples of 127, so they pile into one chain; the 2^33-based run
    // below does the same in another.
    for (int64_t i = 1; i < 60; ++i) indexes.push_back(-i * 127);
    for (int64_t i = 0; i < 60; ++i) indexes.push_back((int64_t{1} << 33) + i * 127);
    indexes.insert(indexes.end(), {kMin, kMin + 1, kMax, kMax - 1, 1000000});
    return indexes;
  }();
  for (int step = 0; step < 20000; ++step) {
    const int64_t index = pool[random() % pool.size()];
    const auto choice = random() % 100;
    // Roughly 70% writes, 28% removes and 2% moves by an amount from -3 to 3, which includes 0, a
    // move the model treats as nothing.
    if (choice < 70) {
      set(index, step);
      model.set(index, step);
    } else if (choice < 98) {
      removeElement(array(), index);
      model.remove(index);
    } else {
      const int64_t amount = static_cast<int64_t>(random() % 7) - 3;
      moveElements(engine_, array(), index, amount);
      model.move(index, amount);
    }
    // A check every 500 steps keeps the cost bounded while still narrowing where the store and the
    // model first differ.
    if (step % 500 == 0) {
      ASSERT_EQ(walk(), model.walk()) << "after step " << step;
    }
  }
  const Walk expected = model.walk();
  ASSERT_EQ(walk(), expected);
  EXPECT_EQ(elementCount(array()), expected.size());
  // Beyond walk order, every surviving index must also be found directly with the model's value.
  for (const auto& [index, value] : expected) EXPECT_EQ(get(index), value);
}

TEST_F(ArrayStore, RemovedElementsAreHolesAndTheRestStayFindable) {
  // Multiplying by 1000003 spreads the positive indexes far apart, while the negatives are all
  // below zero.
  for (int64_t i = 1; i <= 2000; ++i) {
    set(i * 1000003, i);  // all in the hash part
    set(-i, -i);
  }
  // Even i are removed from both runs, leaving 1000 + 1000 = 2000 elements.
  for (int64_t i = 2; i <= 2000; i += 2) {
    removeElement(array(), i * 1000003);
    removeElement(array(), -i);
  }
  // Removing an index that was never written leaves the count unchanged.
  removeElement(array(), 7);  // never written: nothing happens
  EXPECT_EQ(elementCount(array()), 2000u);
  for (int64_t i = 1; i <= 2000; ++i) {
    EXPECT_EQ(get(i * 1000003), i % 2 ? std::optional(i) : std::nullopt) << i;
    EXPECT_EQ(get(-i), i % 2 ? std::optional(-i) : std::nullopt) << i;
  }
}

TEST_F(ArrayStore, ClearRemovesEverythingAndTheArrayCanBeFilledAgain) {
  for (int64_t i = 0; i < 100; ++i) set(i, i);
  set(-3, 3);
  set(kMax, 4);
  // Clearing drops negative and extreme indexes too and resets the length to 0.
  clearElements(array());
  EXPECT_EQ(array().length, 0);
  EXPECT_EQ(elementCount(array()), 0u);
  EXPECT_EQ(get(0), std::nullopt);
  EXPECT_EQ(get(kMax), std::nullopt);
  EXPECT_TRUE(walk().empty());
  set(2, 9);
  EXPECT_EQ(walk(), (Walk{{2, 9}}));
  // After refilling, the length is again one past the new largest index: 2 + 1 = 3.
  EXPECT_EQ(array().length, 3);
}

TEST_F(ArrayStore, GrowsFromEitherEndAndKeepsEveryElement) {
  constexpr int64_t kCount = 100000;
  // Writing the upper half downward first means the first writes land far above the lowest
  // indexes.
  for (int64_t i = kCount - 1; i >= kCount / 2; --i) set(i, i);  // from the top: starts sparse
  for (int64_t i = 0; i < kCount / 2; ++i) set(i, i);
  EXPECT_EQ(elementCount(array()), static_cast<size_t>(kCount));
  EXPECT_EQ(array().length, kCount);
  for (int64_t i = 0; i < kCount; ++i) ASSERT_EQ(get(i), i);
  // The last writes went upward from 0, so bucket 0 starts with its largest index below kCount / 2.
  constexpr int64_t kNewestOfBucket0 = (kCount / 2 - 1) / 127 * 127;
  const Walk entries = walk();
  ASSERT_EQ(entries.size(), static_cast<size_t>(kCount));
  EXPECT_EQ(entries.front(), std::make_pair(kNewestOfBucket0, kNewestOfBucket0));
}

TEST_F(ArrayStore, ShorterLengthRemovesTheElementsAtAndBeyondIt) {
  for (int64_t i = 0; i < 10; ++i) set(i, i);
  set(-1, -1);
  set(1 << 20, 7);
  // Indexes 2 through 9 and 1 << 20 go; -1 stays because only non-negative indexes are at or
  // beyond the length.
  setArrayLength(array(), 2);
  EXPECT_EQ(array().length, 2);
  // In bucket 1, -1 comes before 1 because it was written later.
  EXPECT_EQ(walk(), (Walk{{0, 0}, {-1, -1}, {1, 1}}));
  // Raising the length adds no elements.
  setArrayLength(array(), 50);
  EXPECT_EQ(array().length, 50);
  EXPECT_EQ(elementCount(array()), 3u);
  // A negative length is held at 0, which removes every non-negative index and keeps -1.
  setArrayLength(array(), -4);
  EXPECT_EQ(array().length, 0);
  EXPECT_EQ(walk(), (Walk{{-1, -1}}));
}

TEST_F(ArrayStore, RangesComeOutByIndex) {
  for (const int64_t index : {kMax, int64_t{5000}, int64_t{3}, int64_t{-7}, int64_t{1}, kMin, int64_t{130}})
    set(index, index);
  std::vector<int64_t> indexes;
  // The range takes -7 and excludes 5001, and the elements come out sorted by signed index rather
  // than in walk order; kMin and kMax fall outside it.
  for (const ArrayElement& element : elementsInRange(array(), -7, 5001)) indexes.push_back(element.index);
  EXPECT_EQ(indexes, (std::vector<int64_t>{-7, 1, 3, 130, 5000}));
  // An empty range, start equal to end, yields nothing.
  EXPECT_TRUE(elementsInRange(array(), 4, 4).empty());
}

TEST_F(ArrayStore, CopyShiftsIndexesAndLeavesOutThoseThatWouldOverflow) {
  set(0, 1);
  set(1, 2);
  set(kMax - 1, 3);
  const Value target = newArray(engine_);
  // Every index is shifted by 10; kMax - 1 + 10 overflows, so that element is left out of the
  // target.
  copyElements(engine_, *target.array, array(), 10);
  std::vector<std::pair<int64_t, int64_t>> copied;
  forEachElement(*target.array, [&](int64_t index, const Value& value) { copied.emplace_back(index, value.integer); });
  EXPECT_EQ(copied, (Walk{{10, 1}, {11, 2}}));
  // The target's length is 11 + 1 = 12, the dropped element adding nothing.
  EXPECT_EQ(target.array->length, 12);
}

TEST_F(ArrayStore, ReplacingGivesIndexesFromZeroInListOrder) {
  set(100, 1);
  set(-4, 2);
  const std::vector<Value> values = {Value::fromInteger(7), Value::fromInteger(8), Value::fromInteger(9)};
  replaceElements(engine_, array(), values);
  EXPECT_EQ(walk(), (Walk{{0, 7}, {1, 8}, {2, 9}}));
  // The old elements are gone, yet the length stays 101 from the earlier index 100.
  EXPECT_EQ(array().length, 101);
}

// What the collector marks must be everything: after a sweep that keeps
// only the marked blocks, new allocations must not reuse the store's.
TEST_F(ArrayStore, MarkedStoreSurvivesASweep) {
  for (int64_t i = 0; i < 5000; ++i) set(i, i);
  for (int64_t i = 1; i < 500; ++i) set(-i * 977, i);
  size_t visited = 0;
  // The array record itself is marked as well as its element blocks, so the sweep keeps both.
  Heap::mark(arrayValue_.array);
  markElementBlocks(array());
  // The visit count matching elementCount shows the positions walk reaches every stored element.
  visitElementPositions(array(), 0, elementPositions(array()), [&](const Value&) { ++visited; });
  EXPECT_EQ(visited, elementCount(array()));
  internals(engine_).heap.sweep();
  // Filling many new blocks with 0xAB would overwrite any store block the sweep had freed, so the
  // reads below would fail.
  for (int i = 0; i < 20000; ++i) std::memset(internals(engine_).heap.allocate(64), 0xAB, 64);
  for (int64_t i = 0; i < 5000; ++i) ASSERT_EQ(get(i), i);
  for (int64_t i = 1; i < 500; ++i) ASSERT_EQ(get(-i * 977), i);
}

}  // namespace
}  // namespace plumet::script
