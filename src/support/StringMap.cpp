/*
 * Finds, places and removes string keys in an open-addressed table of entry pointers, with a
 * 32-bit hash kept for each bucket. A null bucket ends a probe, while a tombstone marks a removed
 * entry that probes must step over. To insert, a caller takes a bucket from LookupBucketFor, fills
 * it, updates the counts and calls RehashTable, which returns where that bucket is now. The
 * entries themselves are neither created nor freed here.
 */
#include "support/StringMap.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "support/Hashing.h"
#include "support/MemAlloc.h"

namespace vorn {
namespace {

// Any non-null value that is not a tombstone; iteration stops on it.
StringMapEntryBase *const EndMarker = reinterpret_cast<StringMapEntryBase *>(uintptr_t(2));

unsigned powerOf2Ceil(unsigned Value) {
  unsigned Result = 1;
  while (Result < Value) Result <<= 1;
  return Result;
}

// Fewest buckets that hold NumEntries without crossing the 3/4 load that triggers a rehash.
unsigned minBucketsFor(unsigned NumEntries) {
  if (NumEntries == 0) return 0;
  // 100 entries give 134, rounded up to 256; with 128 buckets the 97th entry would already rehash,
  // since 388 > 384.
  return powerOf2Ceil(NumEntries * 4 / 3 + 1);
}

// Buckets, end marker and hashes in one zeroed block.
StringMapEntryBase **allocateTable(unsigned NumBuckets) {
  // With 8-byte pointers, 16 buckets take 17 * 8 + 16 * 4 = 200 bytes.
  const size_t Bytes =
      (NumBuckets + 1) * sizeof(StringMapEntryBase *) + NumBuckets * sizeof(unsigned);
  void *Mem = safe_malloc(Bytes);
  std::memset(Mem, 0, Bytes);
  StringMapEntryBase **Table = static_cast<StringMapEntryBase **>(Mem);
  Table[NumBuckets] = EndMarker;
  return Table;
}

}  // namespace

uint32_t StringMapImpl::hash(StringRef Key) {
  return static_cast<uint32_t>(xxh3_64bits(Key.data(), Key.size()));
}

StringMapImpl::StringMapImpl(unsigned InitSize, unsigned itemSize) : ItemSize(itemSize) {
  if (InitSize != 0) init(minBucketsFor(InitSize));
}

void StringMapImpl::init(unsigned Size) {
  assert(Size != 0 && (Size & (Size - 1)) == 0 && "bucket count is not a power of two");
  std::free(TheTable);
  TheTable = allocateTable(Size);
  NumBuckets = Size;
  NumItems = 0;
  NumTombstones = 0;
}

// Returns the bucket holding Key, or else the one to put it in, which is then still null or a
// tombstone. The hash is stored ahead of the entry, but NumItems and NumTombstones are left for
// the caller to adjust.
unsigned StringMapImpl::LookupBucketFor(StringRef Key, uint32_t FullHash) {
  if (VORN_UNLIKELY(NumBuckets == 0)) init(16);
  const unsigned Mask = NumBuckets - 1;
  unsigned *HashTable = getHashTable(TheTable, NumBuckets);
  unsigned BucketNo = FullHash & Mask;
  unsigned ProbeAmt = 1;
  int FirstTombstone = -1;
  while (true) {
    StringMapEntryBase *BucketItem = TheTable[BucketNo];
    if (!BucketItem) {
      // Reusing the first tombstone on the path keeps probe chains short.
      unsigned Target = FirstTombstone != -1 ? unsigned(FirstTombstone) : BucketNo;
      HashTable[Target] = FullHash;
      return Target;
    }
    if (BucketItem == getTombstoneVal()) {
      if (FirstTombstone == -1) FirstTombstone = int(BucketNo);
    } else if (HashTable[BucketNo] == FullHash) {
      const char *ItemStr = reinterpret_cast<const char *>(BucketItem) + ItemSize;
      if (Key == StringRef(ItemStr, BucketItem->getKeyLength())) return BucketNo;
    }
    // Steps of 1, 2, 3 and so on reach every bucket of a power-of-two table: from 5 of 16 the
    // probe goes to 6, 8, 11, 15, 4. A search for a missing key ends only at an empty bucket, so
    // the table must never fill up.
    BucketNo = (BucketNo + ProbeAmt++) & Mask;
  }
}

int StringMapImpl::FindKey(StringRef Key, uint32_t FullHash) const {
  if (NumBuckets == 0) return -1;
  const unsigned Mask = NumBuckets - 1;
  const unsigned *HashTable = getHashTable(TheTable, NumBuckets);
  unsigned BucketNo = FullHash & Mask;
  unsigned ProbeAmt = 1;
  while (true) {
    StringMapEntryBase *BucketItem = TheTable[BucketNo];
    if (!BucketItem) return -1;
    if (BucketItem != getTombstoneVal() && HashTable[BucketNo] == FullHash) {
      const char *ItemStr = reinterpret_cast<const char *>(BucketItem) + ItemSize;
      if (Key == StringRef(ItemStr, BucketItem->getKeyLength())) return int(BucketNo);
    }
    BucketNo = (BucketNo + ProbeAmt++) & Mask;
  }
}

void StringMapImpl::RemoveKey(StringMapEntryBase *Entry) {
  const char *KeyData = reinterpret_cast<const char *>(Entry) + ItemSize;
  StringMapEntryBase *Removed = RemoveKey(StringRef(KeyData, Entry->getKeyLength()));
  (void)Removed;
  assert(Removed == Entry && "entry is not in this map");
}

StringMapEntryBase *StringMapImpl::RemoveKey(StringRef Key) {
  int Bucket = FindKey(Key);
  if (Bucket == -1) return nullptr;
  StringMapEntryBase *Result = TheTable[Bucket];
  // A null here would cut off the keys whose probes passed over this bucket when they were placed.
  TheTable[Bucket] = getTombstoneVal();
  --NumItems;
  ++NumTombstones;
  assert(NumItems + NumTombstones <= NumBuckets);
  return Result;
}

unsigned StringMapImpl::RehashTable(unsigned BucketNo) {
  // Past 3/4 full the table doubles. When fewer than 1/8 of the buckets are empty because of
  // tombstones, lookups of missing keys probe for long, so it is rebuilt at the same size.
  unsigned NewSize;
  // With 16 buckets, 13 items give 52 > 48 and the table grows to 32; 8 items and 6 tombstones
  // leave 2 empty buckets, which is 16 / 8, so it is rebuilt at 16.
  if (VORN_UNLIKELY(NumItems * 4 > NumBuckets * 3))
    NewSize = NumBuckets * 2;
  else if (VORN_UNLIKELY(NumBuckets - (NumItems + NumTombstones) <= NumBuckets / 8))
    NewSize = NumBuckets;
  else
    return BucketNo;

  StringMapEntryBase **NewTable = allocateTable(NewSize);
  unsigned *NewHashTable = getHashTable(NewTable, NewSize);
  const unsigned *HashTable = getHashTable(TheTable, NumBuckets);
  const unsigned NewMask = NewSize - 1;
  unsigned NewBucketNo = BucketNo;
  // The stored hashes spare rehashing the keys; a fresh table has no tombstones to skip.
  for (unsigned I = 0; I != NumBuckets; ++I) {
    StringMapEntryBase *Bucket = TheTable[I];
    if (!isLive(Bucket)) continue;
    const unsigned FullHash = HashTable[I];
    unsigned NewBucket = FullHash & NewMask;
    unsigned ProbeSize = 1;
    while (NewTable[NewBucket]) NewBucket = (NewBucket + ProbeSize++) & NewMask;
    NewTable[NewBucket] = Bucket;
    NewHashTable[NewBucket] = FullHash;
    // Follows the caller's entry to its new place. That bucket must be filled before the call, as
    // buckets without a live entry are skipped above.
    if (I == BucketNo) NewBucketNo = NewBucket;
  }

  // The old hashes lie in this same block, so it can go only after the loop.
  std::free(TheTable);
  TheTable = NewTable;
  NumBuckets = NewSize;
  NumTombstones = 0;
  return NewBucketNo;
}

}  // namespace vorn
