#include "support/SmallVector.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "support/MemAlloc.h"

namespace vorn {
namespace {

// Without exceptions there is no way to hand a capacity overflow back to the caller; it ends the
// process the same way exhaustion does, with the number of bytes that was asked for.
[[noreturn]] void reportCapacityOverflow(size_t MinSize, size_t TSize) {
  size_t Bytes = MinSize > SIZE_MAX / TSize ? SIZE_MAX : MinSize * TSize;
  reportOutOfMemory(Bytes);
}

// At least doubles so that a run of push_back costs amortised constant time; the +1 lets a
// vector with no inline capacity start growing.
template <class Size_T>
size_t getNewCapacity(size_t MinSize, size_t TSize, size_t OldCapacity) {
  const size_t MaxSize = std::min<size_t>(std::numeric_limits<Size_T>::max(), SIZE_MAX / TSize);
  if (VORN_UNLIKELY(MinSize > MaxSize || OldCapacity >= MaxSize))
    reportCapacityOverflow(std::max(MinSize, OldCapacity), TSize);
  size_t NewCapacity = OldCapacity > (MaxSize - 1) / 2 ? MaxSize : 2 * OldCapacity + 1;
  return std::max(NewCapacity, MinSize);
}

}  // namespace

template <class Size_T>
void *SmallVectorBase<Size_T>::mallocForGrow(size_t MinSize, size_t TSize, size_t &NewCapacity) {
  NewCapacity = getNewCapacity<Size_T>(MinSize, TSize, capacity());
  return safe_malloc(NewCapacity * TSize);
}

template <class Size_T>
void SmallVectorBase<Size_T>::grow_pod(void *FirstEl, size_t MinSize, size_t TSize) {
  size_t NewCapacity = getNewCapacity<Size_T>(MinSize, TSize, capacity());
  void *NewElts;
  if (BeginX == FirstEl) {
    // The inline buffer is not ours to realloc.
    NewElts = safe_malloc(NewCapacity * TSize);
    if (Size != 0) std::memcpy(NewElts, BeginX, size() * TSize);
  } else {
    NewElts = safe_realloc(BeginX, NewCapacity * TSize);
  }
  set_allocation(NewElts, NewCapacity);
}

template class SmallVectorBase<uint32_t>;
template class SmallVectorBase<uint64_t>;

}  // namespace vorn
