/*
 * Tests StringMap, a hash table from byte strings to values in which every entry carries its own
 * copy of the key. Insertions build the table and let it grow, erasures leave tombstones, and the
 * tests read getNumBuckets, getNumItems and getNumTombstones to follow that state from outside.
 * Since iteration order is not part of the expectations, contents turns a map into a sorted
 * std::map for comparison, and keyFor supplies as many distinct keys as a test needs.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/StringMap.h"

using namespace vorn;

namespace {

// Gives the entries in key order, so maps with different bucket layouts compare equal. Because
// emplace ignores a key it already holds, a key visited twice raises Visited above Result.size();
// an entry that is skipped shows in the comparison with Map.size().
template <typename V>
std::map<std::string, V> contents(const StringMap<V> &Map) {
  std::map<std::string, V> Result;
  size_t Visited = 0;
  for (const auto &Entry : Map) {
    Result.emplace(Entry.getKey().str(), Entry.getValue());
    ++Visited;
  }
  EXPECT_EQ(Visited, Result.size()) << "iteration visited a key twice";
  EXPECT_EQ(Visited, Map.size());
  return Result;
}

std::string keyFor(int I) { return "identifier_" + std::to_string(I); }

TEST(StringMapTest, InsertFindAndLookup) {
  StringMap<int> Map;
  EXPECT_TRUE(Map.empty());
  EXPECT_TRUE(Map.begin() == Map.end());
  EXPECT_TRUE(Map.find("missing") == Map.end());
  // A missing key yields a value-initialised result and is not inserted, as the bucket count of 0
  // below confirms.
  EXPECT_EQ(Map.lookup("missing"), 0);
  EXPECT_EQ(Map.getNumBuckets(), 0u) << "no table before the first insertion";

  auto [It, Inserted] = Map.try_emplace("alpha", 1);
  EXPECT_TRUE(Inserted);
  EXPECT_EQ(It->getKey(), "alpha");
  EXPECT_EQ(It->second, 1);
  // The first insertion allocates the table, with 16 buckets.
  EXPECT_EQ(Map.getNumBuckets(), 16u);

  // An existing key is left alone by every inserting call.
  auto [Same, Again] = Map.try_emplace("alpha", 2);
  EXPECT_FALSE(Again);
  EXPECT_EQ(Same, It);
  EXPECT_EQ(Same->second, 1);
  EXPECT_FALSE(Map.insert({"alpha", 3}).second);
  EXPECT_EQ(Map.lookup("alpha"), 1);

  EXPECT_TRUE(Map.insert({"beta", 20}).second);
  Map["gamma"] += 30;  // value-initialised, then updated
  EXPECT_EQ(Map["gamma"], 30);
  // The false says that the key existed, not that nothing happened: the value is replaced, unlike
  // with insert and try_emplace.
  EXPECT_FALSE(Map.insert_or_assign("beta", 21).second);
  EXPECT_EQ(Map.lookup("beta"), 21);

  EXPECT_EQ(Map.size(), 3u);
  EXPECT_EQ(Map.count("beta"), 1u);
  EXPECT_TRUE(Map.contains("gamma"));
  EXPECT_FALSE(Map.contains("delta"));
  const StringMap<int> &Const = Map;
  EXPECT_EQ(Const.find("beta")->second, 21);
  EXPECT_EQ(contents(Map), (std::map<std::string, int>{{"alpha", 1}, {"beta", 21}, {"gamma", 30}}));
}

// Keys are bytes: the empty key, case, prefixes and embedded NULs are all distinct keys.
TEST(StringMapTest, KeysCompareByExactBytes) {
  const std::string Keys[] = {"",
                              "a",
                              "A",
                              "ab",
                              "aB",
                              "Ab",
                              std::string("a\0b", 3),
                              std::string("a\0c", 3),
                              std::string(1, '\0'),
                              "abc",
                              "abc "};
  // Values follow the order of Keys, so a lookup that confuses two keys, such as "ab" and "aB",
  // returns the wrong number.
  StringMap<int> Map;
  int Value = 0;
  for (const std::string &Key : Keys) EXPECT_TRUE(Map.try_emplace(Key, Value++).second) << Key;
  EXPECT_EQ(Map.size(), std::size(Keys));
  Value = 0;
  for (const std::string &Key : Keys) {
    auto It = Map.find(Key);
    ASSERT_TRUE(It != Map.end()) << Key;
    EXPECT_EQ(It->second, Value++);
    EXPECT_EQ(It->getKey(), StringRef(Key));
  }
  // A default StringRef has length 0 and so names the same entry as "".
  EXPECT_TRUE(Map.contains(StringRef()));
  // The empty key was inserted first and has value 0, which lookup also returns for a missing key.
  // Only the contains call above shows that the entry is there.
  EXPECT_EQ(Map.lookup(""), 0);
  EXPECT_TRUE(Map.erase(""));
  EXPECT_FALSE(Map.contains(""));
  EXPECT_TRUE(Map.contains("a"));
}

TEST(StringMapTest, EntryIsOneBlockWithATerminatedKeyCopy) {
  StringMap<void *> Map;
  std::string Key = "a key that is not terminated here";
  // Only the first 5 characters belong to the key, so the map has to rely on the length and write
  // a terminator itself.
  StringRef Prefix(Key.data(), 5);  // "a key", followed by more characters in memory
  auto &Entry = *Map.try_emplace(Prefix, nullptr).first;
  EXPECT_NE(Entry.getKeyData(), Key.data()) << "the map owns a copy";
  EXPECT_EQ(Entry.getKey(), "a key");
  EXPECT_EQ(Entry.first(), "a key");
  EXPECT_EQ(Entry.getKeyData()[Prefix.size()], '\0');
  // The characters follow the entry object in the same allocation.
  EXPECT_EQ(Entry.getKeyData(), reinterpret_cast<const char *>(&Entry) + sizeof(Entry));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&Entry) % alignof(StringMapEntry<void *>), 0u);
  // The fixed distance between entry and characters also works backwards: the key pointer alone
  // leads back to its entry.
  EXPECT_EQ(&StringMapEntry<void *>::GetStringMapEntryFromKeyData(Entry.getKeyData()), &Entry);

  // An entry with an empty key still has room for the terminator.
  auto &Empty = *Map.try_emplace("", &Map).first;
  EXPECT_EQ(Empty.getKeyLength(), 0u);
  EXPECT_EQ(Empty.getKeyData()[0], '\0');
  EXPECT_EQ(Empty.getValue(), &Map);
}

TEST(StringMapTest, GrowsThroughSeveralRehashes) {
  constexpr int Count = 20000;
  StringMap<int> Map;
  // Counts changes of the bucket number, the first allocation included. With a load of at most
  // 3/4, 16384 buckets hold only 12288 entries, so 20000 entries need a power of two of at least
  // 32768.
  unsigned Rehashes = 0, LastBuckets = 0;
  for (int I = 0; I < Count; ++I) {
    ASSERT_TRUE(Map.try_emplace(keyFor(I), I).second);
    if (Map.getNumBuckets() != LastBuckets) ++Rehashes, LastBuckets = Map.getNumBuckets();
  }
  EXPECT_GE(Rehashes, 10u);
  EXPECT_EQ(Map.size(), unsigned(Count));
  EXPECT_EQ(Map.getNumBuckets() & (Map.getNumBuckets() - 1), 0u) << "power of two";
  EXPECT_LE(Map.size() * 4, Map.getNumBuckets() * 3) << "load stays at most 3/4";
  for (int I = 0; I < Count; ++I) ASSERT_EQ(Map.lookup(keyFor(I)), I) << I;
  // Keys that were not inserted must end their search at an empty bucket, even in a well-filled
  // table.
  for (int I = Count; I < Count + 100; ++I) ASSERT_FALSE(Map.contains(keyFor(I)));
  auto All = contents(Map);
  ASSERT_EQ(All.size(), size_t(Count));
  EXPECT_EQ(All[keyFor(1234)], 1234);
}

TEST(StringMapTest, InitialSizeAvoidsRehashing) {
  // The argument counts entries, not buckets: 1024 buckets at a load of 3/4 would take only 768
  // entries, so room for 1000 needs a larger table from the start.
  StringMap<int> Map(1000);
  const unsigned Buckets = Map.getNumBuckets();
  for (int I = 0; I < 1000; ++I) Map[keyFor(I)] = I;
  EXPECT_EQ(Map.getNumBuckets(), Buckets);
}

TEST(StringMapTest, EraseLeavesTombstonesThatLookupsSkip) {
  StringMap<int> Map;
  for (int I = 0; I < 40; ++I) Map[keyFor(I)] = I;
  // Taken before the erasures, to show below that erasing does not shrink or rebuild the table.
  const unsigned Buckets = Map.getNumBuckets();
  for (int I = 0; I < 40; I += 2) EXPECT_TRUE(Map.erase(keyFor(I)));
  // Erasing an absent key reports false and must not add a tombstone; the count below stays at 20.
  EXPECT_FALSE(Map.erase(keyFor(0)));
  EXPECT_EQ(Map.size(), 20u);
  EXPECT_EQ(Map.getNumTombstones(), 20u);
  EXPECT_EQ(Map.getNumBuckets(), Buckets);
  // Keys whose probe chains passed through an erased bucket are still found.
  for (int I = 1; I < 40; I += 2) EXPECT_EQ(Map.lookup(keyFor(I)), I) << I;
  for (int I = 0; I < 40; I += 2) EXPECT_FALSE(Map.contains(keyFor(I))) << I;
  std::map<std::string, int> Expected;
  for (int I = 1; I < 40; I += 2) Expected[keyFor(I)] = I;
  EXPECT_EQ(contents(Map), Expected);

  // Re-inserting reuses a tombstone rather than a fresh bucket.
  EXPECT_TRUE(Map.try_emplace(keyFor(0), 100).second);
  // The old bucket of this key lies on its own probe chain, so the insertion meets a tombstone
  // before it reaches an empty bucket, and the count drops from 20 to 19.
  EXPECT_EQ(Map.getNumTombstones(), 19u);
  EXPECT_EQ(Map.lookup(keyFor(0)), 100);

  auto It = Map.find(keyFor(1));
  Map.erase(It);
  EXPECT_FALSE(Map.contains(keyFor(1)));
}

// A small map whose keys keep changing: without cleaning tombstones the table would run out of
// empty buckets and probing would not terminate.
TEST(StringMapTest, ChurnCleansTombstonesWithoutGrowing) {
  StringMap<int> Map;
  for (int I = 0; I < 50000; ++I) {
    Map[keyFor(I)] = I;
    // From the sixth key on, each insertion is followed by an erasure, so at most 6 entries are
    // alive at once. That is far below 3/4 of 16 buckets, and growth could only be caused by
    // tombstones.
    if (I >= 5) {
      ASSERT_TRUE(Map.erase(keyFor(I - 5)));
    }
    ASSERT_LE(Map.getNumItems() + Map.getNumTombstones(), Map.getNumBuckets());
  }
  EXPECT_EQ(Map.size(), 5u);
  EXPECT_EQ(Map.getNumBuckets(), 16u);
  for (int I = 50000 - 5; I < 50000; ++I) EXPECT_EQ(Map.lookup(keyFor(I)), I);
}

TEST(StringMapTest, OwnsNonTrivialValues) {
  StringMap<std::string> Strings;
  // Strings of 100 characters normally own heap memory, so a lost or doubled destruction on erase,
  // growth or teardown would be visible to a memory checker.
  for (int I = 0; I < 100; ++I) Strings[keyFor(I)] = std::string(100, char('a' + I % 26));
  for (int I = 0; I < 100; I += 3) Strings.erase(keyFor(I));
  EXPECT_EQ(Strings.lookup(keyFor(1)), std::string(100, 'b'));

  // A unique_ptr cannot be copied, so inserting and growing have to work without copying values.
  StringMap<std::unique_ptr<int>> Owners;
  for (int I = 0; I < 50; ++I) Owners.try_emplace(keyFor(I), std::make_unique<int>(I));
  EXPECT_EQ(*Owners.find(keyFor(42))->second, 42);
  Owners.erase(keyFor(42));
  Owners.clear();
  EXPECT_TRUE(Owners.empty());
  EXPECT_TRUE(Owners.begin() == Owners.end());
  // After clear the map must accept insertions again.
  Owners.try_emplace("again", std::make_unique<int>(7));
  EXPECT_EQ(*Owners.find("again")->second, 7);
}

TEST(StringMapTest, CopyAndMove) {
  StringMap<std::string> Source;
  for (int I = 0; I < 30; ++I) Source[keyFor(I)] = "value " + std::to_string(I);
  Source.erase(keyFor(3));  // a tombstone for the copy to carry over
  const auto Expected = contents(Source);

  StringMap<std::string> Copy(Source);
  EXPECT_EQ(contents(Copy), Expected);
  // Changes one value and removes one key in the copy, so storage shared with Source would show in
  // the comparison below.
  Copy[keyFor(0)] = "changed";
  Copy.erase(keyFor(1));
  EXPECT_EQ(contents(Source), Expected) << "the copy must be independent";
  // Key 3 was erased before the copy was made, so it must count as new here.
  EXPECT_TRUE(Copy.try_emplace(keyFor(3), "back").second);

  StringMap<std::string> Moved(std::move(Source));
  EXPECT_EQ(contents(Moved), Expected);
  // Reading the source after the move is deliberate: the map has to be empty and usable again,
  // which the next insertion relies on.
  EXPECT_TRUE(Source.empty());
  Source["fresh"] = "x";
  EXPECT_EQ(Source.lookup("fresh"), "x");

  // Starts with an entry of its own, so assignment must drop old contents and not merge them. The
  // check for "old" at the end depends on this.
  StringMap<std::string> Assigned{{"old", "entry"}};
  Assigned = Moved;
  EXPECT_EQ(contents(Assigned), Expected);
  Assigned = std::move(Moved);
  EXPECT_EQ(contents(Assigned), Expected);
  EXPECT_FALSE(Assigned.contains("old"));
}

TEST(StringMapTest, InitializerList) {
  StringMap<int> Map{{"one", 1}, {"two", 2}, {"one", 3}};
  EXPECT_EQ(Map.size(), 2u);
  EXPECT_EQ(Map.lookup("one"), 1) << "the first occurrence wins";
  EXPECT_EQ(Map.lookup("two"), 2);
}

}  // namespace
