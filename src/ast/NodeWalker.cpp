// Pre-order walk over everything reachable from a node, each node reported once.
//
// The walk is a depth-first visit kept on an explicit stack instead of the call stack: front ends
// build member-access chains and nested blocks a million levels deep, and one native frame per
// level would overflow an ordinary thread stack. The order is exactly that of the recursive
// visit: a node, then each child with everything it reaches before the next child.
//
// When a node is entered its children are resolved once into a first child, an array of child
// slots and a last child, so stepping to the next child is a pointer increment rather than a
// fresh search by kind and position. The first child is descended into at once; only the rest
// goes into a frame, and a frame is dropped as soon as nothing is left in it, so a chain of
// single children (member accesses) needs no frames at all.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "NodeKindTable.h"
#include "ast/Nodes.h"
#include "support/SmallPtrSet.h"
#include "support/SmallVector.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

using detail::NodeKind;
using detail::NodeKindTable;

// A slot of a child array starts with the child pointer: a node pointer, or the constraint of a
// ConstraintRef.
static_assert(std::is_standard_layout_v<ConstraintRef> && offsetof(ConstraintRef, constraint) == 0,
              "a constraint reference starts with its constraint");

// The child pointer at the start of `slot`. Every node class derives from Node alone, so a
// pointer to any of them holds the Node's address; the copy reads it without assuming the
// pointee type the array was declared with.
const Node *loadChild(const char *slot) {
  const Node *child;
  std::memcpy(&child, slot, sizeof child);
  return child;
}

// A node's children in walking order: `first`, the slots from `begin` to `end` (`stride` bytes
// apart), then `last`. Null children may be anywhere; the walk skips them.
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
      assert(!last && "a kind lists more single children than the walk can hold");
      last = child;
    }
    return *this;
  }

  template <typename T>
  ChildList &each(ArrayRef<T *> nodes) {
    assert(nodes.empty() || loadChild(slotsOf(nodes)) == static_cast<const Node *>(nodes[0]));
    return slots(slotsOf(nodes), nodes.size(), sizeof(T *));
  }

  // Only the declarations are nodes; the references themselves are not visited.
  ChildList &each(ArrayRef<ConstraintRef> refs) {
    assert(refs.empty() || loadChild(slotsOf(refs)) == refs[0].constraint);
    return slots(slotsOf(refs), refs.size(), sizeof(ConstraintRef));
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

// The children of each kind, in walking order. A kind without an overload here fails to compile,
// so a new line in the kinds table cannot be silently left without children.
void children(const CompoundStmt *node, ChildList &c) { c.each(node->getChildren()); }
void children(const EraseStmt *node, ChildList &c) { c.one(node->getRootOp()); }
void children(const LetStmt *node, ChildList &c) { c.one(node->getVarDecl()); }
void children(const ReplaceStmt *node, ChildList &c) {
  c.one(node->getRootOp()).each(node->getReplValues());
}
void children(const ReturnStmt *node, ChildList &c) { c.one(node->getResultExpr()); }
void children(const RewriteStmt *node, ChildList &c) {
  c.one(node->getRootOp()).one(node->getBody());
}
void children(const AttributeExpr *, ChildList &) {}
void children(const CallExpr *node, ChildList &c) {
  c.one(node->getCallable()).each(node->getArguments());
}
void children(const DeclRefExpr *node, ChildList &c) { c.one(node->getDecl()); }
void children(const MemberAccessExpr *node, ChildList &c) { c.one(node->getParentExpr()); }
void children(const OperationExpr *node, ChildList &c) {
  c.one(node->getNameDecl())
      .each(node->getOperands())
      .each(node->getResultTypes())
      .each(node->getAttributes());
}
void children(const RangeExpr *node, ChildList &c) { c.each(node->getElements()); }
void children(const TupleExpr *node, ChildList &c) { c.each(node->getElements()); }
void children(const TypeExpr *, ChildList &) {}
void children(const AttrConstraintDecl *node, ChildList &c) { c.one(node->getTypeExpr()); }
void children(const OpConstraintDecl *node, ChildList &c) { c.one(node->getNameDecl()); }
void children(const TypeConstraintDecl *, ChildList &) {}
void children(const TypeRangeConstraintDecl *, ChildList &) {}
void children(const UserConstraintDecl *node, ChildList &c) {
  c.each(node->getInputs()).each(node->getResults()).one(node->getBody());
}
void children(const ValueConstraintDecl *node, ChildList &c) { c.one(node->getTypeExpr()); }
void children(const ValueRangeConstraintDecl *node, ChildList &c) { c.one(node->getTypeExpr()); }
void children(const NamedAttributeDecl *node, ChildList &c) { c.one(node->getValue()); }
void children(const OpNameDecl *, ChildList &) {}
void children(const PatternDecl *node, ChildList &c) { c.one(node->getBody()); }
void children(const UserRewriteDecl *node, ChildList &c) {
  c.each(node->getInputs()).each(node->getResults()).one(node->getBody());
}
void children(const VariableDecl *node, ChildList &c) {
  c.one(node->getInitExpr()).each(node->getConstraints());
}
void children(const Module *node, ChildList &c) { c.each(node->getChildren()); }

ChildList childrenOf(const Node *node, NodeKind kind) {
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

class NodeVisitor {
 public:
  explicit NodeVisitor(function_ref<void(const Node *)> callback)
      : callback(callback), kinds(NodeKindTable::get()) {}

  void visit(const Node *node) {
    while (true) {
      // Down the first children, reporting each new node, until a null child or a repeat.
      while (node && visited.insert(node).second) {
        callback(node);
        node = enter(node);
      }
      if (stack.empty()) return;
      node = resume();
    }
  }

 private:
  // The children of a node still to visit after the one being visited; never empty while on the
  // stack. Three words, since a deep walk keeps one per level: the slot stride, a node pointer's
  // or a constraint reference's, is the low bit of the last child, which nodes' alignment frees.
  class Frame {
   public:
    explicit Frame(const ChildList &list)
        : next(list.begin),
          end(list.end),
          lastAndWide(reinterpret_cast<uintptr_t>(list.last) | (list.stride != kNarrow)) {
      assert((list.stride == kNarrow || list.stride == kWide) && "a slot of unknown size");
    }

    bool hasSlots() const { return next != end; }
    bool hasLast() const { return lastAndWide > 1; }
    const Node *getLast() const {
      return reinterpret_cast<const Node *>(lastAndWide & ~uintptr_t(1));
    }
    const Node *takeSlot() {
      const Node *child = loadChild(next);
      next += (lastAndWide & 1) ? kWide : kNarrow;
      return child;
    }

   private:
    static constexpr size_t kNarrow = sizeof(const Node *);
    static constexpr size_t kWide = sizeof(ConstraintRef);
    static_assert(alignof(Node) > 1, "the low bit of a node pointer is not free");

    const char *next;
    const char *end;
    uintptr_t lastAndWide;
  };
  static_assert(sizeof(Frame) == 3 * sizeof(void *), "a frame is three words");

  // Schedules everything after the first child of `node` and returns that child (or null).
  const Node *enter(const Node *node) {
    ChildList list = childrenOf(node, kinds.lookup(node->getTypeID()));
    const Node *first = list.first;
    if (!first) {
      if (list.begin == list.end) return list.last;
      first = loadChild(list.begin);
      list.begin += list.stride;
    }
    if (list.begin != list.end || list.last) stack.push_back(Frame(list));
    return first;
  }

  // The next child from the top frame, dropping the frame once it has given its last one.
  const Node *resume() {
    Frame &top = stack.back();
    if (!top.hasSlots()) {
      const Node *last = top.getLast();
      stack.pop_back();
      return last;
    }
    const Node *child = top.takeSlot();
    if (!top.hasSlots() && !top.hasLast()) stack.pop_back();
    return child;
  }

  function_ref<void(const Node *)> callback;
  const NodeKindTable &kinds;
  SmallPtrSet<const Node *, 16> visited;
  // At most one frame per node on the current path, so a walk of up to 16 nodes stays off the
  // heap.
  SmallVector<Frame, 16> stack;
};

}  // namespace

void Node::walk(function_ref<void(const Node *)> walkFn) const {
  NodeVisitor visitor(walkFn);
  visitor.visit(this);
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
