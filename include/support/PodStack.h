// A growable stack of trivially copyable values for the hot loops of the passes over whole trees
// (the clone, the JSON writer's numbering), which push a few values per node: a push is a
// compare, a store and an increment, inline, and only growing leaves it. (The standard vector's
// push is as short in principle, but in a loop this large the compiler leaves its insert out of
// line, and the whole push with it.)
#ifndef VORN_SUPPORT_PODSTACK_H
#define VORN_SUPPORT_PODSTACK_H

#include <cstddef>
#include <cstdlib>
#include <type_traits>

#include "support/Compiler.h"
#include "support/MemAlloc.h"
#include "support/ShortCopy.h"

namespace vorn {
namespace detail {

/// A stack of trivially copyable values that grows by doubling (from 64) and never shrinks.
/// Memory runs out only by stopping the process (safe_realloc); nothing throws. References to
/// its values stay good until the next push or append.
template <typename T>
class PodStack {
  static_assert(std::is_trivially_copyable_v<T>, "values are moved bitwise when the stack grows");

 public:
  /// An empty stack; it allocates on its first push.
  PodStack() = default;
  /// Releases the values.
  ~PodStack() { std::free(first); }
  PodStack(const PodStack &) = delete;
  PodStack &operator=(const PodStack &) = delete;

  /// A new value on top, left uninitialised for the caller to fill.
  VORN_ALWAYS_INLINE T &emplace_back() {
    if (VORN_UNLIKELY(top == capacityEnd)) grow(1);
    return *top++;
  }
  /// Pushes `value`.
  VORN_ALWAYS_INLINE void push_back(T value) { emplace_back() = value; }
  /// Pushes the `count` values at `from`, which do not lie in this stack; a few are copied
  /// inline.
  void append(const T *from, size_t count) {
    if (VORN_UNLIKELY(size_t(capacityEnd - top) < count)) grow(count);
    copyShort(reinterpret_cast<char *>(top), reinterpret_cast<const char *>(from),
              count * sizeof(T));
    top += count;
  }
  /// Drops the top value; the stack is not empty.
  void pop_back() { --top; }
  /// Drops the values from `count` on; `count` is at most size().
  void truncate(size_t count) { top = first + count; }

  /// The top value; the stack is not empty.
  T &back() { return top[-1]; }
  /// The value at `index`, counted from the bottom.
  T &operator[](size_t index) { return first[index]; }
  /// The value at `index`, counted from the bottom.
  const T &operator[](size_t index) const { return first[index]; }
  /// The values from the bottom up.
  ///@{
  T *begin() { return first; }
  T *end() { return top; }
  const T *data() const { return first; }
  ///@}
  /// The number of values.
  size_t size() const { return size_t(top - first); }
  /// Whether there are no values.
  bool empty() const { return top == first; }

 private:
  VORN_NOINLINE void grow(size_t more) {
    size_t count = size(), capacity = size_t(capacityEnd - first);
    capacity = capacity ? 2 * capacity : 64;
    while (capacity - count < more) capacity *= 2;
    first = static_cast<T *>(safe_realloc(first, capacity * sizeof(T)));
    top = first + count;
    capacityEnd = first + capacity;
  }

  T *first = nullptr, *top = nullptr, *capacityEnd = nullptr;
};

}  // namespace detail
}  // namespace vorn

#endif  // VORN_SUPPORT_PODSTACK_H
