#include "script/runtime/heap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace plumet::script {

namespace {

constexpr uint64_t kFinalizerBit = 2;
constexpr uint64_t kLateBit = 4;  // finalized after every other dead block
constexpr uint64_t kMarkBit = Heap::kMarkBit;
constexpr uint64_t kFlagBits = kMarkBit | kFinalizerBit | kLateBit;
// On the free block of a chunk whose pages were given back: nothing has
// taken it since. Taking a block rewrites its header, which drops the bit;
// once the dead are finalized, only live blocks carry the finalizer bit, so
// a wholly free chunk that shows it at its start shows this one.
constexpr uint64_t kGivenBackBit = kFinalizerBit;
constexpr size_t kHeaderBytes = sizeof(uint64_t);
// A free block keeps its list link in its first payload word.
constexpr size_t kSmallestBlock = kHeaderBytes + 8;
constexpr size_t kSweepPrefetchBytes = 1024;

uint64_t* headerOf(const void* block) {
  return const_cast<uint64_t*>(static_cast<const uint64_t*>(block) - 1);
}
size_t blockBytes(uint64_t header) {
  return static_cast<size_t>(header & ~kFlagBits);
}
uint64_t*& nextFree(uint64_t* header) {
  return *reinterpret_cast<uint64_t**>(header + 1);
}

// Classes go by payload, so that a request (a power of two) is the smallest
// size of its class: every block on its list fits and allocation never walks
// a list past blocks that are too small.
int sizeClass(size_t blockBytes) {
  const size_t payload = blockBytes - kHeaderBytes;
  if (payload < 8) return 0;
  const int halvings = std::bit_width(payload / 8) - 1;
  return halvings < 19 ? halvings : 19;
}

// Requests round up to a power of two, so that blocks freed by one kind of
// record fit the next record of the same kind.
size_t blockBytesFor(size_t request) {
  if (request > (SIZE_MAX >> 3)) return 0;
  const size_t payload = request < 8 ? 8 : std::bit_ceil(request);
  return payload + kHeaderBytes;
}

}  // namespace

Heap::~Heap() {
  for (const Chunk& chunk : chunks_) std::free(chunk.base);
}

void* Heap::allocate(size_t bytes) {
  if (sweeping_) throw std::logic_error("engine heap used by a finalizer");
  const size_t needed = blockBytesFor(bytes);
  if (needed == 0) exhausted_(owner_);
  void* block = take(needed);
  bytesSinceSweep_ += blockBytes(*headerOf(block));
  return block;
}

void* Heap::allocateWithFinalizer(size_t bytes, Finalizer finalizer, bool late) {
  void* block = allocate(bytes < sizeof(Finalizer) ? sizeof(Finalizer) : bytes);
  std::memset(block, 0, capacity(block));
  std::memcpy(block, &finalizer, sizeof finalizer);
  *headerOf(block) |= kFinalizerBit | (late ? kLateBit : 0);
  finalizable_.push_back(headerOf(block));
  return block;
}

void Heap::release(void* block) {
  // A finalizer releasing what the sweep is about to reclaim anyway.
  if (block == nullptr || sweeping_) return;
  uint64_t* header = headerOf(block);
  pushFree(header, blockBytes(*header));
}

void* Heap::resize(void* block, size_t bytes) {
  if (block == nullptr) return allocate(bytes);
  if (capacity(block) >= bytes && blockBytesFor(bytes) == blockBytes(*headerOf(block))) return block;
  void* grown = allocate(bytes);
  const size_t keep = capacity(block) < bytes ? capacity(block) : bytes;
  std::memcpy(grown, block, keep);
  release(block);
  return grown;
}

size_t Heap::capacity(const void* block) {
  return blockBytes(*headerOf(block)) - kHeaderBytes;
}

void* Heap::take(size_t needed) {
  if (void* block = takeFromLists(needed)) return block;
  addChunk(needed);
  return takeFromLists(needed);
}

// The first block large enough, from the request's class upward; a rest of
// more than the smallest block goes back on its own list.
void* Heap::takeFromLists(size_t needed) {
  for (int c = sizeClass(needed); c < kSizeClasses; ++c) {
    for (uint64_t** link = &freeLists_[c]; *link != nullptr; link = &nextFree(*link)) {
      uint64_t* header = *link;
      const size_t available = blockBytes(*header);
      if (available < needed) continue;
      *link = nextFree(header);
      size_t used = available;
      if (available - needed >= kSmallestBlock) {
        used = needed;
        pushFree(reinterpret_cast<uint64_t*>(reinterpret_cast<uint8_t*>(header) + needed), available - needed);
      }
      *header = static_cast<uint64_t>(used);
      return header + 1;
    }
  }
  return nullptr;
}

void Heap::addChunk(size_t needed) {
  const size_t bytes = needed > kChunkBytes ? needed : kChunkBytes;
  auto* base = static_cast<uint8_t*>(std::malloc(bytes));
  if (base == nullptr) exhausted_(owner_);
  chunks_.push_back({base, bytes});
  chunkBytes_ += bytes;
  pushFree(reinterpret_cast<uint64_t*>(base), bytes);
}

void Heap::pushFree(uint64_t* header, size_t bytes) {
  *header = static_cast<uint64_t>(bytes);
  const int c = sizeClass(bytes);
  nextFree(header) = freeLists_[c];
  freeLists_[c] = header;
}

void Heap::finalizeDead(bool late) {
  for (uint64_t* header : finalizable_) {
    if ((*header & kMarkBit) || !(*header & kFinalizerBit) || bool(*header & kLateBit) != late) continue;
    Finalizer finalizer;
    std::memcpy(&finalizer, header + 1, sizeof finalizer);
    *header &= ~(kFinalizerBit | kLateBit);
    if (finalizer != nullptr) finalizer(header + 1, owner_);
  }
}

void Heap::sweep() {
  for (auto& list : freeLists_) list = nullptr;
  // Finalizers first, for the whole heap, before any block is merged: a
  // host instance's destroy still reads its class record and class data,
  // which is why class records are finalized late.
  sweeping_ = true;
  finalizeDead(false);
  finalizeDead(true);
  std::erase_if(finalizable_, [](const uint64_t* header) { return !(*header & kFinalizerBit); });
  sweeping_ = false;
  std::vector<FreeChunk> whollyFree;
  liveBytes_ = 0;
  for (const Chunk& chunk : chunks_) {
    const bool untouched = (*reinterpret_cast<const uint64_t*>(chunk.base) & kGivenBackBit) != 0;
    if (sweepChunk(chunk)) whollyFree.push_back({&chunk, untouched});
  }
  giveBackPages(whollyFree);
  bytesSinceSweep_ = 0;
}

bool Heap::sweepChunk(const Chunk& chunk) {
  uint8_t* end = chunk.base + chunk.bytes;
  uint8_t* run = nullptr;
  for (uint8_t* at = chunk.base; at < end;) {
    // Each header's address comes from the one before, so the walk would
    // wait on memory at every block: fetch well ahead along the chunk.
    __builtin_prefetch(at + kSweepPrefetchBytes);
    auto* header = reinterpret_cast<uint64_t*>(at);
    const size_t bytes = blockBytes(*header);
    if (*header & kMarkBit) {
      liveBytes_ += bytes;
      if (run != nullptr) pushFree(reinterpret_cast<uint64_t*>(run), static_cast<size_t>(at - run));
      run = nullptr;
      *header &= ~kMarkBit;
    } else if (run == nullptr) {
      run = at;
    }
    at += bytes;
  }
  if (run != nullptr) pushFree(reinterpret_cast<uint64_t*>(run), static_cast<size_t>(end - run));
  return run == chunk.base;
}

// The free lists hand out the latest chunks first, so the reserve is kept
// from the end. A chunk keeps the page holding its free block's header and
// list link; the rest reads as zeros when next touched, which a free block
// does not mind. The reserve grows with what the sweep found alive: a
// program that replaces its data builds as much again, and would otherwise
// fault those pages back in a few collections later. A chunk nothing took since its pages went back is not
// given back again: each call costs a flush of the address translations on
// every core.
void Heap::giveBackPages(const std::vector<FreeChunk>& whollyFree) {
  static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  size_t reserve = liveBytes_ > kResidentReserve ? liveBytes_ : kResidentReserve;
  givenBackBytes_ = 0;
  for (auto free = whollyFree.rbegin(); free != whollyFree.rend(); ++free) {
    const Chunk& chunk = *free->chunk;
    if (chunk.bytes <= reserve) {
      reserve -= chunk.bytes;
      continue;
    }
    const auto base = reinterpret_cast<uintptr_t>(chunk.base);
    const uintptr_t first = (base + kSmallestBlock + page - 1) & ~(page - 1);
    const uintptr_t end = (base + chunk.bytes) & ~(page - 1);
    if (first >= end) continue;
    if (free->untouched || madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED) == 0) {
      givenBackBytes_ += end - first;
      *reinterpret_cast<uint64_t*>(chunk.base) |= kGivenBackBit;
    }
  }
}

}  // namespace plumet::script
