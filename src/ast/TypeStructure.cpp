#include "TypeStructure.h"

#include "support/Hashing.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace detail {

TypeKind typeKindOf(Type type) {
  TypeID id = type.getTypeID();
  if (id == TypeID::get<AttributeTypeStorage>()) return TypeKind::Attribute;
  if (id == TypeID::get<ConstraintTypeStorage>()) return TypeKind::Constraint;
  if (id == TypeID::get<OperationTypeStorage>()) return TypeKind::Operation;
  if (id == TypeID::get<RangeTypeStorage>()) return TypeKind::Range;
  if (id == TypeID::get<RewriteTypeStorage>()) return TypeKind::Rewrite;
  if (id == TypeID::get<TupleTypeStorage>()) return TypeKind::Tuple;
  if (id == TypeID::get<TypeTypeStorage>()) return TypeKind::TypeT;
  if (id == TypeID::get<ValueTypeStorage>()) return TypeKind::Value;
  return TypeKind::Unknown;
}

bool TypeComparer::equalSlow(Type a, Type b) {
  pending.clear();
  pending.push_back({a, b});
  while (!pending.empty()) {
    auto [x, y] = pending.pop_back_val();
    if (x == y) continue;
    if (!x || !y || x.getTypeID() != y.getTypeID()) return false;
    auto inserted = equalTo.insert(x.getImpl(), y);
    if (!inserted.second) {
      if (*inserted.first != y) return false;
      continue;
    }
    // Recorded before its elements are checked: a false result ends the whole comparison that
    // asked, so a pair recorded on the way to it is never consulted again.
    switch (typeKindOf(x)) {
      case TypeKind::Operation: {
        OperationType opX(x.getImpl()), opY(y.getImpl());
        if (opX.getName() != opY.getName() || opX.getQORVOperation() != opY.getQORVOperation())
          return false;
        break;
      }
      case TypeKind::Range:
        pending.push_back(
            {RangeType(x.getImpl()).getElementType(), RangeType(y.getImpl()).getElementType()});
        break;
      case TypeKind::Tuple: {
        TupleType tupleX(x.getImpl()), tupleY(y.getImpl());
        ArrayRef<Type> typesX = tupleX.getElementTypes(), typesY = tupleY.getElementTypes();
        if (typesX.size() != typesY.size() || tupleX.getElementNames() != tupleY.getElementNames())
          return false;
        for (size_t i = typesX.size(); i-- != 0;) pending.push_back({typesX[i], typesY[i]});
        break;
      }
      case TypeKind::Unknown:
        // A kind without a structure known here is equal only to itself.
        return false;
      default:
        break;
    }
  }
  return true;
}

uint64_t TypeHasher::combine(Type type) {
  TypeKind kind = typeKindOf(type);
  uint64_t hash = mixHash(0x7479706573ull, uint64_t(kind));
  switch (kind) {
    case TypeKind::Operation: {
      OperationType op(type.getImpl());
      std::optional<StringRef> name = op.getName();
      hash = mixHash(hash, name ? hash_value(*name) + 1 : 0);
      hash = mixHash(hash, reinterpret_cast<uintptr_t>(op.getQORVOperation()));
      break;
    }
    case TypeKind::Range:
      hash = mixHash(hash, known(RangeType(type.getImpl()).getElementType()));
      break;
    case TypeKind::Tuple: {
      TupleType tuple(type.getImpl());
      ArrayRef<Type> types = tuple.getElementTypes();
      ArrayRef<StringRef> names = tuple.getElementNames();
      // The two lists are not required to be of one length.
      hash = mixHash(hash, types.size());
      for (Type element : types) hash = mixHash(hash, known(element));
      hash = mixHash(hash, names.size());
      for (StringRef name : names) hash = mixHash(hash, hash_value(name));
      break;
    }
    case TypeKind::Unknown:
      hash = mixHash(hash, reinterpret_cast<uintptr_t>(type.getImpl()));
      break;
    default:
      break;
  }
  return hash;
}

uint64_t TypeHasher::hashSlow(Type type) {
  // Children first: a type is combined once every element type it names has its hash.
  finishTypesBottomUp(
      type, pending, [&](Type t) { return hashes.find(t.getImpl()) != nullptr; },
      [&](Type t) { hashes.insert(t.getImpl(), combine(t)); });
  return *hashes.find(type.getImpl());
}

}  // namespace detail
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
