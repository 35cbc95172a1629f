// A non-owning reference to a callable: a callback pointer and the callable's address.
#ifndef VORN_SUPPORT_FUNCTIONREF_H
#define VORN_SUPPORT_FUNCTIONREF_H

#include <cstdint>
#include <type_traits>
#include <utility>

namespace vorn {

template <typename Fn>
class function_ref;

/// A callable of the signature Ret(Params...), referenced, not owned: two words, no allocation,
/// one indirect call. Meant for parameters; do not store one past the callable's lifetime.
template <typename Ret, typename... Params>
class function_ref<Ret(Params...)> {
 public:
  function_ref() = default;
  /// An empty reference, as the default one; it must not be called.
  function_ref(std::nullptr_t) {}

  /// Valid only while the referenced callable lives.
  template <
      typename Callable,
      typename = std::enable_if_t<
          !std::is_same_v<std::remove_cv_t<std::remove_reference_t<Callable>>, function_ref> &&
          std::is_invocable_r_v<Ret, Callable &, Params...>>>
  function_ref(Callable &&callable)
      : callback_(callbackFn<std::remove_reference_t<Callable>>),
        callable_(reinterpret_cast<intptr_t>(&callable)) {}

  /// Calls the referenced callable; the reference must not be empty.
  Ret operator()(Params... params) const {
    return callback_(callable_, std::forward<Params>(params)...);
  }
  /// Whether a callable is referenced.
  explicit operator bool() const { return callback_ != nullptr; }

 private:
  /// A void signature drops whatever the callable returns.
  template <typename Callable>
  static Ret callbackFn(intptr_t callable, Params... params) {
    if constexpr (std::is_void_v<Ret>)
      (*reinterpret_cast<Callable *>(callable))(std::forward<Params>(params)...);
    else
      return (*reinterpret_cast<Callable *>(callable))(std::forward<Params>(params)...);
  }

  Ret (*callback_)(intptr_t, Params...) = nullptr;
  intptr_t callable_ = 0;
};

}  // namespace vorn

#endif  // VORN_SUPPORT_FUNCTIONREF_H
