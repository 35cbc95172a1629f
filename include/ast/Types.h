// AST types: handles of one pointer to a storage uniqued per context, so equal types are equal
// pointers and a kind test is one load and one comparison. The kinds are the rows of
// ast/TypeKinds.def.
#ifndef TESK_AST_TYPES_H
#define TESK_AST_TYPES_H

#include <cstddef>
#include <optional>

#include "support/ArrayRef.h"
#include "support/Casting.h"
#include "support/Compiler.h"
#include "support/StorageUniquer.h"
#include "support/StringRef.h"
#include "support/TypeID.h"

namespace qorv {
class Operation;
}  // namespace qorv

namespace vorn {
class raw_ostream;

namespace tesk {
namespace ast {
class Context;

namespace detail {
/// Common base of every type storage: the kind, as the identity of the storage's class.
/// Layout: typeID.
struct TypeStorage : public StorageUniquer::BaseStorage {
  explicit TypeStorage(TypeID typeID) : typeID(typeID) {}
  /// The identity of the storage class, which is the type's kind.
  TypeID typeID;
};
static_assert(sizeof(TypeStorage) == sizeof(void *), "the kind is the storage's only word");

#define TYPE_KIND(Name) struct Name##TypeStorage;
#include "ast/TypeKinds.def"
}  // namespace detail
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#define TYPE_KIND(Name) VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::tesk::ast::detail::Name##TypeStorage)
#include "ast/TypeKinds.def"

namespace vorn {
namespace tesk {
namespace ast {

/// A type, or no type when null: a handle that compares, hashes and copies as one pointer.
/// Layout: impl.
class VORN_EXPORT Type {
 public:
  /// The storage every handle points at.
  using ImplType = detail::TypeStorage;

  /// The null type.
  constexpr Type() = default;
  /// A handle of `impl`, which is null or a storage uniqued by a context.
  constexpr explicit Type(const ImplType *impl) : impl(const_cast<ImplType *>(impl)) {}

  /// Whether the handle is a type rather than null.
  explicit operator bool() const { return impl != nullptr; }
  /// Whether the handle is null.
  bool operator!() const { return impl == nullptr; }
  /// Equal handles are the same type; within one context, equal types are equal handles.
  bool operator==(Type other) const { return impl == other.impl; }
  /// Whether the handles are different types.
  bool operator!=(Type other) const { return impl != other.impl; }

  /// The kind of a non-null handle.
  TypeID getTypeID() const {
    assert(impl && "kind of a null type");
    return impl->typeID;
  }
  /// The storage, null for the null type.
  ImplType *getImpl() const { return impl; }
  /// The storage's address, for use as a key.
  const void *getAsOpaquePointer() const { return impl; }

  /// The one type into which this type and `other` refine, or null when there is none.
  /// Null when exactly one of the two is null.
  Type refineWith(Type other) const;
  /// Writes the type's text; a null handle prints as "Type<NULL>".
  void print(raw_ostream &os) const;

 protected:
  /// The storage, null for the null type.
  ImplType *impl = nullptr;
};
static_assert(sizeof(Type) == sizeof(void *), "a type handle is one pointer");

/// A handle whose kind is one storage class: the base of each kind's class.
template <typename Storage>
class TypeKind : public Type {
 public:
  using Type::Type;
  /// Whether the non-null `type` is of this kind (what `isa` and `dyn_cast` ask).
  static bool classof(Type type) { return type.getTypeID() == TypeID::get<Storage>(); }
};

/// The kinds with one type per context and nothing to key it by: `AttributeType`,
/// `ConstraintType`, `RewriteType`, `TypeType` and `ValueType`, one class per singleton row of
/// ast/TypeKinds.def. `get` returns the context's one type of the kind.
#define SINGLETON_TYPE(Name, DumpText)                                        \
  class VORN_EXPORT Name##Type : public TypeKind<detail::Name##TypeStorage> { \
   public:                                                                    \
    using TypeKind::TypeKind;                                                 \
    static Name##Type get(Context &context);                                  \
  };
#define TYPE_KIND(Name)
#include "ast/TypeKinds.def"

/// An operation, optionally named and optionally tied to an operation definition.
class VORN_EXPORT OperationType : public TypeKind<detail::OperationTypeStorage> {
 public:
  using TypeKind::TypeKind;
  /// The operation type of `name` and `operation`; an absent name and an empty name give the
  /// same type.
  static OperationType get(Context &context, std::optional<StringRef> name = std::nullopt,
                           const qorv::Operation *operation = nullptr);
  /// The name, or no value when it is empty.
  std::optional<StringRef> getName() const;
  /// The operation definition, or null when the type is tied to none.
  const qorv::Operation *getQORVOperation() const;
};

/// A range of values of one element type.
class VORN_EXPORT RangeType : public TypeKind<detail::RangeTypeStorage> {
 public:
  using TypeKind::TypeKind;
  /// The range of `elementType`, which must be non-null.
  static RangeType get(Context &context, Type elementType);
  /// The type of the range's elements, never null.
  Type getElementType() const;
};

/// The range of types: the range type whose element type is `TypeType`.
class VORN_EXPORT TypeRangeType : public RangeType {
 public:
  using RangeType::RangeType;
  /// The context's range of types.
  static TypeRangeType get(Context &context);
  /// Whether the non-null `type` is a range of `TypeType`.
  static bool classof(Type type);
};

/// The range of values: the range type whose element type is `ValueType`.
class VORN_EXPORT ValueRangeType : public RangeType {
 public:
  using RangeType::RangeType;
  /// The context's range of values.
  static ValueRangeType get(Context &context);
  /// Whether the non-null `type` is a range of `ValueType`.
  static bool classof(Type type);
};

/// An ordered list of element types, each with a name that may be empty.
class VORN_EXPORT TupleType : public TypeKind<detail::TupleTypeStorage> {
 public:
  using TypeKind::TypeKind;
  /// The tuple of `elementTypes` named by `elementNames`. Callers give as many names as types;
  /// an unnamed element has the empty name.
  static TupleType get(Context &context, ArrayRef<Type> elementTypes,
                       ArrayRef<StringRef> elementNames);
  /// The tuple of `elementTypes` with all names empty.
  static TupleType get(Context &context, ArrayRef<Type> elementTypes = {});
  /// The element types, in order.
  ArrayRef<Type> getElementTypes() const;
  /// The element names, in the order of the types; an unnamed element's is empty.
  ArrayRef<StringRef> getElementNames() const;
  /// The number of elements.
  size_t size() const { return getElementTypes().size(); }
};

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_TYPES_H
