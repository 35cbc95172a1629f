// Kind tests and checked conversions built on each class's static classof.
#ifndef VORN_SUPPORT_CASTING_H
#define VORN_SUPPORT_CASTING_H

#include <cassert>
#include <type_traits>

namespace vorn {

/// Pointers: classof takes a pointer to the base. isa says whether `value` (not null) is a To;
/// cast converts a value known to be one (checked in debug builds); dyn_cast gives null when it is
/// not, and dyn_cast_or_null also takes null. Constness carries over to the result.
///@{
template <typename To, typename From>
inline bool isa(const From *value) {
  assert(value && "isa<> on a null pointer");
  return To::classof(value);
}
template <typename To, typename From>
inline auto cast(From *value) {
  assert(isa<To>(value) && "cast<> to a kind the value is not");
  using Result = std::conditional_t<std::is_const_v<From>, const To *, To *>;
  return static_cast<Result>(value);
}
template <typename To, typename From>
inline auto dyn_cast(From *value) {
  using Result = std::conditional_t<std::is_const_v<From>, const To *, To *>;
  return isa<To>(value) ? static_cast<Result>(value) : nullptr;
}
template <typename To, typename From>
inline auto dyn_cast_or_null(From *value) {
  using Result = std::conditional_t<std::is_const_v<From>, const To *, To *>;
  return value && isa<To>(value) ? static_cast<Result>(value) : nullptr;
}
///@}

/// Value handles (types): the same four, classof taking the handle; a failed dyn_cast gives the
/// null handle.
///@{
template <typename To, typename From, typename = std::enable_if_t<!std::is_pointer_v<From>>>
inline bool isa(const From &value) {
  assert(value && "isa<> on a null handle");
  return To::classof(value);
}
template <typename To, typename From, typename = std::enable_if_t<!std::is_pointer_v<From>>>
inline To cast(const From &value) {
  assert(isa<To>(value) && "cast<> to a kind the value is not");
  return To(value.getImpl());
}
template <typename To, typename From, typename = std::enable_if_t<!std::is_pointer_v<From>>>
inline To dyn_cast(const From &value) {
  return isa<To>(value) ? To(value.getImpl()) : To();
}
template <typename To, typename From, typename = std::enable_if_t<!std::is_pointer_v<From>>>
inline To dyn_cast_or_null(const From &value) {
  return value && isa<To>(value) ? To(value.getImpl()) : To();
}
///@}

}  // namespace vorn

#endif  // VORN_SUPPORT_CASTING_H
