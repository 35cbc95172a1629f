// A map from node addresses to 32-bit values for the writer's numbering pass, kept in blocks of
// consecutive addresses: one value per 32 bytes of a 4 KiB block (no node is smaller, so no two
// share a value), found through a small directory of the blocks met so far. Nodes come from an
// arena, mostly in the order a front end (or the reader) made them, children before parents, so the
// nodes of a subtree share a few blocks and their values lie side by side: a walk touches the
// values about as it touches the nodes, where a hashed table spreads them over all of its slots and
// misses the cache on nearly every node of a large tree. The directory holds one entry per block (a
// 10^5-node module fills about 1700) and remembers the last block used.
//
// Each block costs 512 bytes of values however few of its nodes the tree holds, so a tree of
// nodes scattered one per block pays that per node: an eighth of the arena bytes its nodes'
// blocks span.
#ifndef TESK_AST_JSON_BLOCKINDEX_H
#define TESK_AST_JSON_BLOCKINDEX_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vorn {
namespace tesk {
namespace ast {
namespace json {

class BlockIndex {
 public:
  // The value of an address never set.
  static constexpr uint32_t kUnset = 0;

  BlockIndex() : directory(kInitialEntries) {}

  // The value of `key` (not null, and at least kKeyBytes from every other key), for reading and
  // setting; kUnset when it was never set. The reference stays valid for the index's lifetime.
  uint32_t &at(const void *key) {
    uintptr_t address = reinterpret_cast<uintptr_t>(key);
    uintptr_t block = address >> kLogBlockBytes;
    if (block != lastBlock) {
      lastValues = valuesOf(block);
      lastBlock = block;
    }
    return lastValues[(address & (kBlockBytes - 1)) >> kLogKeyBytes];
  }

  // The blocks holding values: what the index costs, kBlockValues values each.
  size_t getNumBlocks() const { return numBlocks; }

  static constexpr unsigned kLogKeyBytes = 5;
  static constexpr size_t kKeyBytes = size_t(1) << kLogKeyBytes;
  static constexpr unsigned kLogBlockBytes = 12;
  static constexpr size_t kBlockBytes = size_t(1) << kLogBlockBytes;
  static constexpr size_t kBlockValues = kBlockBytes / kKeyBytes;

 private:
  static constexpr size_t kInitialEntries = 64;
  // Blocks come from slabs of 1, 2, 4, ... up to this many: a small tree clears one block, a
  // large one makes few allocations.
  static constexpr size_t kMaxBlocksPerSlab = 16;

  struct Entry {
    uintptr_t block = 0;
    uint32_t *values = nullptr;
  };

  uint32_t *valuesOf(uintptr_t block) {
    size_t slot = slotOf(block, directory.size());
    for (;; slot = (slot + 1) & (directory.size() - 1)) {
      Entry &entry = directory[slot];
      if (entry.values && entry.block == block) return entry.values;
      if (!entry.values) break;
    }
    if (2 * (numBlocks + 1) > directory.size()) {
      grow();
      return valuesOf(block);
    }
    directory[slot] = {block, newBlock()};
    return directory[slot].values;
  }

  static size_t slotOf(uintptr_t block, size_t size) {
    return size_t((uint64_t(block) * 0x9E3779B97F4A7C15ull) >> 32) & (size - 1);
  }

  uint32_t *newBlock() {
    if (slabRoom == 0) {
      size_t blocks = std::min(kMaxBlocksPerSlab, size_t(1) << std::min(slabs.size(), size_t(4)));
      slabs.emplace_back(new uint32_t[blocks * kBlockValues]());
      slabNext = slabs.back().get();
      slabRoom = blocks;
    }
    uint32_t *values = slabNext;
    slabNext += kBlockValues;
    --slabRoom;
    ++numBlocks;
    return values;
  }

  void grow() {
    std::vector<Entry> old(directory.size() * 4);
    old.swap(directory);
    for (const Entry &entry : old) {
      if (!entry.values) continue;
      size_t slot = slotOf(entry.block, directory.size());
      while (directory[slot].values) slot = (slot + 1) & (directory.size() - 1);
      directory[slot] = entry;
    }
  }

  std::vector<Entry> directory;
  std::vector<std::unique_ptr<uint32_t[]>> slabs;
  size_t numBlocks = 0;
  // The current slab's next unused block, and how many it has left.
  uint32_t *slabNext = nullptr;
  size_t slabRoom = 0;
  // Block numbers of real addresses are below 2^52: this one matches none.
  uintptr_t lastBlock = ~uintptr_t(0);
  uint32_t *lastValues = nullptr;
};

}  // namespace json
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_JSON_BLOCKINDEX_H
