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

enum class TypeKind : uint8_t {
  Attribute,
  Constraint,
  Operation,
  Range,
  Rewrite,
  Tuple,
  TypeT,
  Value,
  Unknown,
};

// The kind of a non-null type.
TypeKind typeKindOf(Type type);

// Remembers the pairs found equal, so that types met again (most nodes of a tree share a few
// types) cost one probe. Nested types are compared with an explicit stack.
class TypeComparer {
 public:
  bool equal(Type a, Type b) {
    if (a == b) return true;
    if (!a || !b) return false;
    if (a == lastA) return b == lastB;
    bool equal;
    if (Type *known = equalTo.find(a.getImpl()))
      equal = *known == b;
    else
      equal = equalSlow(a, b);
    if (equal) {
      lastA = a;
      lastB = b;
    }
    return equal;
  }

 private:
  bool equalSlow(Type a, Type b);

  // Each type of the first tree's context has at most one structural equal in the second's.
  PointerMap<Type> equalTo;
  // The pair found equal last: neighbouring nodes mostly have the same types.
  Type lastA, lastB;
  SmallVector<std::pair<Type, Type>, 8> pending;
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
