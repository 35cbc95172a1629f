/*
 * Builds the type handles and reads their parts back. Every get asks the context's type uniquer
 * for a storage, by type id alone for a kind without parts and by id plus parts for the others,
 * and wraps it in a handle. The accessors cast impl back to the storage of their own kind
 * unchecked, so the handle must be non-null and of that kind.
 */
#include "ast/Types.h"

#include "TypeDetail.h"
#include "ast/Context.h"

// Expanded outside every namespace, hence the storage classes named in full.
#define TYPE_KIND(Name) VORN_DEFINE_EXPLICIT_TYPE_ID(vorn::tesk::ast::detail::Name##TypeStorage)
#include "ast/TypeKinds.def"

namespace vorn {
namespace tesk {
namespace ast {

template <typename Storage>
static Storage *getSingleton(Context &context) {
  return context.getTypeUniquer().get<Storage>(TypeID::get<Storage>());
}

// Inlined into each get, so that a hit runs in the exported function with no call of its own.
template <typename Storage, typename... Args>
VORN_ALWAYS_INLINE static Storage *getParametric(Context &context, Args &&...args) {
  return context.getTypeUniquer().get<Storage>({}, TypeID::get<Storage>(),
                                               std::forward<Args>(args)...);
}

// Defines get for the kinds without parts; the empty TYPE_KIND makes the table's other rows expand
// to nothing.
#define SINGLETON_TYPE(Name, DumpText)                                   \
  Name##Type Name##Type::get(Context &context) {                         \
    return Name##Type(getSingleton<detail::Name##TypeStorage>(context)); \
  }
#define TYPE_KIND(Name)
#include "ast/TypeKinds.def"

// An absent name and an empty one give the same key, so both yield the same type, and getName
// reports no name for either.
OperationType OperationType::get(Context &context, std::optional<StringRef> name,
                                 const qorv::Operation *operation) {
  return OperationType(
      getParametric<detail::OperationTypeStorage>(context, name.value_or(StringRef()), operation));
}

std::optional<StringRef> OperationType::getName() const {
  StringRef name = static_cast<const detail::OperationTypeStorage *>(impl)->name;
  if (name.empty()) return std::nullopt;
  return name;
}

const qorv::Operation *OperationType::getQORVOperation() const {
  return static_cast<const detail::OperationTypeStorage *>(impl)->operation;
}

RangeType RangeType::get(Context &context, Type elementType) {
  assert(elementType && "a range needs an element type");
  return RangeType(getParametric<detail::RangeTypeStorage>(context, elementType));
}

Type RangeType::getElementType() const {
  return static_cast<const detail::RangeTypeStorage *>(impl)->elementType;
}

// Has no storage of its own: the result shares its storage with the plain range over TypeType, so
// classof has to tell it by its element type.
TypeRangeType TypeRangeType::get(Context &context) {
  return TypeRangeType(RangeType::get(context, TypeType::get(context)).getImpl());
}

// The range test must come first, since getElementType reads the storage as a range's.
bool TypeRangeType::classof(Type type) {
  return RangeType::classof(type) && TypeType::classof(RangeType(type.getImpl()).getElementType());
}

ValueRangeType ValueRangeType::get(Context &context) {
  return ValueRangeType(RangeType::get(context, ValueType::get(context)).getImpl());
}

bool ValueRangeType::classof(Type type) {
  return RangeType::classof(type) && ValueType::classof(RangeType(type.getImpl()).getElementType());
}

TupleType TupleType::get(Context &context, ArrayRef<Type> elementTypes,
                         ArrayRef<StringRef> elementNames) {
  return TupleType(getParametric<detail::TupleTypeStorage>(context, elementTypes, elementNames));
}

// One empty name per element: three types get three empty names, keeping both lists the same
// length.
TupleType TupleType::get(Context &context, ArrayRef<Type> elementTypes) {
  SmallVector<StringRef, 3> emptyNames(elementTypes.size(), StringRef());
  return get(context, elementTypes, emptyNames);
}

ArrayRef<Type> TupleType::getElementTypes() const {
  return static_cast<const detail::TupleTypeStorage *>(impl)->elementTypes;
}

ArrayRef<StringRef> TupleType::getElementNames() const {
  return static_cast<const detail::TupleTypeStorage *>(impl)->elementNames;
}

// Equal types, two nulls included, refine to themselves. Otherwise only operation types combine,
// and the one with a name wins: Op with Op<a.b> gives Op<a.b> from either side, while Op<a.b> with
// Op<a.c> gives the null type.
Type Type::refineWith(Type other) const {
  if (*this == other) return *this;
  // Exactly one null: nothing refines with the absence of a type.
  if (!*this || !other) return Type();
  if (!OperationType::classof(*this) || !OperationType::classof(other)) return Type();
  if (!OperationType(other.getImpl()).getName()) return *this;
  if (!OperationType(impl).getName()) return other;
  return Type();
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
