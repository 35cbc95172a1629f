// Types by structure rather than by handle: within one context equal types are equal handles,
// but two contexts unique their types apart, so trees from both compare and hash their types by
// kind, name, operation definition, element types and element names.
#ifndef TESK_AST_TYPESTRUCTURE_H
#define TESK_AST_TYPESTRUCTURE_H

#include <cstdint>

#include "PointerMap.h"
#include "ast/Types.h"
#include "support/SmallVector.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace detail {

// A type's kind as a small number, for switches: one value per row of ast/TypeKinds.def, in its
// order, then Unknown for a storage class not in the table. (The public TypeKind<Storage> is the
// base of the handle classes.)
enum class TypeKindCode : uint8_t {
#define TYPE_KIND(Name) Name,
#include "ast/TypeKinds.def"
  Unknown,
};

// The kind of a non-null type.
TypeKindCode typeKindOf(Type type);

// Equality by structure as equality of class numbers: every type handle met gets the number of
// its structure (kind, name, operation definition, element names and the numbers of its element
// types), one number per structure whichever handle and context it comes from. Types built from
// parts of several contexts have several handles of one structure even in one context, so no
// pairing of handles could stand in for this; numbering is symmetric by construction and costs
// each handle one visit. Nested types are numbered with an explicit stack.
class TypeComparer {
 public:
  TypeComparer() : representatives(kInlineRepresentatives, Representative{0, Type(), 0}) {}

  bool equal(Type a, Type b) {
    if (a == b) return true;
    if (!a || !b) return false;
    // Neighbouring nodes mostly have the same types.
    if (a == lastA && b == lastB) return true;
    if (a.getTypeID() != b.getTypeID() || classOf(a) != classOf(b)) return false;
    lastA = a;
    lastB = b;
    return true;
  }

 private:
  // The class of every null type; real classes count from 1.
  static constexpr uint32_t kNullClass = 0;
  // Room for the structures of a small pair of trees without a heap table.
  static constexpr unsigned kInlineRepresentatives = 16;

  struct Representative {
    uint64_t hash;
    Type type;  // null: an empty slot
    uint32_t typeClass;
  };

  uint32_t classOf(Type type) {
    if (uint32_t *known = classes.find(type.getImpl())) return *known;
    return classSlow(type);
  }
  uint32_t classSlow(Type type);
  // The class of a type whose element types all have theirs.
  uint32_t numberOf(Type type);
  uint32_t knownClass(Type type) const { return type ? *classes.find(type.getImpl()) : kNullClass; }
  // Whether two types of one kind, whose element types have their classes, have one structure.
  bool sameStructure(Type a, Type b) const;
  uint64_t structureHash(Type type) const;
  void growRepresentatives();

  PointerMap<uint32_t> classes;
  // One type of each structure met, by the structure's hash: open addressing, at most half full.
  SmallVector<Representative, kInlineRepresentatives> representatives;
  size_t numRepresentatives = 0;
  uint32_t numClasses = 0;
  Type lastA, lastB;
  SmallVector<Type, 8> pending;
};

// Remembers each type's hash; nested types are hashed with an explicit stack.
class TypeHasher {
 public:
  uint64_t hash(Type type) {
    if (!type) return kNullTypeHash;
    if (type == last) return lastHash;
    last = type;
    if (uint64_t *known = hashes.find(type.getImpl())) return lastHash = *known;
    return lastHash = hashSlow(type);
  }

 private:
  static constexpr uint64_t kNullTypeHash = 0x6e756c6c74797065ull;

  uint64_t hashSlow(Type type);
  // The hash of a type whose element types are all hashed already.
  uint64_t combine(Type type);
  uint64_t known(Type type) const { return type ? *hashes.find(type.getImpl()) : kNullTypeHash; }

  Type last;
  uint64_t lastHash = 0;
  PointerMap<uint64_t> hashes;
  SmallVector<Type, 8> pending;
};

// Finishes `type` and every type nested in it, each after the types it holds, with an explicit
// stack instead of recursion: `done(t)` tells whether the non-null type t is finished already,
// and `finish(t)` finishes a type whose element types all are. Null types count as finished.
template <typename Done, typename Finish>
void finishTypesBottomUp(Type type, SmallVectorImpl<Type> &pending, Done done, Finish finish) {
  auto ready = [&](Type t) { return !t || done(t); };
  pending.clear();
  pending.push_back(type);
  while (!pending.empty()) {
    Type top = pending.back();
    if (ready(top)) {
      pending.pop_back();
      continue;
    }
    size_t before = pending.size();
    if (RangeType::classof(top)) {
      Type element = RangeType(top.getImpl()).getElementType();
      if (!ready(element)) pending.push_back(element);
    } else if (TupleType::classof(top)) {
      for (Type element : TupleType(top.getImpl()).getElementTypes())
        if (!ready(element)) pending.push_back(element);
    }
    if (pending.size() != before) continue;
    finish(top);
    pending.pop_back();
  }
}

}  // namespace detail
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_TYPESTRUCTURE_H
