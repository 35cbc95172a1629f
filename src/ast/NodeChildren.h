// A node's children in walking order, as its kind's field description lists them. The walk, the
// steerable traversal and forEachChild all read a node's children from here, and so must anything
// else that goes from a node to its children.
//
// A node's children are resolved into a first child, a run of child slots and a last child, so
// that stepping to the next child is a pointer increment rather than a fresh search by kind and
// position.
#ifndef TESK_AST_NODECHILDREN_H
#define TESK_AST_NODECHILDREN_H

#include <cassert>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "ast/NodeFields.h"
#include "ast/NodeKind.h"
#include "ast/Nodes.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace detail {

// A slot of a child array starts with the child pointer: a node pointer, or the constraint of a
// ConstraintRef.
static_assert(std::is_standard_layout_v<ConstraintRef> && offsetof(ConstraintRef, constraint) == 0,
              "a constraint reference starts with its constraint");

// The child pointer at the start of `slot`. Every node class derives from Node alone, so a
// pointer to any of them holds the Node's address; the copy reads it without assuming the
// pointee type the array was declared with.
inline const Node *loadChild(const char *slot) {
  const Node *child;
  std::memcpy(&child, slot, sizeof child);
  return child;
}

// A node's children in walking order: `first`, the slots from `begin` to `end` (`stride` bytes
// apart), then `last`. Null children may be anywhere; every reader skips them.
struct ChildList {
  const Node *first = nullptr;
  const char *begin = nullptr;
  const char *end = nullptr;
  size_t stride = sizeof(const Node *);
  const Node *last = nullptr;

  // A single child: the first one while nothing else is listed, else the last one.
  ChildList &one(const Node *child) {
    if (!child) return *this;
    if (!first && begin == end && !last) {
      first = child;
    } else {
      assert(!last && "a kind lists more single children than a child list can hold");
      last = child;
    }
    return *this;
  }

  template <typename T>
  ChildList &each(ArrayRef<T *> nodes) {
    assert(nodes.empty() || loadChild(slotsOf(nodes)) == static_cast<const Node *>(nodes[0]));
    return slots(slotsOf(nodes), nodes.size(), sizeof(T *));
  }

  // Only the declarations are nodes; the references themselves are not children.
  ChildList &each(ArrayRef<ConstraintRef> refs) {
    assert(refs.empty() || loadChild(slotsOf(refs)) == refs[0].constraint);
    return slots(slotsOf(refs), refs.size(), sizeof(ConstraintRef));
  }

  // Calls fn(child) for each non-null child in order.
  template <typename Fn>
  void forEach(Fn &&fn) const {
    if (first) fn(first);
    for (const char *slot = begin; slot != end; slot += stride)
      if (const Node *child = loadChild(slot)) fn(child);
    if (last) fn(last);
  }

 private:
  template <typename T>
  static const char *slotsOf(ArrayRef<T> array) {
    return reinterpret_cast<const char *>(array.data());
  }

  // Successive lists of one kind are its trailing arrays, which lie back to back in the node's
  // allocation, so they extend one run of slots.
  ChildList &slots(const char *data, size_t count, size_t size) {
    if (count == 0) return *this;
    assert(!last && "a kind lists children after its last single child");
    if (begin == end) {
      begin = data;
      stride = size;
    } else {
      assert(data == end && size == stride && "the child lists of a kind are not contiguous");
    }
    end = data + count * size;
    return *this;
  }
};

// Collects the child fields of a kind's description, in the order it lists them.
template <typename N>
struct ChildCollector : FieldVisitorBase<ChildCollector<N>> {
  using NodeType = N;
  const N *node;
  ChildList &out;

  ChildCollector(const N *node, ChildList &out) : node(node), out(out) {}

  template <typename C, typename T>
  void child(Field, T *(C::*get)() const) {
    out.one((node->*get)());
  }
  template <typename C, typename T>
  void list(Field, ArrayRef<T> (C::*get)() const) {
    out.each((node->*get)());
  }
};

template <typename Class>
inline void children(const Class *node, ChildList &c) {
  ChildCollector<Class> collector(node, c);
  fields(node, collector);
}

// The children of `node`, whose kind is `kind`; none for a kind outside the table.
inline ChildList childrenOf(const Node *node, NodeKind kind) {
  ChildList list;
  switch (kind) {
#define NODE(Class, Base)                             \
  case NodeKind::Class:                               \
    children(static_cast<const Class *>(node), list); \
    break;
#include "ast/NodeKinds.def"
    case NodeKind::Unknown:
      break;
  }
  return list;
}

inline ChildList childrenOf(const Node *node) {
  return childrenOf(node, NodeKindTable::get().lookup(node->getTypeID()));
}

}  // namespace detail
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_NODECHILDREN_H
