// The engine heap: every string, array, object, function and host record of
// one engine lives here. Blocks carry a one-word header (size, mark bit,
// finalizer bit); free blocks sit on size-class lists; the collector marks
// blocks and the sweep merges every unmarked run into one free block. A sweep
// gives the pages of wholly free chunks back to the system, beyond a reserve,
// but keeps the chunks and their free blocks where they are: allocation, and
// with it the byte count that times collections, goes exactly as before.
// A header is the block's size in bytes (a multiple of 8) with flag bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plumet::script {

class Heap {
 public:
  // Called with the block when it is reclaimed; the block's first word.
  using Finalizer = void (*)(void* block, void* owner);
  // Called when the C heap cannot supply a chunk; must not return.
  using ExhaustedHandler = void (*)(void* owner);

  static constexpr size_t kChunkBytes = 102400;
  static constexpr size_t kCollectionThreshold = 2 * 1024 * 1024;
  static constexpr uint64_t kMarkBit = 1;  // of a block's header
  // Wholly free chunks a sweep keeps resident, at least: several sweeps'
  // worth, so a program that frees and allocates steadily (long strings
  // built again and again) does not fault its pages back in at every cycle.
  // A sweep that finds more alive keeps as much free.
  static constexpr size_t kResidentReserve = 4 * kCollectionThreshold;

  Heap(void* owner, ExhaustedHandler exhausted) : owner_(owner), exhausted_(exhausted) {}
  ~Heap();
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  void* allocate(size_t bytes);
  // Zeroed, with the finalizer in its first word. Late finalizers run after
  // every other finalizer of the same sweep. Such a block is reclaimed only
  // by a sweep, never by release.
  void* allocateWithFinalizer(size_t bytes, Finalizer finalizer, bool late = false);
  void release(void* block);
  // A new block with the smaller of the two contents; the old one is released.
  void* resize(void* block, size_t bytes);
  // Usable bytes of a block (at least what was asked for).
  static size_t capacity(const void* block);

  // True when the block was not marked before. Inline: the collector calls
  // it for every live block.
  static bool mark(const void* block) {
    uint64_t* header = const_cast<uint64_t*>(static_cast<const uint64_t*>(block) - 1);
    if (*header & kMarkBit) return false;
    *header |= kMarkBit;
    return true;
  }

  bool collectionDue() const { return bytesSinceSweep_ >= threshold_; }
  // Stress mode: every collection point collects.
  void setThreshold(size_t bytes) { threshold_ = bytes; }
  // Finalizes and frees every unmarked block, unmarks the rest.
  void sweep();
  // Bytes of the chunks held, less the pages the last sweep gave back (a
  // later allocation in such a chunk takes pages back on first touch).
  size_t heldBytes() const { return chunkBytes_ - givenBackBytes_; }

 private:
  static constexpr int kSizeClasses = 20;
  struct Chunk {
    uint8_t* base;
    size_t bytes;
  };
  struct FreeChunk {
    const Chunk* chunk;
    bool untouched;  // its pages went back at an earlier sweep and nothing took its block since
  };

  void* take(size_t blockBytes);
  void* takeFromLists(size_t blockBytes);
  void addChunk(size_t blockBytes);
  void pushFree(uint64_t* header, size_t blockBytes);
  void finalizeDead(bool late);
  // Merges each chunk's unmarked runs; true when the whole chunk is free.
  bool sweepChunk(const Chunk& chunk);
  void giveBackPages(const std::vector<FreeChunk>& whollyFree);

  void* owner_;
  ExhaustedHandler exhausted_;
  std::vector<Chunk> chunks_;
  // Every block with a finalizer still to run: a sweep visits these rather
  // than the whole heap to find the dead ones.
  std::vector<uint64_t*> finalizable_;
  uint64_t* freeLists_[kSizeClasses] = {};
  size_t bytesSinceSweep_ = 0;
  size_t chunkBytes_ = 0;
  size_t givenBackBytes_ = 0;
  size_t liveBytes_ = 0;  // in marked blocks at the last sweep
  size_t threshold_ = kCollectionThreshold;
  bool sweeping_ = false;
};

}  // namespace plumet::script
