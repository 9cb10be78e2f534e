#include "script/runtime/heap.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace plumet::script {
namespace {

constexpr size_t kBlockBytes = 64;

struct GiveBackCase {
  const char* name;
  size_t bytes;  // allocated in blocks of kBlockBytes
  bool alive;    // every block marked before the sweep
  bool givesBack;
};

constexpr GiveBackCase kGiveBackCases[] = {
    {"all dead, beyond the reserve", 3 * Heap::kResidentReserve, false, true},
    {"all dead, within the reserve", Heap::kResidentReserve / 2, false, false},
    {"all alive", 3 * Heap::kResidentReserve, true, false},
};

std::vector<uint8_t*> fill(Heap& heap, size_t bytes, uint8_t pattern) {
  std::vector<uint8_t*> blocks;
  for (size_t done = 0; done < bytes; done += kBlockBytes) {
    blocks.push_back(static_cast<uint8_t*>(heap.allocate(kBlockBytes)));
    std::memset(blocks.back(), pattern, kBlockBytes);
  }
  return blocks;
}

bool holds(const std::vector<uint8_t*>& blocks, uint8_t pattern) {
  for (const uint8_t* block : blocks) {
    for (size_t i = 0; i < kBlockBytes; ++i) {
      if (block[i] != pattern) return false;
    }
  }
  return true;
}

class HeapGiveBack : public testing::TestWithParam<GiveBackCase> {};

// Pages of wholly free chunks go back to the system after a sweep, beyond a
// reserve; what stays alive keeps its memory, and the heap serves as before.
TEST_P(HeapGiveBack, SweepGivesBackWhollyFreeChunks) {
  const GiveBackCase& c = GetParam();
  Heap heap(nullptr, [](void*) { std::abort(); });
  const std::vector<uint8_t*> blocks = fill(heap, c.bytes, 0x5A);
  const size_t before = heap.heldBytes();
  ASSERT_GE(before, c.bytes);
  if (c.alive) {
    for (const uint8_t* block : blocks) Heap::mark(block);
  }
  heap.sweep();
  if (c.givesBack) {
    // Each chunk keeps the page that holds its free block's header.
    EXPECT_LT(heap.heldBytes(), Heap::kResidentReserve + before / 10);
  } else {
    EXPECT_EQ(heap.heldBytes(), before);
  }
  if (c.alive) {
    EXPECT_TRUE(holds(blocks, 0x5A));
  }
  EXPECT_TRUE(holds(fill(heap, c.bytes, 0xC3), 0xC3));
}

// A chunk left alone since its pages went back stays given back; one used
// again goes back again at the next sweep that finds it free.
TEST(HeapGiveBack, LaterSweepsKeepTheAccount) {
  Heap heap(nullptr, [](void*) { std::abort(); });
  const size_t bytes = 3 * Heap::kResidentReserve;
  fill(heap, bytes, 0x5A);
  const size_t full = heap.heldBytes();
  heap.sweep();
  const size_t givenBack = heap.heldBytes();
  ASSERT_LT(givenBack, full);
  heap.sweep();
  EXPECT_EQ(heap.heldBytes(), givenBack);
  const std::vector<uint8_t*> blocks = fill(heap, bytes, 0xC3);
  EXPECT_TRUE(holds(blocks, 0xC3));
  heap.sweep();
  EXPECT_EQ(heap.heldBytes(), givenBack);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeapGiveBack, testing::ValuesIn(kGiveBackCases),
                         [](const testing::TestParamInfo<GiveBackCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace plumet::script
