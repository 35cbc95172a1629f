// Deep copies through the public creates. The source is visited once in walking order with an
// explicit stack; each node is copied after all of its children, so every create finds the
// copies of its children made, and the one map from source nodes to copies is also what makes
// each source node copied once.
#include "ast/TreeClone.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "NodeChildren.h"
#include "PointerMap.h"
#include "TypeStructure.h"
#include "ast/Context.h"
#include "ast/NodeKind.h"
#include "ast/Nodes.h"
#include "support/SmallVector.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

using detail::NodeKind;
using detail::NodeKindTable;

class TreeCloner {
 public:
  TreeCloner(Context &dest, const CloneOptions &options) : dest(dest), options(options) {}

  Node *clone(const Node *root) {
    if (!root) return nullptr;
    const NodeKindTable &kinds = NodeKindTable::get();
    stack.push_back(reinterpret_cast<uintptr_t>(root));
    while (!stack.empty()) {
      uintptr_t top = stack.pop_back_val();
      const Node *node = reinterpret_cast<const Node *>(top & ~kChildrenCopied);
      if (top & kChildrenCopied) {
        Node *copy = cloneNode(node, kinds.lookup(node->getTypeID()));
        *copies.find(node) = copy;
        continue;
      }
      // A node met again is copied already: it was entered first at a position pushed later,
      // and everything above a position on the stack is finished before the position is taken.
      // Only its address is read, not the node.
      if (!copies.insert(node, nullptr).second) continue;
      NodeKind kind = kinds.lookup(node->getTypeID());
      stack.push_back(top | kChildrenCopied);
      size_t base = stack.size();
      detail::childrenOf(node, kind).forEach([&](const Node *child) {
        stack.push_back(reinterpret_cast<uintptr_t>(child));
      });
      std::reverse(stack.begin() + base, stack.end());
    }
    return *copies.find(root);
  }

 private:
  Node *cloneNode(const Node *node, NodeKind kind) {
    switch (kind) {
#define NODE(Class, Base)                                    \
  case NodeKind::Class: {                                    \
    Node *copy = cloneAs(static_cast<const Class *>(node));  \
    if constexpr (std::is_base_of_v<Decl, Class>)            \
      copyDocComment(static_cast<const Decl *>(node), copy); \
    return copy;                                             \
  }
#include "ast/NodeKinds.def"
      case NodeKind::Unknown:
        break;
    }
    assert(false && "a node of a kind outside the kinds table");
    return nullptr;
  }

  // The copy of a child already copied, as the child's own class; null stays null.
  template <typename T>
  T *copyOf(const T *node) const {
    if (!node) return nullptr;
    Node *const *copy = copies.find(node);
    assert(copy && *copy && "a child is copied before its parent");
    return static_cast<T *>(*copy);
  }
  template <typename T>
  SmallVector<T *, 8> copiesOf(ArrayRef<T *> nodes) const {
    SmallVector<T *, 8> result;
    result.reserve(nodes.size());
    for (const T *node : nodes) result.push_back(copyOf(node));
    return result;
  }
  SmallVector<ConstraintRef, 4> copiesOf(ArrayRef<ConstraintRef> refs) const {
    SmallVector<ConstraintRef, 4> result;
    result.reserve(refs.size());
    for (const ConstraintRef &ref : refs)
      result.push_back(ConstraintRef(copyOf(ref.constraint), loc(ref.refLoc)));
    return result;
  }

  SMRange loc(SMRange range) const { return options.keepLocations ? range : SMRange(); }
  const Name &copyName(const Name &name) {
    return Name::create(dest, name.getName(), loc(name.getLoc()));
  }
  const Name *copyName(const Name *name) { return name ? &copyName(*name) : nullptr; }
  const qorv::Operation *mapOperation(const qorv::Operation *operation) const {
    if (!operation || !options.mapOperation) return operation;
    return options.mapOperation(operation);
  }
  void copyDocComment(const Decl *source, Node *copy) {
    if (std::optional<StringRef> comment = source->getDocComment())
      static_cast<Decl *>(copy)->setDocComment(dest, *comment);
  }

  Type copyType(Type type);
  Type copyTypeSlow(Type type);

  // Statements.
  Node *cloneAs(const CompoundStmt *node) {
    return CompoundStmt::create(dest, loc(node->getLoc()), copiesOf(node->getChildren()));
  }
  Node *cloneAs(const EraseStmt *node) {
    return EraseStmt::create(dest, loc(node->getLoc()), copyOf(node->getRootOp()));
  }
  Node *cloneAs(const LetStmt *node) {
    return LetStmt::create(dest, loc(node->getLoc()), copyOf(node->getVarDecl()));
  }
  Node *cloneAs(const ReplaceStmt *node) {
    return ReplaceStmt::create(dest, loc(node->getLoc()), copyOf(node->getRootOp()),
                               copiesOf(node->getReplValues()));
  }
  Node *cloneAs(const ReturnStmt *node) {
    return ReturnStmt::create(dest, loc(node->getLoc()), copyOf(node->getResultExpr()));
  }
  Node *cloneAs(const RewriteStmt *node) {
    return RewriteStmt::create(dest, loc(node->getLoc()), copyOf(node->getRootOp()),
                               copyOf(node->getBody()));
  }

  // Expressions.
  Node *cloneAs(const AttributeExpr *node) {
    return AttributeExpr::create(dest, loc(node->getLoc()), node->getValue());
  }
  Node *cloneAs(const CallExpr *node) {
    return CallExpr::create(dest, loc(node->getLoc()), copyOf(node->getCallable()),
                            copiesOf(node->getArguments()), copyType(node->getType()),
                            node->isNegated());
  }
  Node *cloneAs(const DeclRefExpr *node) {
    return DeclRefExpr::create(dest, loc(node->getLoc()), copyOf(node->getDecl()),
                               copyType(node->getType()));
  }
  Node *cloneAs(const MemberAccessExpr *node) {
    return MemberAccessExpr::create(dest, loc(node->getLoc()), copyOf(node->getParentExpr()),
                                    node->getMemberName(), copyType(node->getType()));
  }
  Node *cloneAs(const OperationExpr *node) {
    // The create derives the type from the name declaration and the definition, as it did for
    // the source.
    const qorv::Operation *operation = nullptr;
    if (Type type = node->getType(); type && OperationType::classof(type))
      operation = OperationType(type.getImpl()).getQORVOperation();
    return OperationExpr::create(dest, loc(node->getLoc()), mapOperation(operation),
                                 copyOf(node->getNameDecl()), copiesOf(node->getOperands()),
                                 copiesOf(node->getResultTypes()), copiesOf(node->getAttributes()));
  }
  Node *cloneAs(const RangeExpr *node) {
    return RangeExpr::create(dest, loc(node->getLoc()), copiesOf(node->getElements()),
                             RangeType(copyType(node->getType()).getImpl()));
  }
  Node *cloneAs(const TupleExpr *node) {
    // The element names live in the tuple type; the create rebuilds the type from the copied
    // elements' types and these names.
    ArrayRef<StringRef> names = TupleType(node->getType().getImpl()).getElementNames();
    return TupleExpr::create(dest, loc(node->getLoc()), copiesOf(node->getElements()), names);
  }
  Node *cloneAs(const TypeExpr *node) {
    return TypeExpr::create(dest, loc(node->getLoc()), node->getValue());
  }

  // Constraint declarations.
  Node *cloneAs(const AttrConstraintDecl *node) {
    return AttrConstraintDecl::create(dest, loc(node->getLoc()), copyOf(node->getTypeExpr()));
  }
  Node *cloneAs(const OpConstraintDecl *node) {
    return OpConstraintDecl::create(dest, loc(node->getLoc()), copyOf(node->getNameDecl()));
  }
  Node *cloneAs(const TypeConstraintDecl *node) {
    return TypeConstraintDecl::create(dest, loc(node->getLoc()));
  }
  Node *cloneAs(const TypeRangeConstraintDecl *node) {
    return TypeRangeConstraintDecl::create(dest, loc(node->getLoc()));
  }
  Node *cloneAs(const UserConstraintDecl *node) {
    SmallVector<StringRef, 4> nativeTypes;
    for (unsigned i = 0, e = node->getNumInputs(); i != e; ++i) {
      std::optional<StringRef> nativeType = node->getNativeInputType(i);
      if (!nativeType) break;
      nativeTypes.push_back(*nativeType);
    }
    return UserConstraintDecl::createImpl(dest, copyName(*node->getName()),
                                          copiesOf(node->getInputs()), nativeTypes,
                                          copiesOf(node->getResults()), node->getCodeBlock(),
                                          copyOf(node->getBody()), copyType(node->getResultType()));
  }
  Node *cloneAs(const ValueConstraintDecl *node) {
    return ValueConstraintDecl::create(dest, loc(node->getLoc()), copyOf(node->getTypeExpr()));
  }
  Node *cloneAs(const ValueRangeConstraintDecl *node) {
    return ValueRangeConstraintDecl::create(dest, loc(node->getLoc()), copyOf(node->getTypeExpr()));
  }

  // Other declarations and the module.
  Node *cloneAs(const NamedAttributeDecl *node) {
    return NamedAttributeDecl::create(dest, copyName(*node->getName()), copyOf(node->getValue()));
  }
  Node *cloneAs(const OpNameDecl *node) {
    if (const Name *name = node->getName()) return OpNameDecl::create(dest, copyName(*name));
    return OpNameDecl::create(dest, loc(node->getLoc()));
  }
  Node *cloneAs(const PatternDecl *node) {
    return PatternDecl::create(dest, loc(node->getLoc()), copyName(node->getName()),
                               node->getBenefit(), node->hasRecursion(), copyOf(node->getBody()));
  }
  Node *cloneAs(const UserRewriteDecl *node) {
    return UserRewriteDecl::createImpl(
        dest, copyName(*node->getName()), copiesOf(node->getInputs()), copiesOf(node->getResults()),
        node->getCodeBlock(), copyOf(node->getBody()), copyType(node->getResultType()));
  }
  Node *cloneAs(const VariableDecl *node) {
    return VariableDecl::create(dest, copyName(*node->getName()), copyType(node->getType()),
                                copyOf(node->getInitExpr()), copiesOf(node->getConstraints()));
  }
  Node *cloneAs(const Module *node) {
    return Module::create(dest, loc(node->getLoc()).Start, copiesOf(node->getChildren()));
  }

  // Marks a node on the stack whose children are all copied and which is copied next; a node
  // without it is still to enter. Nodes are 8-aligned.
  static constexpr uintptr_t kChildrenCopied = 1;

  Context &dest;
  const CloneOptions &options;
  // Each source node met, to its copy; null while its children are being copied.
  detail::PointerMap<Node *> copies;
  SmallVector<uintptr_t, 32> stack;
  // Source type storage to the same type in `dest`; most nodes share a few types.
  detail::PointerMap<Type> types;
  Type lastSource, lastCopy;
  SmallVector<Type, 8> pendingTypes;
};

// The singleton of `type`'s kind in `dest`, or null when the kind is keyed.
Type singletonIn(Context &dest, Type type) {
#define SINGLETON_TYPE(Name, DumpText) \
  if (Name##Type::classof(type)) return Name##Type::get(dest);
#define TYPE_KIND(Name)
#include "ast/TypeKinds.def"
  return Type();
}

Type TreeCloner::copyType(Type type) {
  if (!type) return type;
  if (type == lastSource) return lastCopy;
  lastSource = type;
  if (Type *known = types.find(type.getImpl())) return lastCopy = *known;
  return lastCopy = copyTypeSlow(type);
}

// Element types first, with an explicit stack: a type is made once every type it holds has its
// copy.
Type TreeCloner::copyTypeSlow(Type type) {
  auto copied = [&](Type t) { return t ? *types.find(t.getImpl()) : t; };
  detail::finishTypesBottomUp(
      type, pendingTypes, [&](Type t) { return types.find(t.getImpl()) != nullptr; },
      [&](Type t) {
        Type copy;
        if (Type singleton = singletonIn(dest, t)) {
          copy = singleton;
        } else if (OperationType::classof(t)) {
          OperationType op(t.getImpl());
          copy = OperationType::get(dest, op.getName(), mapOperation(op.getQORVOperation()));
        } else if (RangeType::classof(t)) {
          copy = RangeType::get(dest, copied(RangeType(t.getImpl()).getElementType()));
        } else {
          assert(TupleType::classof(t) && "a type of a kind this copy does not know");
          TupleType tuple(t.getImpl());
          SmallVector<Type, 6> elements;
          for (Type element : tuple.getElementTypes()) elements.push_back(copied(element));
          copy = TupleType::get(dest, elements, tuple.getElementNames());
        }
        types.insert(t.getImpl(), copy);
      });
  return *types.find(type.getImpl());
}

}  // namespace

Node *cloneTree(Context &dest, const Node *root, const CloneOptions &options) {
  TreeCloner cloner(dest, options);
  return cloner.clone(root);
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
