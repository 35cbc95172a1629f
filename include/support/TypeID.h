// Class identities: one pointer per class, compared for equality only.
#ifndef VORN_SUPPORT_TYPEID_H
#define VORN_SUPPORT_TYPEID_H

#include <atomic>
#include <cstdint>
#include <functional>

#include "support/Compiler.h"
#include "support/StringRef.h"
#include "support/TypeName.h"

namespace vorn {

/// The identity of a C++ class, one address per class in the whole process (also across shared
/// libraries, see TypeIDResolver), compared and hashed as a pointer. The default one is null.
class TypeID {
 public:
  constexpr TypeID() = default;
  /// The identity back from getAsOpaquePointer.
  static TypeID getFromOpaquePointer(const void *pointer) { return TypeID(pointer); }
  /// The address that stands for the identity.
  const void *getAsOpaquePointer() const { return storage_; }

  /// The identity of T, resolved by TypeIDResolver<T>.
  template <typename T>
  static TypeID get();

  /// Identities are equal exactly when they are of the same class.
  ///@{
  bool operator==(TypeID other) const { return storage_ == other.storage_; }
  bool operator!=(TypeID other) const { return storage_ != other.storage_; }
  ///@}

 private:
  explicit TypeID(const void *storage) : storage_(storage) {}
  const void *storage_ = nullptr;
};

namespace detail {

struct FallbackTypeIDResolver {
  /// Equal names give the same identity across the process and every library in it.
  /// Safe to call from several threads at once.
  VORN_EXPORT static TypeID registerImplicitTypeID(StringRef name) noexcept;

  /// Gives `id`, an identity registerImplicitTypeID returned, the tag `tag` (not 0) unless it
  /// has one already: an identity keeps its first tag. Returns the tag it holds afterwards. Only
  /// the library that owns a class should tag its identity. Safe to call from several threads.
  VORN_EXPORT static uint8_t tagImplicitTypeID(TypeID id, uint8_t tag) noexcept;

  /// The tag of an identity that registerImplicitTypeID gave, 0 when it has none. The tag is
  /// the identity's own storage, so reading it is one load from the identity: a library can
  /// number its classes without a table lookup. `id` must be an implicit identity; a read sees
  /// the tag when the tagging call happened before it (in the same thread, or in one the reader
  /// synchronised with).
  static uint8_t getImplicitTypeIDTag(TypeID id) {
    return static_cast<const std::atomic<uint8_t> *>(id.getAsOpaquePointer())
        ->load(std::memory_order_relaxed);
  }
};

/// Implicit identity: registered by qualified class name on first use, so two classes that print
/// the same name (two anonymous-namespace classes of one name) share it: give such classes an
/// explicit identity. The cached id and its
/// guard are vague-linkage objects with default visibility, so every library that includes
/// the class's declaration shares one pair.
template <typename T, typename Enable = void>
class VORN_EXPORT TypeIDResolver {
 public:
  static TypeID resolveTypeID() {
    static TypeID id = registerTypeID();
    return id;
  }

 private:
  /// Out of line and non-throwing, so that callers keep only the guard test and the load.
  __attribute__((visibility("hidden"), noinline, cold)) static TypeID registerTypeID() noexcept {
    return FallbackTypeIDResolver::registerImplicitTypeID(getTypeName<T>());
  }
};

/// The object whose address is an explicit identity: it holds nothing.
struct ExplicitTypeIDStorage {};

}  // namespace detail

template <typename T>
inline TypeID TypeID::get() {
  return detail::TypeIDResolver<T>::resolveTypeID();
}

}  // namespace vorn

// Declares an explicit identity for CLASS: the address of one exported object, defined once by
// VORN_DEFINE_EXPLICIT_TYPE_ID in the library that owns the class. Use at global scope.
#define VORN_DECLARE_EXPLICIT_TYPE_ID(CLASS)                                    \
  namespace vorn {                                                              \
  namespace detail {                                                            \
  template <>                                                                   \
  class VORN_EXPORT TypeIDResolver<CLASS> {                                     \
   public:                                                                      \
    static TypeID resolveTypeID() { return TypeID::getFromOpaquePointer(&id); } \
    static ExplicitTypeIDStorage id;                                            \
  };                                                                            \
  }                                                                             \
  }

#define VORN_DEFINE_EXPLICIT_TYPE_ID(CLASS)        \
  namespace vorn {                                 \
  namespace detail {                               \
  ExplicitTypeIDStorage TypeIDResolver<CLASS>::id; \
  }                                                \
  }

namespace std {
/// Hashes the identity's address, for the standard unordered containers.
template <>
struct hash<vorn::TypeID> {
  /// The hash of the address.
  size_t operator()(vorn::TypeID id) const {
    return std::hash<const void *>()(id.getAsOpaquePointer());
  }
};
}  // namespace std

#endif  // VORN_SUPPORT_TYPEID_H
