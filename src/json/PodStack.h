// A growable array of trivially copyable values for the writer's numbering pass, which pushes a
// few per node: a push is a compare, a store and an increment inline, and only the growth is a
// call. (std::vector's push_back carries its reallocation with it, and where the compiler keeps
// that out of line it keeps the whole push out of line too.)
#ifndef TESK_AST_JSON_PODSTACK_H
#define TESK_AST_JSON_PODSTACK_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

#include "support/Compiler.h"
#include "support/ShortCopy.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace json {

template <typename T>
class PodStack {
  static_assert(std::is_trivially_copyable_v<T>, "values are moved with memcpy");

 public:
  PodStack() = default;
  PodStack(const PodStack &) = delete;
  PodStack &operator=(const PodStack &) = delete;

  void push(const T &value) {
    if (VORN_UNLIKELY(count == capacity)) grow(count + 1);
    values[count++] = value;
  }
  // Appends `n` values from `from`, which must not lie in this stack; a few values are copied
  // inline.
  void append(const T *from, size_t n) {
    if (VORN_UNLIKELY(capacity - count < n)) grow(count + n);
    vorn::detail::copyShort(reinterpret_cast<char *>(values.get() + count),
                            reinterpret_cast<const char *>(from), n * sizeof(T));
    count += n;
  }
  void pop() { --count; }
  // Drops the values from `size` on; `size` is at most size().
  void truncate(size_t size) { count = size; }

  T &back() { return values[count - 1]; }
  T &operator[](size_t i) { return values[i]; }
  const T &operator[](size_t i) const { return values[i]; }
  const T *data() const { return values.get(); }
  size_t size() const { return count; }
  bool empty() const { return count == 0; }

 private:
  VORN_NOINLINE void grow(size_t atLeast) {
    size_t newCapacity = capacity ? 2 * capacity : 64;
    while (newCapacity < atLeast) newCapacity *= 2;
    std::unique_ptr<T[]> grown(new T[newCapacity]);
    if (count) std::memcpy(grown.get(), values.get(), count * sizeof(T));
    values = std::move(grown);
    capacity = newCapacity;
  }

  std::unique_ptr<T[]> values;
  size_t count = 0, capacity = 0;
};

}  // namespace json
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_JSON_PODSTACK_H
