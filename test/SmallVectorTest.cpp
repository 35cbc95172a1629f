/*
 * Checks SmallVector, and the size-independent SmallVectorImpl interface beneath it, against
 * results worked out with std::vector. The typed tests run once for each entry in ElementTypes and
 * get their elements from make, so one body serves numbers, an over-aligned struct and types that
 * own memory. A static count of live elements links the element type to the fixture, which
 * compares the count before and after each test body. The untyped tests at the end use fixed types
 * for size types, conversions, to_vector and move-only elements.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/ArrayRef.h"
#include "support/SmallVector.h"

using namespace vorn;

namespace {

// Counts live objects so that leaks and double destruction show without a sanitizer; a moved-from
// object reads -1, which shows reads of elements the vector has already moved away.
struct Counted {
  // Each constructor adds one and the destructor takes one off. Assignments leave the count alone,
  // because no object begins or ends there.
  static int Live;
  int Value;

  Counted(int V = 0) : Value(V) { ++Live; }
  Counted(const Counted &Other) : Value(Other.Value) { ++Live; }
  // std::vector moves copyable elements on regrowth only if this is noexcept; without it the model
  // vectors would copy instead.
  Counted(Counted &&Other) noexcept : Value(Other.Value) {
    Other.Value = -1;
    ++Live;
  }
  Counted &operator=(const Counted &Other) = default;
  Counted &operator=(Counted &&Other) noexcept {
    // Self-move leaves the moved-from state too, as it may for library types.
    Value = Other.Value;
    // This has to come after the read above: x = std::move(x) stores the value onto itself first
    // and then ends at -1.
    Other.Value = -1;
    return *this;
  }
  ~Counted() { --Live; }
  bool operator==(const Counted &Other) const { return Value == Other.Value; }
};
int Counted::Live = 0;

// The alignment is stricter than that of int, so storage placed for a plain int can fail the
// data() % alignof(T) checks.
struct alignas(16) Wide {
  int Value;
  bool operator==(const Wide &Other) const { return Value == Other.Value; }
};

// Has no general definition, so a type added to ElementTypes needs its own specialization before
// the tests link.
template <typename T>
T make(int I);
template <>
int make<int>(int I) {
  return I;
}
template <>
uint8_t make<uint8_t>(int I) {
  // Values wrap modulo 256, so make<uint8_t>(299) is 43. Expected values go through make as well
  // and wrap in the same way.
  return static_cast<uint8_t>(I);
}
template <>
Wide make<Wide>(int I) {
  return Wide{I};
}
template <>
Counted make<Counted>(int I) {
  return Counted(I);
}
// Longer than the small-string buffer, so every element owns heap memory a leak would lose.
template <>
std::string make<std::string>(int I) {
  return "element-number-" + std::to_string(I) + "-with-a-long-tail";
}

template <typename T>
std::vector<T> makeAll(std::initializer_list<int> Values) {
  std::vector<T> Result;
  for (int V : Values) Result.push_back(make<T>(V));
  return Result;
}

template <typename T>
bool sameElements(const SmallVectorImpl<T> &Actual, const std::vector<T> &Expected) {
  // The sizes are compared first because this form of std::equal reads as many expected elements
  // as Actual holds.
  return Actual.size() == Expected.size() &&
         std::equal(Actual.begin(), Actual.end(), Expected.begin());
}

template <typename T>
bool storageIsInside(const SmallVectorImpl<T> &V, size_t ObjectSize) {
  // The addresses are compared as integers, since the order of pointers into unrelated objects is
  // unspecified. The caller passes the size of the concrete vector, because sizeof(V) here would
  // measure only the base class.
  auto Begin = reinterpret_cast<uintptr_t>(&V);
  auto Data = reinterpret_cast<uintptr_t>(V.data());
  return Data >= Begin && Data < Begin + ObjectSize;
}

// Leaks or double destruction of Counted elements fail the test that caused them.
template <typename T>
class SmallVectorTypedTest : public ::testing::Test {
 protected:
  // The baseline is read for each test rather than taken as zero. Vectors local to a test body are
  // destroyed before TearDown compares.
  void SetUp() override { LiveAtStart = Counted::Live; }
  void TearDown() override {
    EXPECT_EQ(Counted::Live, LiveAtStart) << "Counted leaked or freed twice";
  }
  int LiveAtStart = 0;
};

// int and Wide take the memcpy path with a 32-bit size, uint8_t the memcpy path with a 64-bit
// size, std::string and Counted the move-construct path.
using ElementTypes = ::testing::Types<int, uint8_t, Wide, std::string, Counted>;
TYPED_TEST_SUITE(SmallVectorTypedTest, ElementTypes);

// Takes one vector through its storage stages: four elements fill the inline buffer, the fifth
// forces the first heap block, and the later ones force regrowth with elements already on the
// heap.
TYPED_TEST(SmallVectorTypedTest, InlineUpToNThenHeapKeepingElements) {
  using T = TypeParam;
  SmallVector<T, 4> V;
  EXPECT_TRUE(V.isSmall());
  EXPECT_EQ(V.capacity(), 4u);
  for (int I = 0; I < 4; ++I) V.push_back(make<T>(I));
  EXPECT_TRUE(V.isSmall());
  EXPECT_TRUE(storageIsInside(V, sizeof(V)));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(V.data()) % alignof(T), 0u);

  V.push_back(make<T>(4));
  EXPECT_FALSE(V.isSmall());
  EXPECT_GE(V.capacity(), 8u) << "growth must at least double";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(V.data()) % alignof(T), 0u);

  // Several heap-to-heap regrowths (realloc for the memcpy path).
  for (int I = 5; I < 300; ++I) V.emplace_back(make<T>(I));
  ASSERT_EQ(V.size(), 300u);
  for (int I = 0; I < 300; ++I) ASSERT_EQ(V[I], make<T>(I)) << "at " << I;
  EXPECT_EQ(V.front(), make<T>(0));
  EXPECT_EQ(V.back(), make<T>(299));
}

// Random operations checked step by step against std::vector.
TYPED_TEST(SmallVectorTypedTest, RandomOperationsMatchStdVector) {
  using T = TypeParam;
  // With only 4 inline slots, the small random sizes below often land on either side of the inline
  // limit.
  SmallVector<T, 4> V;
  std::vector<T> Model;
  // The seed is fixed and the standard defines the sequence of mt19937, so a failing step fails
  // again on the next run.
  std::mt19937 Rng(1234);
  // The bound is inclusive: pick(3) gives 0, 1, 2 or 3. Passing the size therefore also yields the
  // end position.
  auto pick = [&](size_t Bound) { return static_cast<size_t>(Rng() % (Bound + 1)); };
  // Counts up through the whole run, so neighbouring new elements differ and a misplaced one
  // shows.
  int Next = 0;
  for (int Step = 0; Step < 3000; ++Step) {
    const unsigned Op = Rng() % 16;
    // Keep the size mostly below 64 so the vector keeps crossing the inline boundary.
    if (Model.size() > 64 && Op < 8) {
      // At most 3 elements stay. The size is above 64 here, so truncate is asked only to shrink.
      size_t Keep = pick(3);
      V.truncate(Keep);
      Model.resize(Keep);
      continue;
    }
    switch (Op) {
      case 0:
      case 1:
        // Next advances only in the second call, so that both containers receive the same value.
        V.push_back(make<T>(Next));
        Model.push_back(make<T>(Next++));
        break;
      case 2:
        V.emplace_back(make<T>(Next));
        Model.emplace_back(make<T>(Next++));
        break;
      case 3:
        if (!Model.empty()) {
          V.pop_back();
          Model.pop_back();
        }
        break;
      case 4: {
        // The size itself is a possible result, which makes insertion at the end one of the cases.
        size_t At = pick(Model.size());
        auto It = V.insert(V.begin() + At, make<T>(Next));
        // begin() is read again after the call, because the insertion may have moved the storage.
        EXPECT_EQ(It, V.begin() + At);
        Model.insert(Model.begin() + At, make<T>(Next++));
        break;
      }
      case 5: {
        // Count may be 0, and the returned iterator must then still be the requested position.
        size_t At = pick(Model.size()), Count = pick(6);
        T Value = make<T>(Next++);
        auto It = V.insert(V.begin() + At, Count, Value);
        EXPECT_EQ(It, V.begin() + At);
        Model.insert(Model.begin() + At, Count, Value);
        break;
      }
      case 6: {
        size_t At = pick(Model.size());
        // List iterators cannot be subtracted, so the range insert has to work for iterators
        // without random access.
        std::list<T> Source;
        for (size_t I = pick(7); I > 0; --I) Source.push_back(make<T>(Next++));
        auto It = V.insert(V.begin() + At, Source.begin(), Source.end());
        EXPECT_EQ(It, V.begin() + At);
        Model.insert(Model.begin() + At, Source.begin(), Source.end());
        break;
      }
      case 7:
        if (!Model.empty()) {
          // Only existing elements may be erased, hence size - 1; the check for empty keeps that
          // from wrapping around.
          size_t At = pick(Model.size() - 1);
          auto It = V.erase(V.begin() + At);
          EXPECT_EQ(It, V.begin() + At);
          Model.erase(Model.begin() + At);
        }
        break;
      case 8: {
        size_t First = pick(Model.size());
        // Last lies between First and the size. With 10 elements and First at 7 it is 7 to 10, so
        // empty ranges and erasing up to the end both occur.
        size_t Last = First + pick(Model.size() - First);
        V.erase(V.begin() + First, V.begin() + Last);
        Model.erase(Model.begin() + First, Model.begin() + Last);
        break;
      }
      case 9: {
        // Reaches from 0 to six above the present size, so the call may shrink, keep or grow the
        // vector.
        size_t NewSize = pick(Model.size() + 6);
        T Value = make<T>(Next++);
        V.resize(NewSize, Value);
        Model.resize(NewSize, Value);
        break;
      }
      case 10: {
        size_t NewSize = pick(Model.size() + 6);
        // Without a value, added elements must be value-initialized as in std::vector: an int has
        // to read 0, not leftover bytes.
        V.resize(NewSize);
        Model.resize(NewSize);
        break;
      }
      case 11: {
        size_t Count = pick(12);
        T Value = make<T>(Next++);
        V.assign(Count, Value);
        Model.assign(Count, Value);
        break;
      }
      case 12: {
        std::vector<T> Source;
        for (size_t I = pick(9); I > 0; --I) Source.push_back(make<T>(Next++));
        // The ArrayRef only views Source, which dies at the end of this case, so the vector must
        // hold copies.
        V.append(ArrayRef<T>(Source));
        Model.insert(Model.end(), Source.begin(), Source.end());
        break;
      }
      case 13: {
        std::vector<T> Source;
        for (size_t I = pick(9); I > 0; --I) Source.push_back(make<T>(Next++));
        V.assign(Source.begin(), Source.end());
        Model = Source;
        break;
      }
      case 14: {
        size_t Count = pick(5);
        T Value = make<T>(Next++);
        V.append(Count, Value);
        Model.insert(Model.end(), Count, Value);
        break;
      }
      case 15:
        // Clearing happens in about one of eight rounds of this case. The other rounds change only
        // the capacity, so the model has no matching step and the elements must stay as they were.
        if (Rng() % 8 == 0) {
          V.clear();
          Model.clear();
        } else {
          V.reserve(pick(80));
        }
        break;
    }
    // Compared after each step and stopped at the first difference, so the message names the
    // operation that caused it.
    ASSERT_TRUE(sameElements<T>(V, Model)) << "after step " << Step << " (op " << Op << ")";
    ASSERT_LE(V.size(), V.capacity());
  }
}

// Arguments that refer into the vector itself, both when the call grows the storage (the
// argument's memory moves away) and when it does not.
TYPED_TEST(SmallVectorTypedTest, ArgumentsReferringIntoTheVector) {
  using T = TypeParam;
  using Vec = SmallVectorImpl<T>;
  struct Case {
    const char *Name;
    std::function<void(Vec &)> Apply;
    // Aggregate initialization keeps the arrays behind these lists alive as long as Cases. With a
    // constructor taking the list as a parameter, they would be gone before the loop runs.
    std::initializer_list<int> Expected;
  };
  // Each case starts from 0, 1, 2, 3. Inserting V[3] at the front shifts the source: a reference
  // read after the shift would give 2 instead of 3. The short insert adds 2 copies before a tail
  // of 3 elements, the long one 5 copies before a tail of 2, so the new elements either end within
  // the old tail or reach past it.
  const Case Cases[] = {
      {"push_back", [](Vec &V) { V.push_back(V[1]); }, {0, 1, 2, 3, 1}},
      {"emplace_back", [](Vec &V) { V.emplace_back(V[2]); }, {0, 1, 2, 3, 2}},
      {"insert before source", [](Vec &V) { V.insert(V.begin(), V[3]); }, {3, 0, 1, 2, 3}},
      {"insert after source", [](Vec &V) { V.insert(V.begin() + 2, V[0]); }, {0, 1, 0, 2, 3}},
      {"insert n, short", [](Vec &V) { V.insert(V.begin() + 1, 2, V[3]); }, {0, 3, 3, 1, 2, 3}},
      {"insert n, long",
       [](Vec &V) { V.insert(V.begin() + 2, 5, V[3]); },
       {0, 1, 3, 3, 3, 3, 3, 2, 3}},
      {"insert n, source before",
       [](Vec &V) { V.insert(V.begin() + 3, 3, V[1]); },
       {0, 1, 2, 1, 1, 1, 3}},
      {"append n", [](Vec &V) { V.append(2, V[0]); }, {0, 1, 2, 3, 0, 0}},
      {"resize", [](Vec &V) { V.resize(6, V[3]); }, {0, 1, 2, 3, 3, 3}},
      {"assign growing", [](Vec &V) { V.assign(6, V[1]); }, {1, 1, 1, 1, 1, 1}},
      {"assign shrinking", [](Vec &V) { V.assign(2, V[3]); }, {3, 3}},
  };
  for (bool Grows : {true, false}) {
    for (const Case &C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (Grows ? ", growing" : ", with room"));
      SmallVector<T, 4> V;
      // Leaves 28 free slots after the four elements, more than any case adds, so no call needs to
      // regrow.
      if (!Grows) V.reserve(32);
      for (int I = 0; I < 4; ++I) V.push_back(make<T>(I));
      // Confirms the setup: four elements fill the inline capacity exactly, unless the reserve
      // above made room.
      ASSERT_EQ(V.size() == V.capacity(), Grows);
      C.Apply(V);
      EXPECT_TRUE(sameElements<T>(V, makeAll<T>(C.Expected)));
    }
  }
}

TYPED_TEST(SmallVectorTypedTest, CopyAndMoveBetweenInlineAndHeap) {
  using T = TypeParam;
  // Sources start at 100 and destinations at 500, so leftover destination elements are
  // recognizable. This holds for uint8_t too, where 500 wraps to 244.
  auto build = [](size_t Count, int Base) {
    SmallVector<T, 4> V;
    for (size_t I = 0; I < Count; ++I) V.push_back(make<T>(Base + int(I)));
    return V;
  };
  auto expected = [](size_t Count, int Base) {
    std::vector<T> E;
    for (size_t I = 0; I < Count; ++I) E.push_back(make<T>(Base + int(I)));
    return E;
  };
  // 0 and 3 stay inline, 9 is on the heap.
  for (size_t SourceSize : {0, 3, 9}) {
    SCOPED_TRACE("source size " + std::to_string(SourceSize));
    {
      const SmallVector<T, 4> Source = build(SourceSize, 100);
      SmallVector<T, 4> Copy(Source);
      EXPECT_TRUE(sameElements<T>(Copy, expected(SourceSize, 100)));
      EXPECT_TRUE(sameElements<T>(Source, expected(SourceSize, 100)));
      EXPECT_EQ(Copy.isSmall(), SourceSize <= 4);
    }
    {
      SmallVector<T, 4> Source = build(SourceSize, 100);
      // Noted before the move. Heap storage can change hands by pointer, while inline elements
      // live inside Source and have to be moved one by one.
      const T *OldData = Source.data();
      SmallVector<T, 4> Moved(std::move(Source));
      EXPECT_TRUE(sameElements<T>(Moved, expected(SourceSize, 100)));
      EXPECT_TRUE(Source.empty());
      if (SourceSize > 4) {
        EXPECT_EQ(Moved.data(), OldData) << "heap storage should be taken";
      }
      // A moved-from vector is back on its inline buffer with its full capacity.
      EXPECT_TRUE(Source.isSmall());
      for (int I = 0; I < 4; ++I) Source.push_back(make<T>(I));
      EXPECT_TRUE(Source.isSmall());
    }
    // Covers an empty, a partly filled and a full inline destination and two heap ones, both
    // shorter and longer than the sources.
    for (size_t DestSize : {0, 2, 4, 7, 12}) {
      SCOPED_TRACE("destination size " + std::to_string(DestSize));
      {
        SmallVector<T, 4> Source = build(SourceSize, 100);
        SmallVector<T, 4> Dest = build(DestSize, 500);
        Dest = Source;
        EXPECT_TRUE(sameElements<T>(Dest, expected(SourceSize, 100)));
        EXPECT_TRUE(sameElements<T>(Source, expected(SourceSize, 100)));
      }
      {
        SmallVector<T, 4> Source = build(SourceSize, 100);
        SmallVector<T, 4> Dest = build(DestSize, 500);
        Dest = std::move(Source);
        EXPECT_TRUE(sameElements<T>(Dest, expected(SourceSize, 100)));
        EXPECT_TRUE(Source.empty());
      }
      {
        // Through the size-independent interface, between different inline sizes.
        SmallVector<T, 4> Source = build(SourceSize, 100);
        SmallVector<T, 2> Dest;
        for (size_t I = 0; I < DestSize; ++I) Dest.push_back(make<T>(500 + int(I)));
        // The cast selects the base class assignment, which is not told either inline size. With 3
        // source elements and an empty Dest, the elements sit inside Source yet exceed Dest's 2
        // inline slots, so Dest must allocate.
        static_cast<SmallVectorImpl<T> &>(Dest) = std::move(Source);
        EXPECT_TRUE(sameElements<T>(Dest, expected(SourceSize, 100)));
        EXPECT_TRUE(Source.empty());
        Source.push_back(make<T>(7));
        EXPECT_EQ(Source.back(), make<T>(7));
      }
      {
        SmallVector<T, 4> A = build(SourceSize, 100);
        SmallVector<T, 4> B = build(DestSize, 500);
        A.swap(B);
        EXPECT_TRUE(sameElements<T>(A, expected(DestSize, 500)));
        EXPECT_TRUE(sameElements<T>(B, expected(SourceSize, 100)));
      }
    }
  }
}

TYPED_TEST(SmallVectorTypedTest, NoInlineStorage) {
  using T = TypeParam;
  // With no inline slots an empty vector still counts as small, and the very first push has to
  // allocate.
  SmallVector<T, 0> V;
  EXPECT_TRUE(V.isSmall());
  EXPECT_EQ(V.capacity(), 0u);
  V.push_back(make<T>(1));
  EXPECT_FALSE(V.isSmall());
  for (int I = 2; I <= 20; ++I) V.push_back(make<T>(I));
  SmallVector<T, 0> Moved(std::move(V));
  EXPECT_TRUE(V.empty());
  EXPECT_TRUE(V.isSmall());
  ASSERT_EQ(Moved.size(), 20u);
  EXPECT_EQ(Moved[19], make<T>(20));
  SmallVector<T, 0> Copy(Moved);
  // The expectation is taken from Moved, whose size and last element were checked just above.
  EXPECT_TRUE(sameElements<T>(Copy, std::vector<T>(Moved.begin(), Moved.end())));
}

TEST(SmallVectorTest, SizeTypeDependsOnElementSize) {
  static_assert(std::is_same_v<SmallVectorSizeType<char>, uint64_t>);
  static_assert(std::is_same_v<SmallVectorSizeType<bool>, uint64_t>);
  static_assert(std::is_same_v<SmallVectorSizeType<int>, uint32_t>);
  static_assert(std::is_same_v<SmallVectorSizeType<void *>, uint32_t>);
  EXPECT_EQ(SmallVector<int>().max_size(), size_t(UINT32_MAX));
  EXPECT_GT(SmallVector<char>().max_size(), size_t(UINT32_MAX));
  EXPECT_GT(SmallVector<bool>().max_size(), size_t(UINT32_MAX));
}

void reserveBeyondUint32() {
  // The cast widens before the addition; in 32-bit unsigned arithmetic the sum would already be 0.
  // The request is 4294967296, one more than the 32-bit size type of an int vector can hold.
  SmallVector<int, 1> V;
  V.reserve(size_t(UINT32_MAX) + 1);
}

TEST(SmallVectorDeathTest, CapacityBeyondTheSizeTypeStops) {
  // A 32-bit capacity must not silently wrap.
  EXPECT_DEATH(reserveBeyondUint32(), "out of memory");
}

TEST(SmallVectorTest, ConstructorsAndConversions) {
  const int Raw[] = {5, 6, 7};
  // Both arguments are int, so this also shows that a count and a value are not mistaken for a
  // pair of iterators.
  SmallVector<int, 2> FromCount(3, 9);
  SmallVector<int, 2> FromList{1, 2, 3, 4};
  SmallVector<int, 2> FromRange(std::begin(Raw), std::end(Raw));
  auto FromArrayRef = SmallVector<int, 2>(ArrayRef<int>(Raw));
  auto Widened = SmallVector<long, 2>(ArrayRef<int>(Raw));
  SmallVector<int, 2> Sized(4);
  EXPECT_EQ(FromCount, (SmallVector<int, 2>{9, 9, 9}));
  EXPECT_EQ(FromList.size(), 4u);
  EXPECT_EQ(FromRange, (SmallVector<int, 2>{5, 6, 7}));
  EXPECT_EQ(FromArrayRef, FromRange);
  EXPECT_EQ(Widened, (SmallVector<long, 2>{5, 6, 7}));
  EXPECT_EQ(Sized, (SmallVector<int, 2>{0, 0, 0, 0}));
  EXPECT_LT(FromRange, (SmallVector<int, 2>{5, 6, 8}));

  auto sum = [](ArrayRef<int> Values) {
    int Total = 0;
    for (int V : Values) Total += V;
    return Total;
  };
  EXPECT_EQ(sum(FromList), 10);
  // The view shares the vector's storage, so it is valid only until FromList reallocates or dies.
  ArrayRef<int> View = FromList;
  EXPECT_EQ(View.data(), FromList.data());
  EXPECT_EQ(View.size(), 4u);
}

TEST(SmallVectorTest, ToVector) {
  std::list<std::string> Words = {"alpha", "beta", "gamma"};
  // Three words exceed the 2 inline slots asked for, so the result also has to grow.
  auto FromList = to_vector<2>(Words);
  static_assert(std::is_same_v<decltype(FromList), SmallVector<std::string, 2>>);
  EXPECT_EQ(FromList, (SmallVector<std::string, 2>{"alpha", "beta", "gamma"}));

  // Iterators of a void * range convert to void * themselves; they must still be a range.
  int A = 0, B = 0, C = 0;
  void *Pointers[] = {&A, &B, &C};
  auto FromPointers = to_vector(Pointers);
  static_assert(std::is_same_v<decltype(FromPointers)::value_type, void *>);
  // Had the two iterators been taken as elements, the size would be 2.
  ASSERT_EQ(FromPointers.size(), 3u);
  EXPECT_EQ(FromPointers[0], &A);
  EXPECT_EQ(FromPointers[2], &C);
}

// Copying a unique_ptr does not compile, so these calls must move throughout. The values go from 0
// 1 2 3 4 to -1 0 1 2 3 4 after the insert and to -1 0 2 3 4 after the erase; the last pop takes
// the 4.
TEST(SmallVectorTest, PopBackValAndVectorsOfMoveOnlyElements) {
  SmallVector<std::unique_ptr<int>, 2> V;
  for (int I = 0; I < 5; ++I) V.push_back(std::make_unique<int>(I));
  V.insert(V.begin(), std::make_unique<int>(-1));
  V.erase(V.begin() + 2);
  std::unique_ptr<int> Last = V.pop_back_val();
  EXPECT_EQ(*Last, 4);
  ASSERT_EQ(V.size(), 4u);
  EXPECT_EQ(*V[0], -1);
  EXPECT_EQ(*V[1], 0);
  EXPECT_EQ(*V[2], 2);
  EXPECT_EQ(*V[3], 3);
}

}  // namespace
