// The number of each node a pass has met, kept in a table laid out like the memory the nodes
// live in. The passes that must tell which earlier node they meet again (the structural hash,
// the clone, the picture, the JSON writer's numbering) number the nodes as they first meet them
// and look every node up once.
//
// Nodes lie packed in the slabs of one arena, and a pass meets them in an order close to the one
// they were made in, children before parents. So the addresses are cut into blocks, and each block
// a pass reaches gets a chunk of one number per cell (no two nodes start in one cell: each user
// static_asserts its objects against kCellBytes): a lookup is the block's chunk (one of the recent
// blocks', or found in a directory of blocks) and one index into it. Unlike an address hash table
// this never moves its numbers as it grows, and it goes through its chunks in the order the pass
// goes through the arena, where a hashed table spreads its slots over all of its memory and misses
// the cache on nearly every node of a large tree. It costs 4 bytes per cell of each block it
// reaches, where a hash table costs a fixed amount per key: right for passes over whole trees,
// which fill their blocks; the other address tables (PointerMap, SmallPtrSet) are kept for the
// passes that meet a few scattered addresses, keep other values or erase.
#ifndef VORN_SUPPORT_ADDRESSNUMBERS_H
#define VORN_SUPPORT_ADDRESSNUMBERS_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/Compiler.h"
#include "support/MemAlloc.h"
#include "support/SmallVector.h"

namespace vorn {
namespace detail {

/// A 32-bit number for each object address a pass meets, 0 until the pass gives it one. Keys are
/// non-null, start objects at least kCellBytes long that do not overlap, and lie mostly close
/// together; the table never reads through them. Blocks of 2^LogBlockBytes bytes of addresses
/// get a chunk of numbers each, one per 2^LogCellBytes bytes: by default 4 KiB blocks of 32-byte
/// cells, which costs an eighth of the bytes the keys span and is the form every pass over nodes
/// uses. Memory runs out only by stopping the process (safe_malloc); nothing throws.
template <unsigned LogCellBytes = 5, unsigned LogBlockBytes = 12>
class AddressNumbers {
  static_assert(LogCellBytes >= 3 && LogCellBytes < LogBlockBytes, "cells fit in blocks");

 public:
  /// The bytes each number stands for: the users' objects must be at least this long.
  static constexpr size_t kCellBytes = size_t(1) << LogCellBytes;
  /// The bytes of addresses one chunk of numbers covers.
  static constexpr size_t kBlockBytes = size_t(1) << LogBlockBytes;

  /// An empty table; a pass over a small tree allocates nothing.
  AddressNumbers() {
    for (RecentBlock &recent : recentBlocks) recent = {kNoBlock, nullptr};
  }
  /// Releases the chunks.
  ~AddressNumbers() {
    for (void *slab : slabs) std::free(slab);
    if (directory != inlineDirectory) std::free(directory);
  }
  AddressNumbers(const AddressNumbers &) = delete;
  AddressNumbers &operator=(const AddressNumbers &) = delete;

  /// The cell of `key`: its number, or 0 while it has none. A cell never moves, so the reference
  /// stays good while other keys are numbered, for the table's lifetime.
  VORN_ALWAYS_INLINE uint32_t &cell(const void *key) {
    assert(key && "a null key");
    uintptr_t bits = reinterpret_cast<uintptr_t>(key);
    uintptr_t block = bits >> LogBlockBytes;
    const RecentBlock &recent = recentBlocks[block & (kRecentBlocks - 1)];
    uint32_t *chunk = VORN_LIKELY(recent.block == block) ? recent.chunk : chunkOf(block);
    return chunk[(bits >> LogCellBytes) & (kCellsPerBlock - 1)];
  }

  /// The blocks that have a chunk: what the table costs, kBlockBytes / kCellBytes numbers each.
  size_t getNumBlocks() const { return numBlocks; }

 private:
  static constexpr size_t kCellsPerBlock = size_t(1) << (LogBlockBytes - LogCellBytes);
  static constexpr size_t kChunkBytes = kCellsPerBlock * sizeof(uint32_t);
  static constexpr unsigned kRecentBlocks = 32;
  static constexpr unsigned kInlineChunks = 2, kFirstSlabChunks = 4, kLargestSlabChunks = 256;
  static constexpr size_t kInlineDirectory = 32;
  // Block numbers of real addresses are below 2^53: this one matches none.
  static constexpr uintptr_t kNoBlock = ~uintptr_t(0);

  struct RecentBlock {
    uintptr_t block;
    uint32_t *chunk;
  };
  // A slot of the directory; an empty one has no chunk.
  struct Entry {
    uintptr_t block;
    uint32_t *chunk;
  };

  VORN_NOINLINE uint32_t *chunkOf(uintptr_t block) {
    Entry *entry = probe(block);
    if (!entry->chunk) {
      // At most half full: probes stay short even for blocks that fall into runs.
      if (2 * (numBlocks + 1) > directoryMask + 1) {
        growDirectory();
        entry = probe(block);
      }
      *entry = {block, newChunk()};
      ++numBlocks;
    }
    recentBlocks[block & (kRecentBlocks - 1)] = {block, entry->chunk};
    return entry->chunk;
  }

  Entry *probe(uintptr_t block) const {
    size_t slot = size_t((uint64_t(block) * 0x9E3779B97F4A7C15ull) >> 32) & directoryMask;
    for (;; slot = (slot + 1) & directoryMask) {
      Entry *entry = &directory[slot];
      if (!entry->chunk || entry->block == block) return entry;
    }
  }

  void growDirectory() {
    Entry *old = directory;
    size_t oldSize = directoryMask + 1, size = oldSize * 4;
    directory = static_cast<Entry *>(safe_malloc(size * sizeof(Entry)));
    for (size_t i = 0; i != size; ++i) directory[i].chunk = nullptr;
    directoryMask = size - 1;
    for (size_t i = 0; i != oldSize; ++i)
      if (old[i].chunk) *probe(old[i].block) = old[i];
    if (old != inlineDirectory) std::free(old);
  }

  // Chunks come zeroed, the first ones from inside the table, then from slabs that double up to
  // kLargestSlabChunks chunks.
  uint32_t *newChunk() {
    if (numInlineUsed != kInlineChunks) {
      uint32_t *chunk = inlineChunks[numInlineUsed++];
      std::memset(chunk, 0, kChunkBytes);
      return chunk;
    }
    if (nextChunk == slabEnd) {
      slabChunks = slabChunks ? slabChunks * 2 : kFirstSlabChunks;
      if (slabChunks > kLargestSlabChunks) slabChunks = kLargestSlabChunks;
      nextChunk = static_cast<char *>(safe_malloc(slabChunks * kChunkBytes));
      slabs.push_back(nextChunk);
      slabEnd = nextChunk + slabChunks * kChunkBytes;
    }
    uint32_t *chunk = reinterpret_cast<uint32_t *>(nextChunk);
    std::memset(chunk, 0, kChunkBytes);
    nextChunk += kChunkBytes;
    return chunk;
  }

  // The chunks of the blocks met last, by the low bits of the block: the pass's current stretch
  // of the arena is found without the directory.
  RecentBlock recentBlocks[kRecentBlocks];
  Entry *directory = inlineDirectory;
  size_t directoryMask = kInlineDirectory - 1;
  size_t numBlocks = 0;
  SmallVector<void *, 4> slabs;
  char *nextChunk = nullptr, *slabEnd = nullptr;
  size_t slabChunks = 0;
  unsigned numInlineUsed = 0;
  Entry inlineDirectory[kInlineDirectory] = {};
  uint32_t inlineChunks[kInlineChunks][kCellsPerBlock];
};

}  // namespace detail
}  // namespace vorn

#endif  // VORN_SUPPORT_ADDRESSNUMBERS_H
