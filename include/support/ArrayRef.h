// A non-owning view of a contiguous array.
#ifndef VORN_SUPPORT_ARRAYREF_H
#define VORN_SUPPORT_ARRAYREF_H

#include <cassert>
#include <cstddef>
#include <initializer_list>
#include <type_traits>
#include <vector>

namespace vorn {

template <typename T>
/// A read-only view of `size()` consecutive elements it does not own: valid as long as the array
/// it was made from, and cheap to pass by value. The default view is empty.
class ArrayRef {
 public:
  /// The container names of the standard library.
  ///@{
  using value_type = T;
  using iterator = const T *;
  using const_iterator = const T *;
  using size_type = size_t;
  ///@}

  constexpr ArrayRef() = default;
  /// `length` elements from `data`.
  constexpr ArrayRef(const T *data, size_t length) : data_(data), length_(length) {}
  /// The one element.
  constexpr ArrayRef(const T &element) : data_(&element), length_(1) {}
  /// The whole built-in array.
  template <size_t N>
  constexpr ArrayRef(const T (&array)[N]) : data_(array), length_(N) {}
  /// The list's elements. Only valid while the list lives, as with every view: fine for an argument
  /// list.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winit-list-lifetime"
#endif
  constexpr ArrayRef(const std::initializer_list<T> &list)
      : data_(list.size() == 0 ? nullptr : list.begin()), length_(list.size()) {}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  /// Any contiguous container of T (std::vector, SmallVector, ...).
  template <
      typename Container,
      typename = std::enable_if_t<
          std::is_convertible_v<decltype(std::declval<const Container &>().data()), const T *> &&
          !std::is_same_v<std::decay_t<Container>, ArrayRef>>>
  ArrayRef(const Container &container) : data_(container.data()), length_(container.size()) {}
  /// A view that adds const to the pointees (ArrayRef<Expr *> as ArrayRef<const Expr *>).
  template <typename U, typename = std::enable_if_t<std::is_pointer_v<T> && std::is_pointer_v<U> &&
                                                    std::is_convertible_v<U *const *, T const *>>>
  ArrayRef(const ArrayRef<U> &other)
      : data_(reinterpret_cast<const T *>(other.data())), length_(other.size()) {}

  /// The elements as a range: the first (null for an empty default view), their count, begin
  /// and end.
  ///@{
  constexpr const T *data() const { return data_; }
  constexpr size_t size() const { return length_; }
  constexpr bool empty() const { return length_ == 0; }
  constexpr iterator begin() const { return data_; }
  constexpr iterator end() const { return data_ + length_; }
  ///@}
  /// The element at `index`, which must be in range (checked in debug builds).
  constexpr const T &operator[](size_t index) const {
    assert(index < length_ && "ArrayRef index out of range");
    return data_[index];
  }
  /// The first or the last element; the view must not be empty.
  ///@{
  constexpr const T &front() const { return (*this)[0]; }
  constexpr const T &back() const { return (*this)[length_ - 1]; }
  ///@}

  /// `count` elements from `start`, which must lie inside the view (checked in debug builds).
  constexpr ArrayRef slice(size_t start, size_t count) const {
    assert(start + count <= length_ && "ArrayRef slice out of range");
    return ArrayRef(data_ + start, count);
  }
  /// Without the first `count` elements; there must be that many.
  constexpr ArrayRef drop_front(size_t count = 1) const { return slice(count, length_ - count); }
  /// Whether both views hold equal elements in the same order, compared with ==.
  bool equals(ArrayRef other) const {
    if (length_ != other.length_) return false;
    for (size_t i = 0; i < length_; ++i)
      if (!(data_[i] == other.data_[i])) return false;
    return true;
  }
  /// A copy of the elements.
  std::vector<T> vec() const { return std::vector<T>(begin(), end()); }

 private:
  const T *data_ = nullptr;
  size_t length_ = 0;
};

/// Element-wise comparison, as ArrayRef::equals.
///@{
template <typename T>
bool operator==(ArrayRef<T> lhs, ArrayRef<T> rhs) {
  return lhs.equals(rhs);
}
template <typename T>
bool operator!=(ArrayRef<T> lhs, ArrayRef<T> rhs) {
  return !lhs.equals(rhs);
}
///@}

}  // namespace vorn

#endif  // VORN_SUPPORT_ARRAYREF_H
