// The bump arena: slabs that grow with the number of slabs, and custom slabs for large requests.
#ifndef VORN_SUPPORT_ALLOCATOR_H
#define VORN_SUPPORT_ALLOCATOR_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "support/Alignment.h"
#include "support/Compiler.h"
#include "support/MemAlloc.h"
#include "support/SmallVector.h"

namespace vorn {

class MallocAllocator {
 public:
  void *Allocate(size_t size, Align alignment) { return allocate_buffer(size, alignment.value()); }
  void Deallocate(void *ptr, size_t size, Align alignment) {
    deallocate_buffer(ptr, size, alignment.value());
  }
};

// Memory is handed out by bumping a cursor through the current slab and is released only when
// the arena is destroyed. Slab i has SlabSize * 2^min(30, i / GrowthDelay) bytes, so the number
// of slabs grows with the logarithm of the memory in use and no slab size needs storing. A
// request whose padded size exceeds SizeThreshold gets a slab of its own and leaves the current
// slab as it was.
template <typename AllocatorT = MallocAllocator, size_t SlabSize = 4096,
          size_t SizeThreshold = SlabSize, size_t GrowthDelay = 128>
class BumpPtrAllocatorImpl : private AllocatorT {
  static_assert(SizeThreshold <= SlabSize, "a request at the threshold must fit an ordinary slab");
  static_assert(GrowthDelay > 0, "the growth delay must be positive");

 public:
  BumpPtrAllocatorImpl() = default;
  BumpPtrAllocatorImpl(const BumpPtrAllocatorImpl &) = delete;
  BumpPtrAllocatorImpl &operator=(const BumpPtrAllocatorImpl &) = delete;
  ~BumpPtrAllocatorImpl() {
    for (size_t i = 0, e = slabs.size(); i != e; ++i)
      AllocatorT::Deallocate(slabs[i], computeSlabSize(i), Align(16));
    for (const auto &slab : largeSlabs) AllocatorT::Deallocate(slab.first, slab.second, Align(16));
  }

  // The fast path, inlined at every allocation site: no call unless a new slab is needed.
  VORN_ALWAYS_INLINE void *Allocate(size_t size, Align alignment) {
    bytesRequested += size;
    if (cursor) {
      uintptr_t aligned = alignAddr(cursor, alignment);
      if (VORN_LIKELY(fitsCurrentSlab(aligned, size, alignment))) {
        cursor = reinterpret_cast<char *>(aligned + size);
        return reinterpret_cast<void *>(aligned);
      }
    }
    return AllocateSlow(size, size, alignment);
  }
  // The fast path alone, for callers that finish out of line: the memory when the current slab
  // has room, otherwise null with nothing changed (the caller then makes the whole request
  // through Allocate, which counts it). A size of 0 always gets null.
  VORN_ALWAYS_INLINE void *AllocateInSlab(size_t size, Align alignment) {
    // A null cursor rounds to 0 and a null end leaves no room, so no separate test is needed.
    uintptr_t aligned = alignAddr(cursor, alignment);
    if (VORN_UNLIKELY(size == 0 || !fitsCurrentSlab(aligned, size, alignment))) return nullptr;
    // Room was found, so there is a slab and the result is not null: callers need not test it.
    if (aligned == 0) __builtin_unreachable();
    bytesRequested += size;
    cursor = reinterpret_cast<char *>(aligned + size);
    return reinterpret_cast<void *>(aligned);
  }
  void *Allocate(size_t size, size_t alignment) { return Allocate(size, Align(alignment)); }
  template <typename T>
  T *Allocate(size_t count = 1) {
    return static_cast<T *>(Allocate(count * sizeof(T), Align::of<T>()));
  }

  // `size` is the request as the caller made it; only `sizeToAllocate` is reserved.
  VORN_NOINLINE void *AllocateSlow(size_t size, size_t sizeToAllocate, Align alignment) {
    (void)size;
    // No allocator can serve a size whose padding wraps; stop rather than reserve too little.
    if (VORN_UNLIKELY(sizeToAllocate > SIZE_MAX - (alignment.value() - 1)))
      reportOutOfMemory(sizeToAllocate);
    size_t padded = sizeToAllocate + alignment.value() - 1;
    if (padded > SizeThreshold) {
      void *slab = AllocatorT::Allocate(padded, Align(16));
      largeSlabs.push_back(std::make_pair(slab, padded));
      return reinterpret_cast<void *>(alignAddr(slab, alignment));
    }
    size_t slabSize = computeSlabSize(slabs.size());
    char *slab = static_cast<char *>(AllocatorT::Allocate(slabSize, Align(16)));
    slabs.push_back(slab);
    slabEnd = slab + slabSize;
    uintptr_t aligned = alignAddr(slab, alignment);
    cursor = reinterpret_cast<char *>(aligned) + sizeToAllocate;
    return reinterpret_cast<void *>(aligned);
  }

  static constexpr size_t computeSlabSize(size_t slabIndex) {
    size_t doublings = slabIndex / GrowthDelay;
    return SlabSize * (size_t(1) << (doublings < 30 ? doublings : 30));
  }

  // Whether `address` lies in memory this arena handed out or may still hand out: one of its
  // slabs, the current one first, where the latest requests are. For checks in debug builds:
  // it walks the slabs.
  bool contains(const void *address) const {
    auto inside = [address](const void *begin, size_t size) {
      auto at = reinterpret_cast<uintptr_t>(address), start = reinterpret_cast<uintptr_t>(begin);
      return at >= start && at - start < size;
    };
    for (size_t i = slabs.size(); i != 0; --i)
      if (inside(slabs[i - 1], computeSlabSize(i - 1))) return true;
    for (const auto &slab : largeSlabs)
      if (inside(slab.first, slab.second)) return true;
    return false;
  }

  // Sum of all request sizes, without alignment padding or abandoned slab tails.
  uint64_t getBytesRequested() const { return bytesRequested; }
  size_t getNumSlabs() const { return slabs.size(); }
  size_t getNumLargeSlabs() const { return largeSlabs.size(); }
  // Bytes obtained from the underlying allocator for ordinary and custom slabs together.
  size_t getTotalMemory() const {
    size_t total = 0;
    for (size_t i = 0, e = slabs.size(); i != e; ++i) total += computeSlabSize(i);
    for (const auto &slab : largeSlabs) total += slab.second;
    return total;
  }

 private:
  // Whether `size` bytes from the rounded cursor stay inside the current slab, also for sizes so
  // large that the end address would wrap around. Ordinary slabs start 16-aligned and span a
  // multiple of 4096 bytes, so up to that alignment the rounded cursor never passes the end and
  // the room left is one subtraction; the alignment is a constant at every inlined call.
  bool fitsCurrentSlab(uintptr_t aligned, size_t size, Align alignment) const {
    uintptr_t end = reinterpret_cast<uintptr_t>(slabEnd);
    if (alignment.value() <= 16) return size <= end - aligned;
    return aligned <= end && size <= end - aligned;
  }

  char *cursor = nullptr;
  char *slabEnd = nullptr;
  SmallVector<void *, 4> slabs;
  SmallVector<std::pair<void *, size_t>, 0> largeSlabs;
  uint64_t bytesRequested = 0;
};

using BumpPtrAllocator = BumpPtrAllocatorImpl<>;

}  // namespace vorn

#endif  // VORN_SUPPORT_ALLOCATOR_H
