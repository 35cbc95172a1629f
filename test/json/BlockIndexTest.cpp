#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "BlockIndex.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace json {
namespace {

// Addresses only: the index never reads through its keys.
const void *address(uint64_t bits) { return reinterpret_cast<const void *>(uintptr_t(bits)); }

// Keys of several layouts keep their own values, and addresses never set (between keys, at
// least a key's spacing from each) stay unset: each 32 bytes have a value of their own,
// whatever block or run they lie in.
TEST(BlockIndexTest, EveryKeyKeepsItsOwnValue) {
  struct Layout {
    uint64_t base, stride, count;
  };
  const uint64_t far = uint64_t(1) << 32;
  const Layout layouts[] = {
      {0x7f3a5c200000ull, 32, 4096},        // dense, across blocks
      {0x7f3a5c300fe0ull, 64, 3000},        // starting on a block's last value
      {0x55d0e1000040ull, 4096, 600},       // one key per block: many directory entries
      {0x55d0e1000048ull + far, 96, 2000},  // a run 2^32 bytes away, not 32-byte aligned
  };
  BlockIndex index;
  std::vector<std::pair<const void *, uint32_t>> keys;
  uint32_t next = 1;
  for (const Layout &layout : layouts)
    for (uint64_t i = 0; i != layout.count; ++i)
      keys.push_back({address(layout.base + i * layout.stride), next++});
  for (const auto &[key, value] : keys) {
    ASSERT_EQ(index.at(key), BlockIndex::kUnset);
    index.at(key) = value;
  }
  for (const auto &[key, value] : keys) ASSERT_EQ(index.at(key), value);
  for (uint64_t between : {0x7f3a5c300fe0ull + 32, 0x7f3a5c300fe0ull + 64 * 1500 + 32,
                           0x55d0e1000040ull + 5 * 32, 0x55d0e1000048ull + far + 48})
    EXPECT_EQ(index.at(address(between)), BlockIndex::kUnset) << std::hex << between;
}

// A value's reference stays the key's while the directory grows past many blocks, which the
// numbering pass relies on: it keeps a node's reference from its entry to its end.
TEST(BlockIndexTest, ReferencesSurviveGrowth) {
  BlockIndex index;
  uint32_t &first = index.at(address(0x1000));
  first = 7;
  for (uint64_t block = 1; block != 5000; ++block)
    index.at(address(0x1000 + block * BlockIndex::kBlockBytes)) = uint32_t(block);
  EXPECT_EQ(index.getNumBlocks(), 5000u);
  first = 9;
  EXPECT_EQ(index.at(address(0x1000)), 9u);
  for (uint64_t block = 1; block != 5000; ++block)
    ASSERT_EQ(index.at(address(0x1000 + block * BlockIndex::kBlockBytes)), block);
  EXPECT_EQ(index.getNumBlocks(), 5000u);
}

}  // namespace
}  // namespace json
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
