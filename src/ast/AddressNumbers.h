// The number of each node a pass has met, kept in a table laid out like the memory the nodes
// live in. The passes that must tell which earlier node they meet again (the structural hash,
// the clone, the picture) number the nodes as they first meet them and look every node up once.
//
// Nodes are at least 24 bytes long and lie packed in the slabs of one arena, and a pass meets
// them in an order close to the one they were made in. So no two nodes start in one 16-byte cell;
// the addresses are cut into blocks of 2 KiB, and each block a pass reaches gets a chunk of one
// number per cell: a lookup is the block's chunk (one of the recent blocks', or found in a table
// of blocks) and one index into it. Unlike an address hash table this never moves its entries as
// it grows, and it goes through its chunks in the order the pass goes through the arena, instead
// of a random slot per node. It costs a quarter of the bytes of each block it reaches (at most a
// quarter of the arena's), where a hash table costs a fixed amount per node: right for passes over
// whole trees, which fill their blocks; the other address tables (PointerMap, SmallPtrSet) are
// kept for the passes that meet a few scattered addresses, keep other values or erase.
#ifndef TESK_AST_ADDRESSNUMBERS_H
#define TESK_AST_ADDRESSNUMBERS_H

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "PointerMap.h"
#include "ast/Nodes.h"
#include "support/Compiler.h"
#include "support/MemAlloc.h"
#include "support/SmallVector.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace detail {

class AddressNumbers {
 public:
  static constexpr size_t kCellBytes = 16;
  static_assert(sizeof(Node) >= kCellBytes, "no two nodes start in one cell");

  AddressNumbers() = default;
  ~AddressNumbers() {
    for (void *slab : slabs) std::free(slab);
  }
  AddressNumbers(const AddressNumbers &) = delete;
  AddressNumbers &operator=(const AddressNumbers &) = delete;

  // The cell of `key`: its number, or 0 while it has none; the caller numbers from 1. A cell never
  // moves, so the reference stays good while other keys are numbered. Keys are non-null and start
  // objects at least kCellBytes long that do not overlap.
  VORN_ALWAYS_INLINE uint32_t &cell(const void *key) {
    assert(key && "a null key");
    uintptr_t bits = reinterpret_cast<uintptr_t>(key);
    uintptr_t block = bits >> kBlockBits;
    const RecentBlock &recent = recentBlocks[block & (kRecentBlocks - 1)];
    uint32_t *chunk = VORN_LIKELY(recent.block == block) ? recent.chunk : chunkOf(block);
    return chunk[(bits >> kCellBits) & (kCellsPerBlock - 1)];
  }

 private:
  static constexpr unsigned kCellBits = 4, kBlockBits = 11;
  static_assert(kCellBytes == size_t(1) << kCellBits, "one cell per kCellBytes");
  static constexpr unsigned kCellsPerBlock = 1u << (kBlockBits - kCellBits);
  static constexpr size_t kChunkBytes = kCellsPerBlock * sizeof(uint32_t);
  static constexpr unsigned kRecentBlocks = 32;
  static constexpr unsigned kInlineChunks = 2, kFirstSlabChunks = 4, kLargestSlabChunks = 256;

  VORN_NOINLINE uint32_t *chunkOf(uintptr_t block) {
    const void *blockStart = reinterpret_cast<const void *>(block << kBlockBits);
    std::pair<uint32_t **, bool> entry = chunks.insert(blockStart, nullptr);
    if (entry.second) *entry.first = newChunk();
    recentBlocks[block & (kRecentBlocks - 1)] = {block, *entry.first};
    return *entry.first;
  }

  // Chunks come zeroed, the first ones from inside the table, so that a pass over a small tree
  // allocates nothing, then from slabs that double up to kLargestSlabChunks chunks.
  uint32_t *newChunk() {
    if (numInlineUsed != kInlineChunks) {
      uint32_t *chunk = inlineChunks[numInlineUsed++];
      std::memset(chunk, 0, kChunkBytes);
      return chunk;
    }
    if (nextChunk == slabEnd) {
      size_t numChunks = slabs.empty() ? kFirstSlabChunks : slabChunks * 2;
      if (numChunks > kLargestSlabChunks) numChunks = kLargestSlabChunks;
      slabChunks = numChunks;
      nextChunk = static_cast<char *>(safe_malloc(numChunks * kChunkBytes));
      slabEnd = nextChunk + numChunks * kChunkBytes;
      slabs.push_back(nextChunk);
    }
    uint32_t *chunk = reinterpret_cast<uint32_t *>(nextChunk);
    std::memset(chunk, 0, kChunkBytes);
    nextChunk += kChunkBytes;
    return chunk;
  }

  // The chunks of the blocks met last, by the low bits of the block: the pass's current stretch
  // of the arena, 64 KiB of it, is found without the table of blocks. Block 0 holds no node.
  struct RecentBlock {
    uintptr_t block;
    uint32_t *chunk;
  };
  RecentBlock recentBlocks[kRecentBlocks] = {};
  PointerMap<uint32_t *> chunks;
  SmallVector<void *, 4> slabs;
  char *nextChunk = nullptr, *slabEnd = nullptr;
  size_t slabChunks = 0;
  unsigned numInlineUsed = 0;
  uint32_t inlineChunks[kInlineChunks][kCellsPerBlock];
};

}  // namespace detail
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_ADDRESSNUMBERS_H
