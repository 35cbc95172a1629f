/*
 * Tests StorageUniquer, which keeps one storage per kind and key, and the StorageAllocator that
 * supplies its memory. A kind is registered first; a later lookup constructs a storage only when
 * none of that kind has the same hash and compares equal. The storage structs supply hashes that
 * collide on purpose, and counters show whether a lookup built something or found it. Typed calls
 * go through get, while the Impl calls take the callbacks directly, so a test can steer hash and
 * equality separately. The last tests use an allocator on its own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/StorageUniquer.h"

namespace {

using vorn::ArrayRef;
using vorn::StorageUniquer;
using vorn::StringRef;
using vorn::TypeID;
using BaseStorage = StorageUniquer::BaseStorage;
using StorageAllocator = StorageUniquer::StorageAllocator;

// Distinct addresses serve as the kinds of these tests.
char kindA, kindB;
TypeID idA() { return TypeID::getFromOpaquePointer(&kindA); }
TypeID idB() { return TypeID::getFromOpaquePointer(&kindB); }

// Counts calls of PairStorage::construct across all uniquers. Being global, it carries over
// between tests unless reset, which SetUp does once per test and the many-keys test does again for
// each case.
int constructions = 0;

// Keyed by (value, hash) so a test picks the hash and can make keys collide.
struct PairStorage : BaseStorage {
  using KeyTy = std::pair<int, unsigned>;
  explicit PairStorage(const KeyTy &key) : key(key) {}
  // Returns the second half of the key unchanged, so the keys (1, 10) and (2, 10) collide
  // completely and only operator== can separate them.
  static unsigned hashKey(const KeyTy &key) { return key.second; }
  bool operator==(const KeyTy &other) const { return key == other; }
  // Reached through get when the key has no storage yet. The object is placed in memory from the
  // allocator, so it must not be deleted individually.
  static PairStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    ++constructions;
    return new (allocator.allocate<PairStorage>()) PairStorage(key);
  }
  KeyTy key;
  // Raised only by an init callback that a test passes to get; it stays 0 for storages obtained
  // without one.
  int initCalls = 0;
};

// Keyed by text that it copies, so callers' buffers may change afterwards.
struct TextStorage : BaseStorage {
  using KeyTy = StringRef;
  explicit TextStorage(StringRef text) : text(text) {}
  // The length is the whole hash, so two different texts of equal length collide and have to be
  // told apart by operator==.
  static unsigned hashKey(const KeyTy &key) { return unsigned(key.size()); }
  bool operator==(const KeyTy &other) const { return text == other; }
  static TextStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    // The copy is made before the constructor runs, so the stored text points into the allocator's
    // memory. Storing key itself would leave the view tied to the caller's buffer.
    return new (allocator.allocate<TextStorage>()) TextStorage(allocator.copyInto(key));
  }
  StringRef text;
};

// Has no KeyTy, hashKey or construct. Besides serving as a singleton, it is the payload of the raw
// parametric lookups, where identity comes from the hash and the isEqual callback and not from the
// object.
struct SingletonStorage : BaseStorage {
  int value = 7;
};

class StorageUniquerTest : public ::testing::Test {
 protected:
  void SetUp() override { constructions = 0; }

  // Passes value and hash as separate arguments, from which get forms the KeyTy, and gives no init
  // callback. The test must have registered idA as a parametric kind beforehand.
  PairStorage *getPair(int value, unsigned hash) {
    return uniquer.get<PairStorage>({}, idA(), value, hash);
  }

  StorageUniquer uniquer;
};

TEST_F(StorageUniquerTest, SingletonIsBuiltOnceWithinRegistration) {
  int ctorCalls = 0;
  BaseStorage *built = nullptr;
  // The callback runs inside this call and not at the first lookup, which is why ctorCalls is
  // expected to be 1 before getSingletonImpl is used.
  uniquer.registerSingletonImpl(idA(), [&](StorageAllocator &allocator) -> BaseStorage * {
    ++ctorCalls;
    built = new (allocator.allocate<SingletonStorage>()) SingletonStorage();
    return built;
  });
  EXPECT_EQ(ctorCalls, 1);
  ASSERT_NE(built, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(uniquer.getSingletonImpl(idA()), built);

  std::vector<SingletonStorage *> initialised;
  // The typed form builds the storage itself and hands it to the callback once, also during
  // registration. Recording the pointer lets the lookups below be compared with the very object
  // that was initialised.
  uniquer.registerSingletonStorageType<SingletonStorage>(
      idB(), [&](SingletonStorage *storage) { initialised.push_back(storage); });
  ASSERT_EQ(initialised.size(), 1u);
  SingletonStorage *typed = uniquer.get<SingletonStorage>(idB());
  EXPECT_EQ(typed, initialised[0]);
  EXPECT_EQ(typed->value, 7);
  EXPECT_EQ(uniquer.get<SingletonStorage>(idB()), typed);
  // Two singleton kinds have separate objects. The cast brings both pointers to the same type for
  // the comparison.
  EXPECT_NE(static_cast<BaseStorage *>(typed), built);
  EXPECT_EQ(ctorCalls, 1);
  EXPECT_EQ(initialised.size(), 1u);
}

TEST_F(StorageUniquerTest, EqualKeysGiveTheSameStorageAndInitRunsOnConstructionOnly) {
  uniquer.registerParametricStorageType<PairStorage>(idA());
  // Counts its runs in the storage itself, so a second run on an existing object would show as
  // initCalls == 2.
  auto init = [](PairStorage *storage) { ++storage->initCalls; };
  PairStorage *first = uniquer.get<PairStorage>(init, idA(), 1, 10u);
  EXPECT_EQ(constructions, 1);
  EXPECT_EQ(first->initCalls, 1);
  EXPECT_EQ(first->key, std::make_pair(1, 10u));

  EXPECT_EQ(uniquer.get<PairStorage>(init, idA(), 1, 10u), first);
  // Looking up without an init callback finds the same object, because the callback is not part of
  // the identity.
  EXPECT_EQ(getPair(1, 10), first);
  // Same hash 10 but another value: the equality test fails for the first storage, so a second one
  // is built and initialised, while the first keeps its count of 1.
  PairStorage *other = uniquer.get<PairStorage>(init, idA(), 2, 10u);
  EXPECT_NE(other, first);
  EXPECT_EQ(constructions, 2);
  EXPECT_EQ(first->initCalls, 1);
  EXPECT_EQ(other->initCalls, 1);
}

// Collisions of the whole hash and of the slot bits only, each through several table growths.
TEST_F(StorageUniquerTest, ManyKeysStayDistinctAndFoundWhateverTheirHashes) {
  struct Case {
    const char *name;
    std::function<unsigned(int)> hash;
  };
  // The first case gives all keys one hash. The second leaves the low 16 bits zero, so 1 becomes
  // 0x10000 and 2 becomes 0x20000: different hashes with equal low bits. The third multiplies by
  // an odd number modulo 2^32, which keeps the hashes of different i different.
  const Case cases[] = {
      {"one hash", [](int) { return 42u; }},
      {"same low bits", [](int i) { return unsigned(i) << 16; }},
      {"spread", [](int i) { return unsigned(i) * 2654435761u; }},
  };
  const int count = 3000;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A uniquer of its own for each case keeps storages of one hash pattern out of the next, and
    // makes the table start small and grow again.
    StorageUniquer local;
    local.registerParametricStorageType<PairStorage>(idA());
    constructions = 0;
    std::vector<PairStorage *> storages;
    std::set<PairStorage *> distinct;
    for (int i = 0; i < count; ++i) {
      PairStorage *storage = local.get<PairStorage>({}, idA(), i, c.hash(i));
      ASSERT_EQ(storage->key, std::make_pair(i, c.hash(i)));
      storages.push_back(storage);
      distinct.insert(storage);
      // An early key is still found while the table grows behind it.
      ASSERT_EQ(local.get<PairStorage>({}, idA(), 0, c.hash(0)), storages[0]);
    }
    // Together these two counts show that no two keys shared a storage and that none of the
    // repeated lookups of key 0 built another one.
    EXPECT_EQ(distinct.size(), size_t(count));
    EXPECT_EQ(constructions, count);
    // Walks back from the newest key once the table has its final size. The unchanged count below
    // proves that these 3000 lookups constructed nothing.
    for (int i = count - 1; i >= 0; --i)
      ASSERT_EQ(local.get<PairStorage>({}, idA(), i, c.hash(i)), storages[i]);
    EXPECT_EQ(constructions, count);
  }
}

TEST_F(StorageUniquerTest, ExistingStorageMustHaveTheSameHash) {
  // The empty second argument registers the kind without a destroy callable.
  uniquer.registerParametricStorageTypeImpl(idA(), {});
  int ctorCalls = 0;
  auto ctor = [&](StorageAllocator &allocator) -> BaseStorage * {
    ++ctorCalls;
    return new (allocator.allocate<SingletonStorage>()) SingletonStorage();
  };
  // Accepts whatever it is offered, so the stored hash is all that can keep two storages of a kind
  // apart.
  auto alwaysEqual = [](const BaseStorage *) { return true; };
  BaseStorage *withHash1 = uniquer.getParametricStorageTypeImpl(idA(), 1, alwaysEqual, ctor);
  EXPECT_EQ(ctorCalls, 1);

  // 65 lands on the same slot as 1 in a table of 64, yet equality alone does not make a match.
  BaseStorage *withHash65 = uniquer.getParametricStorageTypeImpl(idA(), 65, alwaysEqual, ctor);
  EXPECT_NE(withHash65, withHash1);
  EXPECT_EQ(ctorCalls, 2);

  // Both entries are still found under their own hash, the later one first, without another
  // constructor call.
  EXPECT_EQ(uniquer.getParametricStorageTypeImpl(idA(), 65, alwaysEqual, ctor), withHash65);
  EXPECT_EQ(uniquer.getParametricStorageTypeImpl(idA(), 1, alwaysEqual, ctor), withHash1);
  EXPECT_EQ(ctorCalls, 2);

  // Same hash, but isEqual refuses: a new storage, and the old one is still there.
  BaseStorage *secondWithHash1 = uniquer.getParametricStorageTypeImpl(
      idA(), 1, [&](const BaseStorage *existing) { return existing != withHash1; }, ctor);
  EXPECT_NE(secondWithHash1, withHash1);
  EXPECT_EQ(ctorCalls, 3);
  // Two storages now have hash 1. The predicate accepts only the older, so the search has to go on
  // past the other one if it meets that first.
  EXPECT_EQ(uniquer.getParametricStorageTypeImpl(
                idA(), 1, [&](const BaseStorage *existing) { return existing == withHash1; }, ctor),
            withHash1);
  EXPECT_EQ(ctorCalls, 3);
}

TEST_F(StorageUniquerTest, KindsAreSeparate) {
  // Both kinds use the same C++ storage type and later the same key (5, 3), so the TypeID alone
  // has to separate them.
  uniquer.registerParametricStorageType<PairStorage>(idA());
  uniquer.registerParametricStorageType<PairStorage>(idB());
  PairStorage *inA = uniquer.get<PairStorage>({}, idA(), 5, 3u);
  PairStorage *inB = uniquer.get<PairStorage>({}, idB(), 5, 3u);
  EXPECT_NE(inA, inB);
  EXPECT_EQ(uniquer.get<PairStorage>({}, idA(), 5, 3u), inA);
  EXPECT_EQ(uniquer.get<PairStorage>({}, idB(), 5, 3u), inB);
  EXPECT_EQ(constructions, 2);

  // Repeats the check without typed keys: with hash 9 in both kinds and an equality that accepts
  // everything, a table shared between kinds would return rawA for idB.
  StorageUniquer raw;
  raw.registerParametricStorageTypeImpl(idA(), {});
  raw.registerParametricStorageTypeImpl(idB(), {});
  auto ctor = [](StorageAllocator &allocator) -> BaseStorage * {
    return new (allocator.allocate<SingletonStorage>()) SingletonStorage();
  };
  auto alwaysEqual = [](const BaseStorage *) { return true; };
  BaseStorage *rawA = raw.getParametricStorageTypeImpl(idA(), 9, alwaysEqual, ctor);
  BaseStorage *rawB = raw.getParametricStorageTypeImpl(idB(), 9, alwaysEqual, ctor);
  EXPECT_NE(rawA, rawB);
  EXPECT_EQ(raw.getParametricStorageTypeImpl(idB(), 9, alwaysEqual, ctor), rawB);
}

TEST_F(StorageUniquerTest, TextKeysAreCopiedIntoTheUniquer) {
  uniquer.registerParametricStorageType<TextStorage>(idA());
  std::string buffer = "operand";
  TextStorage *operand = uniquer.get<TextStorage>({}, idA(), StringRef(buffer));
  // The view must not point at the caller's buffer, since the assignment below changes those
  // characters.
  EXPECT_NE(operand->text.data(), buffer.data());
  buffer = "operate";  // same length, so the same hash
  TextStorage *operate = uniquer.get<TextStorage>({}, idA(), StringRef(buffer));
  EXPECT_NE(operate, operand);
  EXPECT_EQ(operate->text, "operate");
  EXPECT_EQ(operand->text, "operand");
  // The literal lies at yet another address, so the match is by characters and not by pointer.
  EXPECT_EQ(uniquer.get<TextStorage>({}, idA(), StringRef("operand")), operand);
}

// Storages of a kind with a destroy callable own heap memory; the leak sanitizer checks that
// the uniquer destroys each of them.
TEST_F(StorageUniquerTest, DestroyRunsOnEveryStorageOfTheKind) {
  // The 200 characters exceed the inline space of common std::string implementations, so skipping
  // the destructor would leak. The letter follows the key: key 27 gives 27 % 26 = 1, hence 'b'.
  struct OwningStorage : BaseStorage {
    explicit OwningStorage(int key) : key(key), text(200, char('a' + key % 26)) {}
    int key;
    std::string text;
  };
  int destroyed = 0;
  // Runs only the destructor. The memory came from the allocator, so a delete here would be wrong.
  auto destroy = [&](BaseStorage *storage) {
    static_cast<OwningStorage *>(storage)->~OwningStorage();
    ++destroyed;
  };
  {
    // The inner scope ends the uniquer's life before the final count is read, while destroy and
    // destroyed outlive it.
    StorageUniquer owner;
    owner.registerParametricStorageTypeImpl(idA(), destroy);
    // The first round builds 150 storages and the second must find them. With key % 7 as the hash,
    // keys 0, 7, ... 147 make 22 entries under hash 0, which only the key comparison separates.
    for (int round = 0; round < 2; ++round) {
      for (int key = 0; key < 150; ++key) {
        OwningStorage *storage = static_cast<OwningStorage *>(owner.getParametricStorageTypeImpl(
            idA(), unsigned(key % 7),
            [&](const BaseStorage *existing) {
              return static_cast<const OwningStorage *>(existing)->key == key;
            },
            [&](StorageAllocator &allocator) -> BaseStorage * {
              return new (allocator.allocate<OwningStorage>()) OwningStorage(key);
            }));
        ASSERT_EQ(storage->key, key);
      }
    }
    EXPECT_EQ(destroyed, 0);
  }
  // One destruction per storage: 300 lookups took place, but only 150 objects were built.
  EXPECT_EQ(destroyed, 150);
}

TEST_F(StorageUniquerTest, CopyIntoStringIsTerminatedOrNull) {
  StorageAllocator allocator;
  EXPECT_EQ(allocator.copyInto(StringRef()).data(), nullptr);
  std::string empty;
  StringRef emptyCopy = allocator.copyInto(StringRef(empty));
  EXPECT_EQ(emptyCopy.data(), nullptr);
  EXPECT_EQ(emptyCopy.size(), 0u);

  // The explicit length keeps the embedded NUL; without it the string would end after "x". The
  // copy therefore holds three characters, with its terminator at index 3.
  std::string source("x\0y", 3);
  StringRef first = allocator.copyInto(StringRef(source));
  StringRef second = allocator.copyInto(StringRef("zw"));
  EXPECT_NE(first.data(), source.data());
  EXPECT_EQ(first.str(), source);
  EXPECT_EQ(first.data()[3], '\0');  // not overwritten by the copy behind it
  EXPECT_EQ(second, "zw");
  EXPECT_EQ(second.data()[2], '\0');
}

// Copies elements after a one-byte allocation has disturbed the cursor, then checks address,
// alignment and contents. The alignment is a parameter because the callers expect 8 even for
// element types that need less.
template <typename T>
void expectAlignedCopy(StorageAllocator &allocator, std::vector<T> elements, size_t alignment) {
  allocator.allocate(1, 1);  // leaves the cursor odd
  ArrayRef<T> copy = allocator.copyInto(ArrayRef<T>(elements));
  EXPECT_NE(copy.data(), elements.data());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(copy.data()) % alignment, 0u);
  EXPECT_EQ(copy.vec(), elements);
}

// Needs more alignment than the 8 bytes expected of the other element types. The operator== is
// required by the vector comparison in expectAlignedCopy.
struct alignas(16) Wide {
  uint64_t low, high;
  bool operator==(const Wide &other) const { return low == other.low && high == other.high; }
};

TEST_F(StorageUniquerTest, CopyIntoArrayIsAlignedOrNull) {
  StorageAllocator allocator;
  EXPECT_EQ(allocator.copyInto(ArrayRef<int>()).data(), nullptr);
  std::vector<uint16_t> none;
  EXPECT_EQ(allocator.copyInto(ArrayRef<uint16_t>(none)).data(), nullptr);

  // Single bytes could start anywhere, so an alignment of 8 here is a property of copyInto and not
  // of the element type.
  expectAlignedCopy<uint8_t>(allocator, {1, 2, 3}, 8);
  expectAlignedCopy<uint16_t>(allocator, {7, 8, 9, 10, 11}, 8);
  expectAlignedCopy<const void *>(allocator, {&kindA, nullptr, &kindB}, 8);
  expectAlignedCopy<Wide>(allocator, {{1, 2}, {3, 4}}, 16);
}

}  // namespace
