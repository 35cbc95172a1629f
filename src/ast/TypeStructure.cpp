#include "TypeStructure.h"

#include <algorithm>

#include "support/Hashing.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace detail {

TypeKindCode typeKindOf(Type type) {
  TypeID id = type.getTypeID();
#define TYPE_KIND(Name) \
  if (id == TypeID::get<Name##TypeStorage>()) return TypeKindCode::Name;
#include "ast/TypeKinds.def"
  return TypeKindCode::Unknown;
}

namespace {

// A type's kind and parts mixed into one hash, `seed` first; each element type is mixed in as
// `element` gives it (a number already known for it), so nested types cost one lookup each. A
// type of a kind outside the table is equal only to itself and hashes by its handle.
template <typename Element>
uint64_t hashTypeParts(Type type, uint64_t seed, Element element) {
  TypeKindCode kind = typeKindOf(type);
  uint64_t hash = mixHash(seed, uint64_t(kind));
  switch (kind) {
    case TypeKindCode::Operation: {
      OperationType op(type.getImpl());
      std::optional<StringRef> name = op.getName();
      hash = mixHash(hash, name ? hash_value(*name) + 1 : 0);
      hash = mixHash(hash, reinterpret_cast<uintptr_t>(op.getQORVOperation()));
      break;
    }
    case TypeKindCode::Range:
      hash = mixHash(hash, element(RangeType(type.getImpl()).getElementType()));
      break;
    case TypeKindCode::Tuple: {
      TupleType tuple(type.getImpl());
      ArrayRef<Type> types = tuple.getElementTypes();
      ArrayRef<StringRef> names = tuple.getElementNames();
      // The two lists are not required to be of one length.
      hash = mixHash(hash, types.size());
      for (Type elementType : types) hash = mixHash(hash, element(elementType));
      hash = mixHash(hash, names.size());
      for (StringRef name : names) hash = mixHash(hash, hash_value(name));
      break;
    }
#define SINGLETON_TYPE(Name, DumpText) case TypeKindCode::Name:
#define TYPE_KIND(Name)
#include "ast/TypeKinds.def"
    // The kinds without parts: the kind is the whole structure.
    break;
    case TypeKindCode::Unknown:
      hash = mixHash(hash, reinterpret_cast<uintptr_t>(type.getImpl()));
      break;
  }
  return hash;
}

}  // namespace

uint32_t TypeComparer::classSlow(Type type) {
  finishTypesBottomUp(
      type, pending, [&](Type t) { return classes.find(t.getImpl()) != nullptr; },
      [&](Type t) { classes.insert(t.getImpl(), numberOf(t)); });
  return *classes.find(type.getImpl());
}

uint64_t TypeComparer::structureHash(Type type) const {
  return hashTypeParts(type, 0x636c617373ull, [this](Type element) { return knownClass(element); });
}

bool TypeComparer::sameStructure(Type a, Type b) const {
  switch (typeKindOf(a)) {
    case TypeKindCode::Operation: {
      OperationType opA(a.getImpl()), opB(b.getImpl());
      return opA.getName() == opB.getName() && opA.getQORVOperation() == opB.getQORVOperation();
    }
    case TypeKindCode::Range:
      return knownClass(RangeType(a.getImpl()).getElementType()) ==
             knownClass(RangeType(b.getImpl()).getElementType());
    case TypeKindCode::Tuple: {
      TupleType tupleA(a.getImpl()), tupleB(b.getImpl());
      ArrayRef<Type> typesA = tupleA.getElementTypes(), typesB = tupleB.getElementTypes();
      if (typesA.size() != typesB.size() || tupleA.getElementNames() != tupleB.getElementNames())
        return false;
      for (size_t i = 0; i != typesA.size(); ++i)
        if (knownClass(typesA[i]) != knownClass(typesB[i])) return false;
      return true;
    }
#define SINGLETON_TYPE(Name, DumpText) case TypeKindCode::Name:
#define TYPE_KIND(Name)
#include "ast/TypeKinds.def"
      // The kinds without parts: one structure each.
      return true;
    case TypeKindCode::Unknown:
      // Never compared: numberOf gives each such type a class of its own.
      break;
  }
  return false;
}

uint32_t TypeComparer::numberOf(Type type) {
  // A kind without a structure known here is equal only to itself: a class of its own.
  if (typeKindOf(type) == TypeKindCode::Unknown) return ++numClasses;
  if (2 * (numRepresentatives + 1) > representatives.size()) growRepresentatives();
  uint64_t hash = structureHash(type);
  size_t mask = representatives.size() - 1;
  for (size_t slot = size_t(hash >> 20) & mask;; slot = (slot + 1) & mask) {
    Representative &entry = representatives[slot];
    if (!entry.type) {
      entry = {hash, type, ++numClasses};
      ++numRepresentatives;
      return numClasses;
    }
    if (entry.hash == hash && entry.type.getTypeID() == type.getTypeID() &&
        sameStructure(entry.type, type))
      return entry.typeClass;
  }
}

void TypeComparer::growRepresentatives() {
  SmallVector<Representative, 0> old(representatives.begin(), representatives.end());
  representatives.assign(old.size() * 4, Representative{0, Type(), 0});
  size_t mask = representatives.size() - 1;
  for (const Representative &entry : old) {
    if (!entry.type) continue;
    size_t slot = size_t(entry.hash >> 20) & mask;
    while (representatives[slot].type) slot = (slot + 1) & mask;
    representatives[slot] = entry;
  }
}

uint64_t TypeHasher::combine(Type type) {
  return hashTypeParts(type, 0x7479706573ull, [this](Type element) { return known(element); });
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
