#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "support/AddressNumbers.h"
#include "support/PodStack.h"

namespace vorn {
namespace detail {
namespace {

// The form the passes use, and a finer one.
template <typename T>
class AddressNumbersTest : public testing::Test {};
using Forms = testing::Types<AddressNumbers<>, AddressNumbers<4, 11>>;
TYPED_TEST_SUITE(AddressNumbersTest, Forms);

// Addresses only: the table never reads through its keys.
const void *address(uint64_t bits) { return reinterpret_cast<const void *>(uintptr_t(bits)); }

// Keys of several layouts keep their own numbers, and addresses never numbered (between keys, at
// least a cell from each) stay 0: each cell has a number of its own, whatever block or run it
// lies in, and more blocks than the recent ones and the inline directory hold are told apart.
TYPED_TEST(AddressNumbersTest, EveryKeyKeepsItsOwnNumber) {
  constexpr uint64_t kCell = TypeParam::kCellBytes, kBlock = TypeParam::kBlockBytes;
  struct Layout {
    uint64_t base, stride, count;
  };
  const uint64_t far = uint64_t(1) << 32;
  const uint64_t lastCell = 0x7f3a5c300000ull + kBlock - kCell;
  const Layout layouts[] = {
      {0x7f3a5c200000ull, kCell, 4096},            // dense, across blocks
      {lastCell, 4 * kCell, 3000},                 // starting on a block's last cell
      {0x55d0e1000040ull, kBlock, 600},            // one key per block: many directory entries
      {0x55d0e1000048ull + far, 3 * kCell, 2000},  // a run 2^32 bytes away, not cell-aligned
  };
  TypeParam numbers;
  std::vector<std::pair<const void *, uint32_t>> keys;
  uint32_t next = 1;
  for (const Layout &layout : layouts)
    for (uint64_t i = 0; i != layout.count; ++i)
      keys.push_back({address(layout.base + i * layout.stride), next++});
  for (const auto &[key, number] : keys) {
    ASSERT_EQ(numbers.cell(key), 0u);
    numbers.cell(key) = number;
  }
  for (const auto &[key, number] : keys) ASSERT_EQ(numbers.cell(key), number);
  for (uint64_t between : std::initializer_list<uint64_t>{
           lastCell + kCell, lastCell + 4 * kCell * 1500 + kCell, 0x55d0e1000040ull + 5 * kCell,
           0x55d0e1000048ull + far + 2 * kCell})
    EXPECT_EQ(numbers.cell(address(between)), 0u) << std::hex << between;
}

// A cell's reference stays the key's while the directory and the slabs grow past many blocks,
// which the passes rely on: they keep a node's reference from its entry to its end.
TYPED_TEST(AddressNumbersTest, CellsStayWhereTheyAreAsTheTableGrows) {
  constexpr uint64_t kBlock = TypeParam::kBlockBytes;
  TypeParam numbers;
  uint32_t &first = numbers.cell(address(0x1000));
  first = 7;
  for (uint64_t block = 1; block != 5000; ++block)
    numbers.cell(address(0x1000 + block * kBlock)) = uint32_t(block);
  EXPECT_EQ(numbers.getNumBlocks(), 5000u);
  first = 9;
  EXPECT_EQ(numbers.cell(address(0x1000)), 9u);
  for (uint64_t block = 1; block != 5000; ++block)
    ASSERT_EQ(numbers.cell(address(0x1000 + block * kBlock)), block);
  EXPECT_EQ(numbers.getNumBlocks(), 5000u);
}

// Values pushed one at a time and appended in runs of every short length come back in order
// across many doublings, and truncate drops exactly the values past its count.
TEST(PodStackTest, KeepsItsValuesInOrderAcrossGrowth) {
  struct Pair {
    uint32_t a;
    uint16_t b;
  };
  PodStack<Pair> stack;
  std::vector<Pair> expected;
  Pair run[40];
  for (uint32_t i = 0; i != 40; ++i) run[i] = {i * 7, uint16_t(i)};
  for (uint32_t round = 0; round != 300; ++round) {
    stack.push_back({round, uint16_t(round + 1)});
    expected.push_back({round, uint16_t(round + 1)});
    size_t count = round % 41;
    stack.append(run, count);
    expected.insert(expected.end(), run, run + count);
  }
  ASSERT_EQ(stack.size(), expected.size());
  for (size_t i = 0; i != expected.size(); ++i) {
    ASSERT_EQ(stack[i].a, expected[i].a) << i;
    ASSERT_EQ(stack[i].b, expected[i].b) << i;
  }
  stack.truncate(5);
  EXPECT_EQ(stack.size(), 5u);
  EXPECT_EQ(stack.back().a, expected[4].a);
  stack.pop_back();
  stack.emplace_back() = {99, 1};
  EXPECT_EQ(stack.end() - stack.begin(), 5);
  EXPECT_EQ(stack.data()[4].a, 99u);
  stack.truncate(0);
  EXPECT_TRUE(stack.empty());
}

}  // namespace
}  // namespace detail
}  // namespace vorn
