// AST types: handles of one pointer to a storage uniqued per context, so equal types are equal
// pointers and a kind test is one load and one comparison.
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
// Common base of every type storage. Layout: typeID.
struct TypeStorage : public StorageUniquer::BaseStorage {
  explicit TypeStorage(TypeID typeID) : typeID(typeID) {}
  TypeID typeID;
};
static_assert(sizeof(TypeStorage) == sizeof(void *), "the kind is the storage's only word");

struct AttributeTypeStorage;
struct ConstraintTypeStorage;
struct OperationTypeStorage;
struct RangeTypeStorage;
struct RewriteTypeStorage;
struct TupleTypeStorage;
struct TypeTypeStorage;
struct ValueTypeStorage;
}  // namespace detail
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::tesk::ast::detail::AttributeTypeStorage)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::tesk::ast::detail::ConstraintTypeStorage)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::tesk::ast::detail::OperationTypeStorage)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::tesk::ast::detail::RangeTypeStorage)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::tesk::ast::detail::RewriteTypeStorage)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::tesk::ast::detail::TupleTypeStorage)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::tesk::ast::detail::TypeTypeStorage)
VORN_DECLARE_EXPLICIT_TYPE_ID(vorn::tesk::ast::detail::ValueTypeStorage)

namespace vorn {
namespace tesk {
namespace ast {

// A type, or no type when null. Layout: impl.
class VORN_EXPORT Type {
 public:
  using ImplType = detail::TypeStorage;

  constexpr Type() = default;
  constexpr explicit Type(const ImplType *impl) : impl(const_cast<ImplType *>(impl)) {}

  explicit operator bool() const { return impl != nullptr; }
  bool operator!() const { return impl == nullptr; }
  bool operator==(Type other) const { return impl == other.impl; }
  bool operator!=(Type other) const { return impl != other.impl; }

  // The kind of a non-null handle.
  TypeID getTypeID() const {
    assert(impl && "kind of a null type");
    return impl->typeID;
  }
  ImplType *getImpl() const { return impl; }
  const void *getAsOpaquePointer() const { return impl; }

  // The one type into which this type and `other` refine, or null when there is none.
  // Null when exactly one of the two is null.
  Type refineWith(Type other) const;
  // Writes the type's text; a null handle prints as "Type<NULL>".
  void print(raw_ostream &os) const;

 protected:
  ImplType *impl = nullptr;
};
static_assert(sizeof(Type) == sizeof(void *), "a type handle is one pointer");

// A handle whose kind is one storage class; classof takes a non-null handle.
template <typename Storage>
class TypeKind : public Type {
 public:
  using Type::Type;
  static bool classof(Type type) { return type.getTypeID() == TypeID::get<Storage>(); }
};

class VORN_EXPORT AttributeType : public TypeKind<detail::AttributeTypeStorage> {
 public:
  using TypeKind::TypeKind;
  static AttributeType get(Context &context);
};

class VORN_EXPORT ConstraintType : public TypeKind<detail::ConstraintTypeStorage> {
 public:
  using TypeKind::TypeKind;
  static ConstraintType get(Context &context);
};

class VORN_EXPORT RewriteType : public TypeKind<detail::RewriteTypeStorage> {
 public:
  using TypeKind::TypeKind;
  static RewriteType get(Context &context);
};

class VORN_EXPORT TypeType : public TypeKind<detail::TypeTypeStorage> {
 public:
  using TypeKind::TypeKind;
  static TypeType get(Context &context);
};

class VORN_EXPORT ValueType : public TypeKind<detail::ValueTypeStorage> {
 public:
  using TypeKind::TypeKind;
  static ValueType get(Context &context);
};

// An operation, optionally named and optionally tied to an operation definition.
class VORN_EXPORT OperationType : public TypeKind<detail::OperationTypeStorage> {
 public:
  using TypeKind::TypeKind;
  // An absent name and an empty name give the same type.
  static OperationType get(Context &context, std::optional<StringRef> name = std::nullopt,
                           const qorv::Operation *operation = nullptr);
  // The name, or no value when it is empty.
  std::optional<StringRef> getName() const;
  const qorv::Operation *getQORVOperation() const;
};

// A range of values of one element type.
class VORN_EXPORT RangeType : public TypeKind<detail::RangeTypeStorage> {
 public:
  using TypeKind::TypeKind;
  // `elementType` must be non-null.
  static RangeType get(Context &context, Type elementType);
  Type getElementType() const;
};

// The range of types.
class VORN_EXPORT TypeRangeType : public RangeType {
 public:
  using RangeType::RangeType;
  static TypeRangeType get(Context &context);
  static bool classof(Type type);
};

// The range of values.
class VORN_EXPORT ValueRangeType : public RangeType {
 public:
  using RangeType::RangeType;
  static ValueRangeType get(Context &context);
  static bool classof(Type type);
};

// An ordered list of element types, each with a name that may be empty.
class VORN_EXPORT TupleType : public TypeKind<detail::TupleTypeStorage> {
 public:
  using TypeKind::TypeKind;
  // Callers give as many names as types; an unnamed element has the empty name.
  static TupleType get(Context &context, ArrayRef<Type> elementTypes,
                       ArrayRef<StringRef> elementNames);
  // All names empty.
  static TupleType get(Context &context, ArrayRef<Type> elementTypes = {});
  ArrayRef<Type> getElementTypes() const;
  ArrayRef<StringRef> getElementNames() const;
  size_t size() const { return getElementTypes().size(); }
};

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_TYPES_H
