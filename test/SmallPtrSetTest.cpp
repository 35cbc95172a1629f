/*
 * Tests a pointer set that stores up to N pointers inline and moves to a hash table when more
 * arrive. The tests drive it through insert, erase, clear, copy and move on both sides of that
 * boundary, and compare its contents with a std::set. Only addresses matter: the objects pointed
 * to are mostly plain array elements whose values are not read.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/SmallPtrSet.h"

using namespace vorn;

namespace {

// Copies the elements into a std::set, so comparisons do not depend on iteration order. Since that
// would also hide an element visited twice, the visits are counted and must equal the number of
// distinct pointers.
template <typename PtrT>
std::set<PtrT> contents(const SmallPtrSetImpl<PtrT> &Set) {
  std::set<PtrT> Result;
  size_t Visited = 0;
  for (PtrT P : Set) {
    Result.insert(P);
    ++Visited;
  }
  EXPECT_EQ(Visited, Result.size()) << "iteration visited an element twice";
  return Result;
}

// The expected contents for Count neighbouring objects starting at First.
std::set<int *> addressesOf(int *First, size_t Count) {
  std::set<int *> Result;
  for (size_t I = 0; I < Count; ++I) Result.insert(First + I);
  return Result;
}

// Fills exactly the inline array, then crosses into the table, checking duplicates on both sides.
template <unsigned N>
void checkInlineToTableTransition() {
  SCOPED_TRACE("N = " + std::to_string(N));
  // Indices 0 to N - 1 fill the inline array, N forces the move to the table, and N + 1 is never
  // inserted and serves as the pointer that must not be found.
  int Objects[N + 4];
  SmallPtrSet<int *, N> Set;
  for (unsigned I = 0; I < N; ++I) {
    auto [It, Inserted] = Set.insert(&Objects[I]);
    EXPECT_TRUE(Inserted);
    EXPECT_EQ(*It, &Objects[I]);
  }
  EXPECT_TRUE(Set.isSmall()) << "no table while at most N pointers are in";
  // Inserting a pointer again must return false together with an iterator to the element already
  // there, even when the inline array is full.
  for (unsigned I = 0; I < N; ++I) {
    auto [It, Inserted] = Set.insert(&Objects[I]);
    EXPECT_FALSE(Inserted);
    EXPECT_EQ(*It, &Objects[I]);
  }
  EXPECT_TRUE(Set.isSmall()) << "duplicates must not count towards the inline capacity";
  EXPECT_EQ(Set.size(), N);

  // With N = 4 this is the fifth distinct pointer. The returned iterator has to refer to the
  // element in its new place, after the move.
  auto [It, Inserted] = Set.insert(&Objects[N]);
  EXPECT_TRUE(Inserted);
  EXPECT_EQ(*It, &Objects[N]);
  EXPECT_FALSE(Set.isSmall());
  EXPECT_EQ(Set.size(), N + 1);
  for (unsigned I = 0; I <= N; ++I) {
    EXPECT_TRUE(Set.contains(&Objects[I]));
    auto [Again, New] = Set.insert(&Objects[I]);
    EXPECT_FALSE(New) << "duplicate after the move to the table";
    EXPECT_EQ(*Again, &Objects[I]);
  }
  EXPECT_EQ(Set.size(), N + 1);
  EXPECT_FALSE(Set.contains(&Objects[N + 1]));
  EXPECT_EQ(contents<int *>(Set), addressesOf(Objects, N + 1));
}

TEST(SmallPtrSetTest, InlineUpToNThenTable) {
  checkInlineToTableTransition<1>();
  checkInlineToTableTransition<2>();
  checkInlineToTableTransition<4>();
  checkInlineToTableTransition<8>();
  checkInlineToTableTransition<16>();
  checkInlineToTableTransition<32>();
}

// With a capacity of zero the first insert already needs the table, and duplicates must be
// recognised there as usual.
TEST(SmallPtrSetTest, NoInlineArray) {
  int A = 0, B = 0;
  SmallPtrSet<int *, 0> Set;
  EXPECT_TRUE(Set.empty());
  EXPECT_TRUE(Set.insert(&A).second);
  EXPECT_FALSE(Set.isSmall());
  EXPECT_FALSE(Set.insert(&A).second);
  EXPECT_TRUE(Set.insert(&B).second);
  EXPECT_EQ(Set.size(), 2u);
}

// Adjacent objects share most address bits, which a poor hash or probe sequence turns into
// collisions.
TEST(SmallPtrSetTest, ManyAdjacentPointersThroughSeveralGrowths) {
  std::vector<char> In(5000), Out(100);
  SmallPtrSet<const char *, 8> Set;
  // The loop variable is a reference, so &C is the address of the vector's element; a copy would
  // give the address of a local.
  for (const char &C : In) EXPECT_TRUE(Set.insert(&C).second);
  EXPECT_EQ(Set.size(), In.size());
  for (const char &C : In) ASSERT_TRUE(Set.contains(&C));
  // Out has its own storage, so none of its addresses can be in the set. These failed lookups must
  // end as well, not just the successful ones.
  for (const char &C : Out) ASSERT_EQ(Set.count(&C), 0u);
  std::set<const char *> Expected;
  for (const char &C : In) Expected.insert(&C);
  EXPECT_EQ(contents<const char *>(Set), Expected);
  EXPECT_EQ(Set.find(&In[1234]) == Set.end(), false);
  EXPECT_EQ(*Set.find(&In[1234]), &In[1234]);
  EXPECT_TRUE(Set.find(&Out[0]) == Set.end());
}

// Erases one pointer from the middle and puts it back. The others must stay reachable in between,
// which for the table means that a probe has to get past the erased slot.
TEST(SmallPtrSetTest, EraseThenReinsert) {
  int Objects[12];
  for (unsigned Count : {3u, 12u}) {  // inline, then table
    SCOPED_TRACE("count " + std::to_string(Count));
    SmallPtrSet<int *, 4> Set;
    for (unsigned I = 0; I < Count; ++I) Set.insert(&Objects[I]);
    EXPECT_TRUE(Set.erase(&Objects[1]));
    EXPECT_FALSE(Set.erase(&Objects[1])) << "second erase of the same pointer";
    EXPECT_FALSE(Set.contains(&Objects[1]));
    EXPECT_EQ(Set.size(), Count - 1);
    for (unsigned I = 0; I < Count; ++I)
      if (I != 1) {
        EXPECT_TRUE(Set.contains(&Objects[I])) << I;
      }
    // True once and false the second time: the erased pointer counts as new again, but only until
    // it is back in.
    EXPECT_TRUE(Set.insert(&Objects[1]).second);
    EXPECT_FALSE(Set.insert(&Objects[1]).second);
    EXPECT_EQ(Set.size(), Count);
    EXPECT_EQ(contents<int *>(Set), addressesOf(Objects, Count));
  }
}

// Random inserts and erases checked against std::set; keeping the live count small while
// pointers keep changing fills the table with tombstones that must be cleaned up for probes to
// terminate.
TEST(SmallPtrSetTest, RandomOperationsMatchStdSet) {
  std::vector<int> Pool(200);
  SmallPtrSet<int *, 4> Set;
  std::set<int *> Model;
  // The fixed seed repeats the same sequence on each run, so a reported step can be reproduced.
  std::mt19937 Rng(99);
  for (int Step = 0; Step < 20000; ++Step) {
    // The pool window drifts so old pointers leave and new ones arrive.
    size_t Window = (Step / 500) % 150;
    // Window grows by one every 500 steps, from 0 to 39 in 20000 steps. Even its limit of 149
    // would give an index of at most 149 + 49 = 198, inside the pool of 200.
    int *P = &Pool[Window + Rng() % 50];
    // Inserts get two of the four cases, erases and lookups one each. Both sets receive the same
    // operation, and their return values must agree.
    switch (Rng() % 4) {
      case 0:
      case 1: {
        bool Inserted = Set.insert(P).second;
        ASSERT_EQ(Inserted, Model.insert(P).second) << "step " << Step;
        break;
      }
      case 2:
        ASSERT_EQ(Set.erase(P), Model.erase(P) == 1) << "step " << Step;
        break;
      case 3:
        ASSERT_EQ(Set.contains(P), Model.count(P) == 1) << "step " << Step;
        break;
    }
    ASSERT_EQ(Set.size(), Model.size());
    // Comparing all elements costs more than the size check, so it runs only on every 97th step.
    if (Step % 97 == 0) {
      ASSERT_EQ(contents<int *>(Set), Model) << "step " << Step;
    }
    // Clears both sets at steps 4998, 9997, 14996 and 19995, so the operations also continue on a
    // set that has just been emptied.
    if (Step % 4999 == 4998) {
      Set.clear();
      Model.clear();
      ASSERT_TRUE(Set.empty());
    }
  }
}

// Few live pointers but an endless supply of new ones: without rebuilding the table to drop
// tombstones, it would run out of empty slots and probing would never end.
TEST(SmallPtrSetTest, ChurnThroughATableOfTombstones) {
  std::vector<int> Pool(100000);
  SmallPtrSet<int *, 4> Set;
  for (size_t I = 0; I < Pool.size(); ++I) {
    ASSERT_TRUE(Set.insert(&Pool[I]).second);
    // From the seventh insert on, the pointer added six steps earlier is removed, so at most seven
    // are live at a time. The last erase is index 99993, which leaves 99994 to 99999.
    if (I >= 6) {
      ASSERT_TRUE(Set.erase(&Pool[I - 6]));
    }
  }
  EXPECT_EQ(Set.size(), 6u);
  EXPECT_EQ(contents<int *>(Set), addressesOf(&Pool[Pool.size() - 6], 6));
  EXPECT_FALSE(Set.contains(&Pool[0]));
}

TEST(SmallPtrSetTest, CopyAndMove) {
  int Objects[10];
  int *Pointers[10];
  for (int I = 0; I < 10; ++I) Pointers[I] = &Objects[I];
  // The counts stand for an empty set, one that fits the inline capacity of 4, and one that needs
  // a table.
  for (unsigned Count : {0u, 2u, 10u}) {
    SCOPED_TRACE("count " + std::to_string(Count));
    const std::set<int *> Expected(Pointers, Pointers + Count);
    SmallPtrSet<int *, 4> Source(Pointers, Pointers + Count);
    EXPECT_EQ(Source.isSmall(), Count <= 4);

    SmallPtrSet<int *, 4> Copy(Source);
    EXPECT_EQ(contents<int *>(Copy), Expected);
    // Together these two calls change the copy for every count: with 0 the insert is new, with 10
    // the erase removes an element, and with 2 both take effect.
    Copy.insert(&Objects[9]);
    Copy.erase(&Objects[0]);
    EXPECT_EQ(contents<int *>(Source), Expected) << "the copy must be independent";

    // Starts with five elements, more than fit inline, so the assignment has to replace a target
    // that already uses a table.
    SmallPtrSet<int *, 4> Assigned{&Objects[5], &Objects[6], &Objects[7], &Objects[8], &Objects[9]};
    Assigned = Source;
    EXPECT_EQ(contents<int *>(Assigned), Expected);

    SmallPtrSet<int *, 4> Moved(std::move(Source));
    EXPECT_EQ(contents<int *>(Moved), Expected);
    // A moved-from set must be empty and back on its inline array, even when it had a table
    // before.
    EXPECT_TRUE(Source.empty());
    EXPECT_TRUE(Source.isSmall());
    // The moved-from set works again, inline first.
    Source.insert(&Objects[3]);
    EXPECT_TRUE(Source.isSmall());
    EXPECT_TRUE(Source.contains(&Objects[3]));

    // The old element must be gone after the move, which shows when Count is 0 and the expected
    // set is empty.
    SmallPtrSet<int *, 4> MoveAssigned{&Objects[1]};
    MoveAssigned = std::move(Moved);
    EXPECT_EQ(contents<int *>(MoveAssigned), Expected);
    EXPECT_TRUE(Moved.empty());
  }
}

TEST(SmallPtrSetTest, ClearOfATableKeepsTheSetUsable) {
  std::vector<int> Pool(1000);
  SmallPtrSet<int *, 4> Set;
  for (int &I : Pool) Set.insert(&I);
  Set.clear();
  EXPECT_TRUE(Set.empty());
  EXPECT_TRUE(Set.begin() == Set.end());
  // The old pointers must not be found, although the set held all of them just before.
  for (int &I : Pool) ASSERT_FALSE(Set.contains(&I));
  // Each insert must report a new element; a leftover from before the clear would make it return
  // false.
  for (int I = 0; I < 10; ++I) EXPECT_TRUE(Set.insert(&Pool[I]).second);
  EXPECT_EQ(Set.size(), 10u);
  EXPECT_EQ(contents<int *>(Set), addressesOf(Pool.data(), 10));
}

TEST(SmallPtrSetTest, ConstPointers) {
  const std::string A = "a", B = "b";
  SmallPtrSet<const std::string *, 2> Set{&A};
  EXPECT_TRUE(Set.contains(&A));
  EXPECT_FALSE(Set.contains(&B));
  // The first star gives the stored pointer, the second the string it points to.
  EXPECT_EQ(**Set.begin(), "a");
}

}  // namespace
