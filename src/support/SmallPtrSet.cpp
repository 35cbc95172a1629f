#include "support/SmallPtrSet.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>

#include "support/MemAlloc.h"

namespace vorn {
namespace {

// Multiply-shift: the high half of the product depends on every address bit, so the low bits
// taken by the mask are not all alike for objects with a common stride.
unsigned hashPtr(const void *Ptr) {
  uint64_t Value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(Ptr));
  return static_cast<unsigned>((Value * 0x9E3779B97F4A7C15ull) >> 32);
}

// The table built when the inline array overflows starts at most half full.
unsigned firstTableSize(unsigned NumElements) {
  unsigned Size = 16;
  while (Size < NumElements * 2) Size *= 2;
  return Size;
}

}  // namespace

const void *const *SmallPtrSetImplBase::FindBucketFor(const void *Ptr) const {
  const unsigned Mask = CurArraySize - 1;
  unsigned BucketNo = hashPtr(Ptr) & Mask;
  unsigned ProbeAmt = 1;
  const void *const *Tombstone = nullptr;
  // Triangular steps visit every slot of a power-of-two table; there is always an empty one.
  while (true) {
    const void *const *Bucket = CurArray + BucketNo;
    if (*Bucket == getEmptyMarker()) return Tombstone ? Tombstone : Bucket;
    if (*Bucket == Ptr) return Bucket;
    if (*Bucket == getTombstoneMarker() && !Tombstone) Tombstone = Bucket;
    BucketNo = (BucketNo + ProbeAmt++) & Mask;
  }
}

const void *const *SmallPtrSetImplBase::doFind(const void *Ptr) const {
  const void *const *Bucket = FindBucketFor(Ptr);
  return *Bucket == Ptr ? Bucket : nullptr;
}

std::pair<const void *const *, bool> SmallPtrSetImplBase::insert_imp_big(const void *Ptr) {
  if (isSmall()) {
    for (const void **APtr = SmallArray, **E = SmallArray + NumNonEmpty; APtr != E; ++APtr)
      if (*APtr == Ptr) return {APtr, false};
    if (NumNonEmpty < CurArraySize) {
      SmallArray[NumNonEmpty] = Ptr;
      return {SmallArray + NumNonEmpty++, true};
    }
    Grow(firstTableSize(NumNonEmpty + 1));
  } else {
    const void *const *Bucket = FindBucketFor(Ptr);
    if (*Bucket == Ptr) return {Bucket, false};
    // Past 3/4 live the table doubles; when tombstones leave fewer than 1/8 of the slots empty,
    // probes get long, so it is rebuilt at the same size.
    if (VORN_UNLIKELY((size() + 1) * 4 > CurArraySize * 3)) {
      Grow(CurArraySize * 2);
    } else if (VORN_UNLIKELY(CurArraySize - (NumNonEmpty + 1) < CurArraySize / 8)) {
      Grow(CurArraySize);
    } else {
      const void **Slot = const_cast<const void **>(Bucket);
      if (*Slot == getTombstoneMarker())
        --NumTombstones;
      else
        ++NumNonEmpty;
      *Slot = Ptr;
      return {Slot, true};
    }
  }
  // A freshly built table has no tombstones.
  const void **Slot = const_cast<const void **>(FindBucketFor(Ptr));
  ++NumNonEmpty;
  *Slot = Ptr;
  return {Slot, true};
}

void SmallPtrSetImplBase::Grow(unsigned NewSize) {
  assert(NewSize != 0 && (NewSize & (NewSize - 1)) == 0 && "table size is not a power of two");
  const void **OldBuckets = CurArray;
  const void **OldEnd = EndPointer();
  const bool WasSmall = isSmall();

  const void **NewBuckets = static_cast<const void **>(safe_malloc(sizeof(void *) * NewSize));
  std::fill_n(NewBuckets, NewSize, getEmptyMarker());
  CurArray = NewBuckets;
  CurArraySize = NewSize;
  IsSmall = false;

  for (const void **Bucket = OldBuckets; Bucket != OldEnd; ++Bucket) {
    const void *Elt = *Bucket;
    if (Elt != getEmptyMarker() && Elt != getTombstoneMarker())
      *const_cast<const void **>(FindBucketFor(Elt)) = Elt;
  }
  if (!WasSmall) std::free(OldBuckets);
  NumNonEmpty -= NumTombstones;
  NumTombstones = 0;
}

void SmallPtrSetImplBase::clearBig() {
  // Sweeping a table far larger than its contents on every clear would dominate a loop that
  // reuses the set, so such a table is replaced by a smaller one.
  const unsigned Used = size();
  if (CurArraySize > 32 && CurArraySize > Used * 4) {
    unsigned NewSize = 32;
    while (NewSize < Used * 2) NewSize *= 2;
    std::free(CurArray);
    CurArray = static_cast<const void **>(safe_malloc(sizeof(void *) * NewSize));
    CurArraySize = NewSize;
  }
  std::fill_n(CurArray, CurArraySize, getEmptyMarker());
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
    // Same size and same hash, so the slots can be copied as they are.
    const size_t Bytes = sizeof(void *) * RHS.CurArraySize;
    if (isSmall())
      CurArray = static_cast<const void **>(safe_malloc(Bytes));
    else if (CurArraySize != RHS.CurArraySize)
      CurArray = static_cast<const void **>(safe_realloc(CurArray, Bytes));
    CurArraySize = RHS.CurArraySize;
    IsSmall = false;
    std::copy(RHS.CurArray, RHS.CurArray + RHS.CurArraySize, CurArray);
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
