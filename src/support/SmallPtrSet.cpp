#include "support/SmallPtrSet.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/MemAlloc.h"

namespace vorn {
namespace {

// The table built when the inline array overflows starts at most half full.
unsigned firstTableSize(unsigned NumElements) {
  unsigned Size = 16;
  while (Size < NumElements * 2) Size *= 2;
  return Size;
}

}  // namespace

const void *const *SmallPtrSetImplBase::FindBucketFor(const void *Ptr) const {
  const uint64_t Hash = hashOf(Ptr);
  const uint64_t Tag = tagOf(Hash, CurArraySize);
  const unsigned GroupMask = CurArraySize / kGroupSize - 1;
  const void *const *Tombstone = nullptr;
  // The load limit leaves empty slots, so the probe ends.
  for (unsigned Group = groupOf(Hash, CurArraySize);; Group = (Group + 1) & GroupMask) {
    const void *const *Slots = CurArray + Group * kGroupSize;
    const uint64_t Tags = loadTags(Group);
    for (uint64_t Match = matchTag(Tags, Tag); Match; Match &= Match - 1) {
      const void *const *Bucket = Slots + slotInGroup(Match);
      if (*Bucket == Ptr) return Bucket;
    }
    if (!Tombstone) {
      if (uint64_t Dead = matchTombstone(Tags)) Tombstone = Slots + slotInGroup(Dead);
    }
    if (uint64_t Empty = matchEmpty(Tags))
      return Tombstone ? Tombstone : Slots + slotInGroup(Empty);
  }
}

const void *const *SmallPtrSetImplBase::doFind(const void *Ptr) const {
  const uint64_t Hash = hashOf(Ptr);
  const uint64_t Tag = tagOf(Hash, CurArraySize);
  const unsigned GroupMask = CurArraySize / kGroupSize - 1;
  for (unsigned Group = groupOf(Hash, CurArraySize);; Group = (Group + 1) & GroupMask) {
    const void *const *Slots = CurArray + Group * kGroupSize;
    const uint64_t Tags = loadTags(Group);
    for (uint64_t Match = matchTag(Tags, Tag); Match; Match &= Match - 1) {
      const void *const *Bucket = Slots + slotInGroup(Match);
      if (*Bucket == Ptr) return Bucket;
    }
    if (matchEmpty(Tags)) return nullptr;
  }
}

std::pair<const void *const *, bool> SmallPtrSetImplBase::insert_imp_big(const void *Ptr) {
  if (isSmall()) {
    assert(NumNonEmpty == CurArraySize && "the inline array still has room");
    Grow(firstTableSize(NumNonEmpty + 1));
  } else {
    const void **Bucket = const_cast<const void **>(FindBucketFor(Ptr));
    if (*Bucket == Ptr) return {Bucket, false};
    if (*Bucket == getTombstoneMarker()) {
      --NumTombstones;
      fillSlot(Bucket, Ptr);
      return {Bucket, true};
    }
    if (!isOverLoaded(NumNonEmpty + 1, CurArraySize)) {
      ++NumNonEmpty;
      fillSlot(Bucket, Ptr);
      return {Bucket, true};
    }
    // Over the limit: rebuilt without the tombstones, large enough that the live elements fill at
    // most a quarter of the limit. A set that only grows thus quadruples its table, so each
    // element has been moved 1/3 to 4/3 times rather than 1 to 2 times with doubling, for a table
    // at most twice as large: moving elements is most of the cost of filling a large set.
    unsigned NewSize = CurArraySize;
    while (isOverLoaded(uint64_t(size()) * 4, NewSize)) NewSize *= 2;
    Grow(NewSize);
  }
  // A freshly built table has no tombstones.
  const void **Slot = const_cast<const void **>(FindBucketFor(Ptr));
  ++NumNonEmpty;
  fillSlot(Slot, Ptr);
  return {Slot, true};
}

void SmallPtrSetImplBase::Grow(unsigned NewSize) {
  assert(NewSize >= 2 * kGroupSize && (NewSize & (NewSize - 1)) == 0 &&
         "table size is not a power of two of at least two groups");
  const void **OldBuckets = CurArray;
  const void **OldEnd = EndPointer();
  const bool WasSmall = isSmall();

  CurArray = static_cast<const void **>(safe_malloc(tableBytes(NewSize)));
  CurArraySize = NewSize;
  IsSmall = false;
  markAllEmpty();

  for (const void **Bucket = OldBuckets; Bucket != OldEnd; ++Bucket) {
    const void *Elt = *Bucket;
    if (Elt != getEmptyMarker() && Elt != getTombstoneMarker()) placeNew(Elt);
  }
  if (!WasSmall) std::free(OldBuckets);
  NumNonEmpty -= NumTombstones;
  NumTombstones = 0;
}

void SmallPtrSetImplBase::placeNew(const void *Ptr) {
  const uint64_t Hash = hashOf(Ptr);
  const unsigned GroupMask = CurArraySize / kGroupSize - 1;
  for (unsigned Group = groupOf(Hash, CurArraySize);; Group = (Group + 1) & GroupMask) {
    if (uint64_t Empty = matchEmpty(loadTags(Group))) {
      const unsigned Slot = Group * kGroupSize + slotInGroup(Empty);
      CurArray[Slot] = Ptr;
      tags()[Slot] = static_cast<uint8_t>(tagOf(Hash, CurArraySize));
      return;
    }
  }
}

void SmallPtrSetImplBase::markAllEmpty() {
  std::fill_n(CurArray, CurArraySize, getEmptyMarker());
  std::memset(tags(), kEmptyTag, CurArraySize);
}

void SmallPtrSetImplBase::clearBig() {
  // Sweeping a table far larger than its contents on every clear would dominate a loop that
  // reuses the set, so such a table is replaced by a smaller one.
  const unsigned Used = size();
  if (CurArraySize > 32 && CurArraySize > Used * 4) {
    unsigned NewSize = 32;
    while (NewSize < Used * 2) NewSize *= 2;
    std::free(CurArray);
    CurArray = static_cast<const void **>(safe_malloc(tableBytes(NewSize)));
    CurArraySize = NewSize;
  }
  markAllEmpty();
  NumNonEmpty = 0;
  NumTombstones = 0;
}

void SmallPtrSetImplBase::CopyFrom(unsigned SmallSize, const SmallPtrSetImplBase &RHS) {
  assert(&RHS != this && "copying a set onto itself");
  if (RHS.isSmall()) {
    assert(RHS.NumNonEmpty <= SmallSize && "inline array too small for the copy");
    if (!isSmall()) std::free(CurArray);
    CurArray = SmallArray;
    CurArraySize = SmallSize;
    IsSmall = true;
    std::copy(RHS.CurArray, RHS.CurArray + RHS.NumNonEmpty, SmallArray);
  } else {
    // Same size and same hash, so the slots and their tags can be copied as they are.
    const size_t Bytes = tableBytes(RHS.CurArraySize);
    if (isSmall())
      CurArray = static_cast<const void **>(safe_malloc(Bytes));
    else if (CurArraySize != RHS.CurArraySize)
      CurArray = static_cast<const void **>(safe_realloc(CurArray, Bytes));
    CurArraySize = RHS.CurArraySize;
    IsSmall = false;
    std::memcpy(CurArray, RHS.CurArray, Bytes);
  }
  NumNonEmpty = RHS.NumNonEmpty;
  NumTombstones = RHS.NumTombstones;
}

void SmallPtrSetImplBase::MoveFrom(unsigned SmallSize, SmallPtrSetImplBase &&RHS) {
  assert(&RHS != this && "moving a set onto itself");
  if (!isSmall()) std::free(CurArray);
  if (RHS.isSmall()) {
    assert(RHS.NumNonEmpty <= SmallSize && "inline array too small for the move");
    CurArray = SmallArray;
    CurArraySize = SmallSize;
    IsSmall = true;
    std::copy(RHS.CurArray, RHS.CurArray + RHS.NumNonEmpty, SmallArray);
  } else {
    CurArray = RHS.CurArray;
    CurArraySize = RHS.CurArraySize;
    IsSmall = false;
    RHS.CurArray = RHS.SmallArray;
    RHS.CurArraySize = SmallSize;
    RHS.IsSmall = true;
  }
  NumNonEmpty = RHS.NumNonEmpty;
  NumTombstones = RHS.NumTombstones;
  RHS.NumNonEmpty = 0;
  RHS.NumTombstones = 0;
}

}  // namespace vorn
