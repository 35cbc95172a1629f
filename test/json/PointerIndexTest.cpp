#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "PointerIndex.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace json {
namespace {

// Addresses only: the index never reads through its keys.
const void *address(uint64_t bits) { return reinterpret_cast<const void *>(uintptr_t(bits)); }

// A layout of keys: `runs` runs of `perRun` keys `stride` bytes apart, each run `gap` bytes
// after the previous one's start (an arena's slabs, or storages from several arenas).
struct Layout {
  uint64_t stride;
  uint64_t perRun;
  uint64_t runs;
  uint64_t gap;
};

std::vector<const void *> keysOf(const Layout &layout) {
  std::vector<const void *> keys;
  uint64_t base = 0x7f3a5c200010ull;
  for (uint64_t run = 0; run != layout.runs; ++run)
    for (uint64_t i = 0; i != layout.perRun; ++i)
      keys.push_back(address(base + run * layout.gap + i * layout.stride));
  return keys;
}

std::string describe(const Layout &layout) {
  return std::to_string(layout.runs) + " x " + std::to_string(layout.perRun) + " keys, stride " +
         std::to_string(layout.stride) + ", runs " + std::to_string(layout.gap) + " bytes apart";
}

// Far above what an even spread gives (at most 5 in every layout below), far below a cluster.
constexpr size_t kLongest = 64;

void checkProbes(const Layout &layout) {
  std::vector<const void *> keys = keysOf(layout);
  PointerIndex index;
  // Checked as they go in, so that a table that clusters fails before it grows slow.
  for (size_t i = 0; i != keys.size(); ++i) {
    ASSERT_EQ(index.lookup(keys[i]), PointerIndex::kAbsent);
    index.set(keys[i], uint32_t(i));
    ASSERT_LE(index.probeLength(keys[i]), kLongest) << "inserting key " << i;
  }

  size_t longest = 0, total = 0;
  for (size_t i = 0; i != keys.size(); ++i) {
    ASSERT_EQ(index.lookup(keys[i]), uint32_t(i));
    size_t length = index.probeLength(keys[i]);
    longest = std::max(longest, length);
    total += length;
  }
  // Half full at most: an even spread probes about 1.5 slots on average, 2.5 for absent keys.
  EXPECT_LE(double(total) / keys.size(), 2.0);
  EXPECT_LE(longest, kLongest);

  size_t longestAbsent = 0, totalAbsent = 0;
  for (const void *key : keys) {
    const void *between = address(uintptr_t(key) + 4);
    ASSERT_EQ(index.lookup(between), PointerIndex::kAbsent);
    size_t length = index.probeLength(between);
    longestAbsent = std::max(longestAbsent, length);
    totalAbsent += length;
  }
  EXPECT_LE(double(totalAbsent) / keys.size(), 4.0);
  EXPECT_LE(longestAbsent, kLongest);
}

// Dense keys of any stride, in one run or in many, keep every probe short at every size the
// table passes through, for keys present and absent alike; keeping address order in the slots
// made one run of 16-byte keys past 2^18 entries cost a walk of its cluster per insert.
TEST(PointerIndexTest, DenseKeysOfAnyStrideKeepProbesShort) {
  constexpr uint64_t kMiB = uint64_t(1) << 20;
  const Layout layouts[] = {
      {8, 1 << 20, 1, 0},          {16, 1 << 20, 1, 0},
      {24, 1 << 20, 1, 0},         {32, 1 << 19, 1, 0},
      {48, 1 << 19, 1, 0},         {64, 1 << 19, 1, 0},
      {128, 1 << 18, 1, 0},        {4096, 1 << 18, 1, 0},
      {16, 1 << 16, 16, 4 * kMiB}, {16, 1 << 14, 64, 4 * kMiB + 4096},
      {24, 1 << 12, 256, kMiB},    {16, 1 << 18, 4, uint64_t(1) << 32},
  };
  for (const Layout &layout : layouts) {
    SCOPED_TRACE(describe(layout));
    checkProbes(layout);
  }
}

}  // namespace
}  // namespace json
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
