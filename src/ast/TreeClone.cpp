// Deep copies through the public creates. The source is visited once in walking order with an
// explicit stack; each node is copied after all of its children, whose copies then lie, in the
// order its field description lists its child slots, on top of a stack of results. Nodes are
// numbered as they are first met, and a node met again adds its copy, made already, by number.
#include "ast/TreeClone.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <type_traits>

#include "NodeNumbers.h"
#include "PointerMap.h"
#include "TypeStructure.h"
#include "ast/Context.h"
#include "ast/NodeFields.h"
#include "ast/NodeKind.h"
#include "ast/Nodes.h"
#include "support/Compiler.h"
#include "support/PodStack.h"
#include "support/SmallVector.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

using detail::Field;
using detail::NodeKind;
using detail::NodeKindTable;
using detail::NodeNumbers;
using vorn::detail::PodStack;

// Every child slot of a node in its description's order, null ones included, so that the copies
// of a node's children fill exactly one result per slot.
template <typename N>
struct SlotPusher : detail::FieldVisitorBase<SlotPusher<N>> {
  using NodeType = N;
  const N *node;
  PodStack<uintptr_t> &out;

  SlotPusher(const N *node, PodStack<uintptr_t> &out) : node(node), out(out) {}

  template <typename C, typename T>
  void child(Field, T *(C::*get)() const) {
    push((node->*get)());
  }
  template <typename C, typename T>
  void list(Field, ArrayRef<T *> (C::*get)() const) {
    for (const T *element : (node->*get)()) push(element);
  }
  template <typename C>
  void list(Field, ArrayRef<ConstraintRef> (C::*get)() const) {
    for (const ConstraintRef &ref : (node->*get)()) push(ref.constraint);
  }

 private:
  void push(const Node *child) {
    __builtin_prefetch(child);
    out.push_back(reinterpret_cast<uintptr_t>(child));
  }
};

void pushSlots(const Node *node, NodeKind kind, PodStack<uintptr_t> &out) {
  detail::withKindClass(kind, [&](auto *tag) {
    using Class = std::remove_const_t<std::remove_pointer_t<decltype(tag)>>;
    SlotPusher<Class> pusher(static_cast<const Class *>(node), out);
    detail::fields(tag, pusher);
  });
}

class TreeCloner {
 public:
  TreeCloner(Context &dest, const CloneOptions &options) : dest(dest), options(options) {
    copies.push_back(nullptr);
  }

  Node *clone(const Node *root) {
    if (!root) return nullptr;
    const NodeKindTable &kinds = NodeKindTable::get();
    stack.push_back(reinterpret_cast<uintptr_t>(root));
    while (!stack.empty()) {
      uintptr_t top = stack.back();
      stack.pop_back();
      if (VORN_UNLIKELY(top <= kFinish)) {
        if (top == kFinish)
          finish();
        else
          results.push_back(nullptr);
        continue;
      }
      const Node *node = reinterpret_cast<const Node *>(top);
      uint32_t &number = numbers.cell(node);
      // A node met again is copied already: it was entered first at a position pushed later,
      // and everything above a position on the stack is finished before the position is taken.
      if (number) {
        results.push_back(copies[number]);
        continue;
      }
      number = uint32_t(copies.size());
      copies.push_back(nullptr);
      NodeKind kind = kinds.lookup(node->getTypeID());
      Frame &frame = frames.emplace_back();
      frame.node = node;
      frame.number = number;
      frame.resultsBase = uint32_t(results.size());
      frame.kind = kind;
      stack.push_back(kFinish);
      size_t base = stack.size();
      pushSlots(node, kind, stack);
      std::reverse(stack.begin() + base, stack.end());
    }
    assert(results.size() == 1 && "the root's copy is the one result left");
    return results[0];
  }

 private:
  // On the stack in place of a node: copy the node of the innermost frame, whose children are
  // all copied. A null child is 0; nodes are 8-aligned.
  static constexpr uintptr_t kFinish = 1;

  // A node being copied: its number, its kind and where the copies of its children begin. Nodes
  // finish in the reverse of the order they were entered in, so these make a stack of their own.
  struct Frame {
    const Node *node;
    uint32_t number;
    uint32_t resultsBase;
    NodeKind kind;
  };

  void finish() {
    const Frame &frame = frames.back();
    slot = results.begin() + frame.resultsBase;
    Node *copy = cloneNode(frame.node, frame.kind);
    assert(slot == results.end() && "a kind's copy took other than one result per slot");
    results.truncate(frame.resultsBase);
    results.push_back(copy);
    copies[frame.number] = copy;
    frames.pop_back();
  }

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

  // The copies of the node being copied take its children's slots in order: each cloneAs reads
  // them in its kind's field order, one statement at a time.
  // `source` only gives the class: the copy of the next slot, as the source child's class.
  template <typename T>
  T *next(const T *) {
    return static_cast<T *>(*slot++);
  }
  template <typename T>
  SmallVector<T *, 8> next(ArrayRef<T *> sources) {
    size_t count = sources.size();
    SmallVector<T *, 8> result(count);
    T **out = result.data();
    for (size_t i = 0; i != count; ++i) out[i] = static_cast<T *>(slot[i]);
    slot += count;
    return result;
  }
  SmallVector<ConstraintRef, 4> next(ArrayRef<ConstraintRef> sources) {
    SmallVector<ConstraintRef, 4> result;
    result.reserve(sources.size());
    for (const ConstraintRef &ref : sources)
      result.push_back(ConstraintRef(static_cast<ConstraintDecl *>(*slot++), loc(ref.refLoc)));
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
    return CompoundStmt::create(dest, loc(node->getLoc()), next(node->getChildren()));
  }
  Node *cloneAs(const EraseStmt *node) {
    return EraseStmt::create(dest, loc(node->getLoc()), next(node->getRootOp()));
  }
  Node *cloneAs(const LetStmt *node) {
    return LetStmt::create(dest, loc(node->getLoc()), next(node->getVarDecl()));
  }
  Node *cloneAs(const ReplaceStmt *node) {
    auto *rootOp = next(node->getRootOp());
    auto replValues = next(node->getReplValues());
    return ReplaceStmt::create(dest, loc(node->getLoc()), rootOp, replValues);
  }
  Node *cloneAs(const ReturnStmt *node) {
    return ReturnStmt::create(dest, loc(node->getLoc()), next(node->getResultExpr()));
  }
  Node *cloneAs(const RewriteStmt *node) {
    auto *rootOp = next(node->getRootOp());
    auto *body = next(node->getBody());
    return RewriteStmt::create(dest, loc(node->getLoc()), rootOp, body);
  }

  // Expressions.
  Node *cloneAs(const AttributeExpr *node) {
    return AttributeExpr::create(dest, loc(node->getLoc()), node->getValue());
  }
  Node *cloneAs(const CallExpr *node) {
    auto *callable = next(node->getCallable());
    auto arguments = next(node->getArguments());
    return CallExpr::create(dest, loc(node->getLoc()), callable, arguments,
                            copyType(node->getType()), node->isNegated());
  }
  Node *cloneAs(const DeclRefExpr *node) {
    return DeclRefExpr::create(dest, loc(node->getLoc()), next(node->getDecl()),
                               copyType(node->getType()));
  }
  Node *cloneAs(const MemberAccessExpr *node) {
    return MemberAccessExpr::create(dest, loc(node->getLoc()), next(node->getParentExpr()),
                                    node->getMemberName(), copyType(node->getType()));
  }
  Node *cloneAs(const OperationExpr *node) {
    // The create derives the type from the name declaration and the definition, as it did for
    // the source.
    const qorv::Operation *operation = nullptr;
    if (Type type = node->getType(); type && OperationType::classof(type))
      operation = OperationType(type.getImpl()).getQORVOperation();
    auto *nameDecl = next(node->getNameDecl());
    auto operands = next(node->getOperands());
    auto resultTypes = next(node->getResultTypes());
    auto attributes = next(node->getAttributes());
    return OperationExpr::create(dest, loc(node->getLoc()), mapOperation(operation), nameDecl,
                                 operands, resultTypes, attributes);
  }
  Node *cloneAs(const RangeExpr *node) {
    return RangeExpr::create(dest, loc(node->getLoc()), next(node->getElements()),
                             RangeType(copyType(node->getType()).getImpl()));
  }
  Node *cloneAs(const TupleExpr *node) {
    // The element names live in the tuple type; the create rebuilds the type from the copied
    // elements' types and these names.
    ArrayRef<StringRef> names = TupleType(node->getType().getImpl()).getElementNames();
    return TupleExpr::create(dest, loc(node->getLoc()), next(node->getElements()), names);
  }
  Node *cloneAs(const TypeExpr *node) {
    return TypeExpr::create(dest, loc(node->getLoc()), node->getValue());
  }

  // Constraint declarations.
  Node *cloneAs(const AttrConstraintDecl *node) {
    return AttrConstraintDecl::create(dest, loc(node->getLoc()), next(node->getTypeExpr()));
  }
  Node *cloneAs(const OpConstraintDecl *node) {
    return OpConstraintDecl::create(dest, loc(node->getLoc()), next(node->getNameDecl()));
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
    auto inputs = next(node->getInputs());
    auto resultDecls = next(node->getResults());
    auto *body = next(node->getBody());
    return UserConstraintDecl::createImpl(dest, copyName(*node->getName()), inputs, nativeTypes,
                                          resultDecls, node->getCodeBlock(), body,
                                          copyType(node->getResultType()));
  }
  Node *cloneAs(const ValueConstraintDecl *node) {
    return ValueConstraintDecl::create(dest, loc(node->getLoc()), next(node->getTypeExpr()));
  }
  Node *cloneAs(const ValueRangeConstraintDecl *node) {
    return ValueRangeConstraintDecl::create(dest, loc(node->getLoc()), next(node->getTypeExpr()));
  }

  // Other declarations and the module.
  Node *cloneAs(const NamedAttributeDecl *node) {
    return NamedAttributeDecl::create(dest, copyName(*node->getName()), next(node->getValue()));
  }
  Node *cloneAs(const OpNameDecl *node) {
    if (const Name *name = node->getName()) return OpNameDecl::create(dest, copyName(*name));
    return OpNameDecl::create(dest, loc(node->getLoc()));
  }
  Node *cloneAs(const PatternDecl *node) {
    return PatternDecl::create(dest, loc(node->getLoc()), copyName(node->getName()),
                               node->getBenefit(), node->hasRecursion(), next(node->getBody()));
  }
  Node *cloneAs(const UserRewriteDecl *node) {
    auto inputs = next(node->getInputs());
    auto resultDecls = next(node->getResults());
    auto *body = next(node->getBody());
    return UserRewriteDecl::createImpl(dest, copyName(*node->getName()), inputs, resultDecls,
                                       node->getCodeBlock(), body, copyType(node->getResultType()));
  }
  Node *cloneAs(const VariableDecl *node) {
    auto *initExpr = next(node->getInitExpr());
    auto constraints = next(node->getConstraints());
    return VariableDecl::create(dest, copyName(*node->getName()), copyType(node->getType()),
                                initExpr, constraints);
  }
  Node *cloneAs(const Module *node) {
    return Module::create(dest, loc(node->getLoc()).Start, next(node->getChildren()));
  }

  Context &dest;
  const CloneOptions &options;
  PodStack<uintptr_t> stack;
  PodStack<Frame> frames;
  // The copies made, by the number of their source node, from 1.
  NodeNumbers numbers;
  PodStack<Node *> copies;
  // The copies of the children of the nodes being copied, one per child slot; `slot` is the next
  // one the node being copied takes.
  PodStack<Node *> results;
  Node **slot = nullptr;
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
