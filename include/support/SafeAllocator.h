// An allocator for the standard containers the library grows. Like safe_malloc it never fails:
// running out of memory ends in the library's one-line stop rather than in std::bad_alloc,
// which nothing in the library may throw.
#ifndef VORN_SUPPORT_SAFEALLOCATOR_H
#define VORN_SUPPORT_SAFEALLOCATOR_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/MemAlloc.h"

namespace vorn {

/// A stateless standard allocator over allocate_buffer: allocate never throws and never returns
/// null; every instance is interchangeable with every other.
template <typename T>
class SafeAllocator {
 public:
  /// The element type, as standard allocators name it.
  using value_type = T;

  SafeAllocator() noexcept = default;
  /// The rebinding conversion: there is no state to copy.
  template <typename U>
  SafeAllocator(const SafeAllocator<U> &) noexcept {}

  /// Room for `count` objects of T, aligned for T.
  T *allocate(size_t count) {
    // A count whose size does not fit a size_t cannot be had either.
    if (count > SIZE_MAX / sizeof(T)) reportOutOfMemory(SIZE_MAX);
    return static_cast<T *>(allocate_buffer(count * sizeof(T), alignof(T)));
  }
  /// Releases what allocate(count) returned.
  void deallocate(T *ptr, size_t count) noexcept {
    deallocate_buffer(ptr, count * sizeof(T), alignof(T));
  }

  /// Always true: memory from one instance may be released by any other.
  template <typename U>
  bool operator==(const SafeAllocator<U> &) const noexcept {
    return true;
  }
  /// Always false.
  template <typename U>
  bool operator!=(const SafeAllocator<U> &) const noexcept {
    return false;
  }
};

/// A std::vector whose growth never throws.
template <typename T>
using SafeVector = std::vector<T, SafeAllocator<T>>;
/// A std::string whose growth never throws.
using SafeString = std::basic_string<char, std::char_traits<char>, SafeAllocator<char>>;

}  // namespace vorn

#endif  // VORN_SUPPORT_SAFEALLOCATOR_H
