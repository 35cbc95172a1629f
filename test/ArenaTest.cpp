#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "ast/Context.h"
#include "qorv/Context.h"
#include "support/Allocator.h"

namespace {

using vorn::Align;
using vorn::BumpPtrAllocatorImpl;
using vorn::MallocAllocator;
using vorn::tesk::ast::NodeArena;

uintptr_t addr(const void *ptr) { return reinterpret_cast<uintptr_t>(ptr); }

// Writing every requested byte lets the address sanitizer catch a region that runs past the slab
// it was carved from.
void *touch(void *ptr, size_t size) {
  std::memset(ptr, 0xA5, size);
  return ptr;
}

// Every slab the arena takes, so a test can check the order of slab sizes and that each slab comes
// back with the size it was obtained with.
struct SlabLedger {
  std::map<void *, size_t> live;
  std::vector<size_t> allocatedSizes;
  size_t badReleases = 0;
};
SlabLedger ledger;

class LedgerAllocator {
 public:
  void *Allocate(size_t size, Align alignment) {
    void *slab = MallocAllocator().Allocate(size, alignment);
    ledger.live[slab] = size;
    ledger.allocatedSizes.push_back(size);
    return slab;
  }
  void Deallocate(void *ptr, size_t size, Align alignment) {
    auto found = ledger.live.find(ptr);
    if (found == ledger.live.end() || found->second != size) {
      ++ledger.badReleases;
    } else {
      ledger.live.erase(found);
    }
    MallocAllocator().Deallocate(ptr, size, alignment);
  }
};

TEST(ArenaTest, FirstRequestOpensOrdinaryOrCustomSlabAtPaddedThreshold) {
  struct Case {
    size_t size, align;
    bool custom;
    size_t slabBytes;
  };
  const Case cases[] = {
      {1, 1, false, 4096},    {4096, 1, false, 4096},     {4097, 1, true, 4097},
      {4089, 8, false, 4096}, {4090, 8, true, 4097},      {4033, 64, false, 4096},
      {4034, 64, true, 4097}, {100000, 16, true, 100015},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " align " << c.align);
    NodeArena arena;
    EXPECT_EQ(arena.getNumSlabs(), 0u);
    EXPECT_EQ(arena.getTotalMemory(), 0u);
    void *ptr = touch(arena.Allocate(c.size, Align(c.align)), c.size);
    EXPECT_EQ(addr(ptr) % c.align, 0u);
    EXPECT_EQ(arena.getNumSlabs(), c.custom ? 0u : 1u);
    EXPECT_EQ(arena.getNumLargeSlabs(), c.custom ? 1u : 0u);
    EXPECT_EQ(arena.getTotalMemory(), c.slabBytes);

    if (c.custom) {
      // A custom slab leaves no current slab, so the next small request opens slab 0.
      touch(arena.Allocate(16, Align(8)), 16);
      EXPECT_EQ(arena.getNumSlabs(), 1u);
      EXPECT_EQ(arena.getNumLargeSlabs(), 1u);
      EXPECT_EQ(arena.getTotalMemory(), c.slabBytes + 4096);
    }
  }
}

TEST(ArenaTest, CustomSlabsLeaveTheCurrentSlabWhereItWas) {
  NodeArena arena;
  char *first = static_cast<char *>(arena.Allocate(8, Align(8)));
  touch(arena.Allocate(4090, Align(8)), 4090);  // padded 4097: a custom slab of exactly that
  EXPECT_EQ(arena.getNumLargeSlabs(), 1u);
  EXPECT_EQ(arena.getTotalMemory(), 4096u + 4097u);
  char *second = static_cast<char *>(arena.Allocate(8, Align(8)));
  EXPECT_EQ(second, first + 8);

  touch(arena.Allocate(50000, Align(64)), 50000);
  touch(arena.Allocate(4097, Align(1)), 4097);
  char *third = static_cast<char *>(arena.Allocate(8, Align(8)));
  EXPECT_EQ(third, second + 8);
  EXPECT_EQ(arena.getNumSlabs(), 1u);
  EXPECT_EQ(arena.getNumLargeSlabs(), 3u);
  EXPECT_EQ(arena.getTotalMemory(), 4096u + 4097u + 50063u + 4097u);
}

TEST(ArenaTest, RequestThatDoesNotFitOpensNewSlabAndAbandonsTheTail) {
  NodeArena arena;
  arena.Allocate(8, Align(8));
  // Padded to exactly the threshold: an ordinary slab, not a custom one.
  char *big = static_cast<char *>(touch(arena.Allocate(4089, Align(8)), 4089));
  EXPECT_EQ(arena.getNumSlabs(), 2u);
  EXPECT_EQ(arena.getNumLargeSlabs(), 0u);
  EXPECT_EQ(arena.getTotalMemory(), 8192u);
  EXPECT_EQ(addr(big) % 8, 0u);
  EXPECT_EQ(static_cast<char *>(arena.Allocate(3, Align(1))), big + 4089);

  // Slab 1 now has 4 bytes left and slab 0 has 4088: a request that would fit slab 0's tail
  // opens slab 2 and everything after it stays there.
  char *next = static_cast<char *>(arena.Allocate(100, Align(1)));
  EXPECT_EQ(arena.getNumSlabs(), 3u);
  for (int i = 0; i < 30; ++i) {
    char *more = static_cast<char *>(arena.Allocate(100, Align(1)));
    EXPECT_EQ(more, next + 100);
    next = more;
  }
  EXPECT_EQ(arena.getNumSlabs(), 3u);
  EXPECT_EQ(arena.getTotalMemory(), 3u * 4096u);
}

TEST(ArenaTest, SlabSizesDoubleEvery128Slabs) {
  static_assert(NodeArena::computeSlabSize(0) == 4096);
  static_assert(NodeArena::computeSlabSize(127) == 4096);
  static_assert(NodeArena::computeSlabSize(128) == 8192);
  static_assert(NodeArena::computeSlabSize(255) == 8192);
  static_assert(NodeArena::computeSlabSize(256) == 16384);
  static_assert(NodeArena::computeSlabSize(30 * 128 - 1) == size_t(4096) << 29);
  static_assert(NodeArena::computeSlabSize(30 * 128) == size_t(4096) << 30);
  static_assert(NodeArena::computeSlabSize(size_t(1) << 40) == size_t(4096) << 30);

  NodeArena arena;
  std::map<size_t, size_t> slabBytesByIndex;
  size_t requests = 0;
  // Bounded so that an arena that stops opening slabs fails instead of hanging.
  while (arena.getNumSlabs() < 386 && requests < 10000) {
    size_t slabsBefore = arena.getNumSlabs(), totalBefore = arena.getTotalMemory();
    arena.Allocate(3000, Align(1));
    ++requests;
    if (arena.getNumSlabs() != slabsBefore) {
      ASSERT_EQ(arena.getNumSlabs(), slabsBefore + 1);
      slabBytesByIndex[slabsBefore] = arena.getTotalMemory() - totalBefore;
    }
  }
  ASSERT_EQ(arena.getNumSlabs(), 386u);
  EXPECT_EQ(slabBytesByIndex[0], 4096u);
  EXPECT_EQ(slabBytesByIndex[127], 4096u);
  EXPECT_EQ(slabBytesByIndex[128], 8192u);
  EXPECT_EQ(slabBytesByIndex[255], 8192u);
  EXPECT_EQ(slabBytesByIndex[256], 16384u);
  EXPECT_EQ(slabBytesByIndex[384], 32768u);
  EXPECT_EQ(slabBytesByIndex[385], 32768u);
  EXPECT_EQ(arena.getTotalMemory(), 128u * (4096 + 8192 + 16384) + 2 * 32768u);
  EXPECT_EQ(arena.getBytesRequested(), requests * 3000);
  EXPECT_EQ(arena.getNumLargeSlabs(), 0u);
}

TEST(ArenaTest, BytesRequestedCountsExactlyTheRequestedSizes) {
  NodeArena arena;
  uint64_t expected = 0;
  auto request = [&](size_t size, size_t align) {
    arena.Allocate(size, Align(align));
    expected += size;
  };
  request(1, 1);
  request(8, 8);      // seven bytes of padding
  request(3, 64);     // more padding
  request(4090, 8);   // custom slab
  request(4050, 16);  // new slab, tail abandoned
  request(0, 1);
  request(200, 2);
  double *values = arena.Allocate<double>(3);
  expected += 3 * sizeof(double);
  EXPECT_EQ(addr(values) % alignof(double), 0u);
  EXPECT_EQ(arena.getBytesRequested(), expected);
}

TEST(ArenaTest, AlignmentIsHonouredOnEveryPath) {
  for (size_t align : {1, 2, 8, 16, 64}) {
    SCOPED_TRACE(testing::Message() << "align " << align);
    NodeArena arena;
    char *odd = static_cast<char *>(arena.Allocate(1, Align(1)));

    // In the current slab: the cursor rounded up, not one byte more.
    void *bumped = touch(arena.Allocate(24, Align(align)), 24);
    EXPECT_EQ(addr(bumped) % align, 0u);
    EXPECT_EQ(addr(bumped), (addr(odd + 1) + align - 1) & ~uintptr_t(align - 1));

    // Padded to exactly the threshold: a new ordinary slab.
    size_t fitsSlab = 4096 - (align - 1);
    void *fresh = touch(arena.Allocate(fitsSlab, Align(align)), fitsSlab);
    EXPECT_EQ(addr(fresh) % align, 0u);
    EXPECT_EQ(arena.getNumSlabs(), 2u);
    EXPECT_EQ(arena.getNumLargeSlabs(), 0u);

    // One byte more: a custom slab.
    void *custom = touch(arena.Allocate(fitsSlab + 1, Align(align)), fitsSlab + 1);
    EXPECT_EQ(addr(custom) % align, 0u);
    EXPECT_EQ(arena.getNumLargeSlabs(), 1u);
    EXPECT_EQ(arena.getTotalMemory(), 2 * 4096u + 4097u);
  }
}

TEST(ArenaTest, ThousandsOfSlabsAreReleasedWithTheirOwnSizes) {
  ledger = SlabLedger();
  {
    BumpPtrAllocatorImpl<LedgerAllocator, 4096, 4096, 2048> arena;
    size_t customSlabs = 0;
    for (size_t i = 0; arena.getNumSlabs() < 5000 && i < 20000; ++i) {
      arena.Allocate(4096, Align(1));
      // Larger than any ordinary slab here, so never served from one; padded sizes end in ...07,
      // so none is mistaken for an ordinary slab below.
      if (i % 100 == 0) arena.Allocate(20000 + i, Align(8)), ++customSlabs;
    }
    ASSERT_EQ(arena.getNumSlabs(), 5000u);
    EXPECT_EQ(arena.getNumLargeSlabs(), customSlabs);
    EXPECT_EQ(ledger.live.size(), 5000 + customSlabs);
  }
  EXPECT_TRUE(ledger.live.empty());
  EXPECT_EQ(ledger.badReleases, 0u);

  // Ordinary slabs in the order they were opened, skipping the custom ones.
  std::vector<size_t> ordinary;
  for (size_t size : ledger.allocatedSizes)
    if (size == 4096 || size == 8192 || size == 16384) ordinary.push_back(size);
  ASSERT_EQ(ordinary.size(), 5000u);
  EXPECT_EQ(ordinary[2047], 4096u);
  EXPECT_EQ(ordinary[2048], 8192u);
  EXPECT_EQ(ordinary[4095], 8192u);
  EXPECT_EQ(ordinary[4096], 16384u);
}

TEST(ArenaTest, NodeArenaPastSeveralGrowthStepsIsReleased) {
  // Left to the leak sanitizer: every slab, ordinary or custom, must go back.
  NodeArena arena;
  size_t customSlabs = 0;
  for (size_t i = 0; arena.getNumSlabs() < 600 && i < 10000; ++i) {
    arena.Allocate(4096, Align(1));
    // Larger than the biggest ordinary slab reached here (64 KiB).
    if (i % 50 == 0) arena.Allocate(70000, Align(16)), ++customSlabs;
  }
  ASSERT_EQ(arena.getNumSlabs(), 600u);
  EXPECT_EQ(arena.getNumLargeSlabs(), customSlabs);
  EXPECT_EQ(arena.getTotalMemory(),
            128u * 4096 * (1 + 2 + 4 + 8) + 88u * 65536 + customSlabs * 70015);
}

TEST(ArenaTest, ContextArenaIsTheNodeArena) {
  qorv::Context qorvContext;
  vorn::tesk::ast::Context context(qorvContext);
  static_assert(std::is_same_v<decltype(context.getArena()), NodeArena &>);
  NodeArena &arena = context.getArena();
  size_t slabsBefore = arena.getNumSlabs();
  uint64_t bytesBefore = arena.getBytesRequested();
  arena.Allocate(4090, Align(8));
  EXPECT_EQ(arena.getNumSlabs(), slabsBefore);
  EXPECT_EQ(arena.getBytesRequested(), bytesBefore + 4090);
}

// The arena owns exactly its slabs: every byte of the current, earlier and custom slabs (the
// untouched tail of the current one too), nothing before or after them, and nothing elsewhere.
TEST(ArenaTest, ContainsExactlyTheBytesOfItsSlabs) {
  NodeArena arena;
  int onTheStack = 0;
  EXPECT_FALSE(arena.contains(&onTheStack));
  EXPECT_FALSE(arena.contains(nullptr));
  char *first = static_cast<char *>(arena.Allocate(16, Align(8)));
  char *large = static_cast<char *>(arena.Allocate(10000, Align(8)));
  std::vector<char *> later;
  while (arena.getNumSlabs() < 300)
    later.push_back(static_cast<char *>(arena.Allocate(1000, Align(8))));
  std::vector<char> heap(64);
  for (const char *inside :
       {first, first + 15, large, large + 9999, later.front(), later.back(), later.back() + 1000})
    EXPECT_TRUE(arena.contains(inside)) << static_cast<const void *>(inside);
  EXPECT_FALSE(arena.contains(heap.data()));
  EXPECT_FALSE(arena.contains(&onTheStack));
  // Each ordinary slab is 4096 bytes at the start; the first one began at `first`, 16-aligned.
  EXPECT_TRUE(arena.contains(first + 4095));
  EXPECT_FALSE(arena.contains(first - 1));
}

}  // namespace
