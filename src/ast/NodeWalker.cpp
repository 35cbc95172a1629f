// Pre-order walk over everything reachable from a node, each node reported once.
//
// The walk is a depth-first visit kept on an explicit stack instead of the call stack: front ends
// build member-access chains and nested blocks a million levels deep, and one native frame per
// level would overflow an ordinary thread stack. Each frame remembers which child to visit next,
// so the order is exactly that of the recursive visit: a node, then each child with everything it
// reaches before the next child.
#include <cstdint>

#include "ast/Nodes.h"
#include "support/SmallPtrSet.h"
#include "support/SmallVector.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

// The concrete kinds, in the order they are tested; Unknown for anything else.
enum class NodeKind : uint8_t {
#define NODE(Class, Base) Class,
#include "ast/NodeKinds.def"
  Unknown,
};

NodeKind getKind(const Node *node) {
#define NODE(Class, Base) \
  if (Class::classof(node)) return NodeKind::Class;
#include "ast/NodeKinds.def"
  return NodeKind::Unknown;
}

// Finds the child at a position in a node's children, which are a sequence of single children and
// arrays. Positions count null children too; the walker skips those itself.
class ChildPicker {
 public:
  explicit ChildPicker(uint64_t index) : index(index) {}

  ChildPicker &one(const Node *node) {
    if (!found) {
      if (index == 0) {
        pick(node);
      } else {
        --index;
      }
    }
    return *this;
  }

  template <typename T>
  ChildPicker &each(ArrayRef<T *> nodes) {
    if (!found) {
      if (index < nodes.size()) {
        pick(nodes[index]);
      } else {
        index -= nodes.size();
      }
    }
    return *this;
  }

  // Only the declarations are nodes; the references themselves are not visited.
  ChildPicker &each(ArrayRef<ConstraintRef> refs) {
    if (!found) {
      if (index < refs.size()) {
        pick(refs[index].constraint);
      } else {
        index -= refs.size();
      }
    }
    return *this;
  }

  // False once the position is past the last child.
  bool get(const Node *&child) const {
    child = picked;
    return found;
  }

 private:
  void pick(const Node *node) {
    picked = node;
    found = true;
  }

  uint64_t index;
  const Node *picked = nullptr;
  bool found = false;
};

// The children of each kind, in walking order. A kind without an overload here fails to compile,
// so a new line in the kinds table cannot be silently left without children.
ChildPicker &children(const CompoundStmt *node, ChildPicker &p) {
  return p.each(node->getChildren());
}
ChildPicker &children(const EraseStmt *node, ChildPicker &p) { return p.one(node->getRootOp()); }
ChildPicker &children(const LetStmt *node, ChildPicker &p) { return p.one(node->getVarDecl()); }
ChildPicker &children(const ReplaceStmt *node, ChildPicker &p) {
  return p.one(node->getRootOp()).each(node->getReplValues());
}
ChildPicker &children(const ReturnStmt *node, ChildPicker &p) {
  return p.one(node->getResultExpr());
}
ChildPicker &children(const RewriteStmt *node, ChildPicker &p) {
  return p.one(node->getRootOp()).one(node->getBody());
}
ChildPicker &children(const AttributeExpr *, ChildPicker &p) { return p; }
ChildPicker &children(const CallExpr *node, ChildPicker &p) {
  return p.one(node->getCallable()).each(node->getArguments());
}
ChildPicker &children(const DeclRefExpr *node, ChildPicker &p) { return p.one(node->getDecl()); }
ChildPicker &children(const MemberAccessExpr *node, ChildPicker &p) {
  return p.one(node->getParentExpr());
}
ChildPicker &children(const OperationExpr *node, ChildPicker &p) {
  return p.one(node->getNameDecl())
      .each(node->getOperands())
      .each(node->getResultTypes())
      .each(node->getAttributes());
}
ChildPicker &children(const RangeExpr *node, ChildPicker &p) { return p.each(node->getElements()); }
ChildPicker &children(const TupleExpr *node, ChildPicker &p) { return p.each(node->getElements()); }
ChildPicker &children(const TypeExpr *, ChildPicker &p) { return p; }
ChildPicker &children(const AttrConstraintDecl *node, ChildPicker &p) {
  return p.one(node->getTypeExpr());
}
ChildPicker &children(const OpConstraintDecl *node, ChildPicker &p) {
  return p.one(node->getNameDecl());
}
ChildPicker &children(const TypeConstraintDecl *, ChildPicker &p) { return p; }
ChildPicker &children(const TypeRangeConstraintDecl *, ChildPicker &p) { return p; }
ChildPicker &children(const UserConstraintDecl *node, ChildPicker &p) {
  return p.each(node->getInputs()).each(node->getResults()).one(node->getBody());
}
ChildPicker &children(const ValueConstraintDecl *node, ChildPicker &p) {
  return p.one(node->getTypeExpr());
}
ChildPicker &children(const ValueRangeConstraintDecl *node, ChildPicker &p) {
  return p.one(node->getTypeExpr());
}
ChildPicker &children(const NamedAttributeDecl *node, ChildPicker &p) {
  return p.one(node->getValue());
}
ChildPicker &children(const OpNameDecl *, ChildPicker &p) { return p; }
ChildPicker &children(const PatternDecl *node, ChildPicker &p) { return p.one(node->getBody()); }
ChildPicker &children(const UserRewriteDecl *node, ChildPicker &p) {
  return p.each(node->getInputs()).each(node->getResults()).one(node->getBody());
}
ChildPicker &children(const VariableDecl *node, ChildPicker &p) {
  return p.one(node->getInitExpr()).each(node->getConstraints());
}
ChildPicker &children(const Module *node, ChildPicker &p) { return p.each(node->getChildren()); }

// The child of `node` at `index` (possibly null); false when there is none that far.
bool getChild(const Node *node, NodeKind kind, uint64_t index, const Node *&child) {
  ChildPicker picker(index);
  switch (kind) {
#define NODE(Class, Base) \
  case NodeKind::Class:   \
    return children(static_cast<const Class *>(node), picker).get(child);
#include "ast/NodeKinds.def"
    case NodeKind::Unknown:
      break;
  }
  return false;
}

class NodeVisitor {
 public:
  explicit NodeVisitor(function_ref<void(const Node *)> callback) : callback(callback) {}

  void visit(const Node *root) {
    enter(root);
    while (!stack.empty()) {
      Frame &top = stack.back();
      const Node *child;
      if (!getChild(top.node, NodeKind(top.kind), top.nextChild, child)) {
        stack.pop_back();
        continue;
      }
      ++top.nextChild;
      // May push, which can move the frames: `top` is not used after this.
      enter(child);
    }
  }

 private:
  // 16 bytes: the position shares a word with the kind and still cannot overflow, since even an
  // operation's four child lists together stay below 2^34.
  struct Frame {
    const Node *node;
    uint64_t nextChild : 56;
    uint64_t kind : 8;
  };
  static_assert(sizeof(Frame) == 16, "a frame is two words");

  // Reports a node met for the first time and schedules its children; a repeat or a null child
  // does nothing.
  void enter(const Node *node) {
    if (!node || !visited.insert(node).second) return;
    callback(node);
    stack.push_back(Frame{node, 0, uint64_t(getKind(node))});
  }

  function_ref<void(const Node *)> callback;
  SmallPtrSet<const Node *, 16> visited;
  // One frame per node on the current path, so a walk of up to 16 nodes stays off the heap.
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
