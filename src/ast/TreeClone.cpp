// Deep copies through the public creates. The source is visited once in walking order with an
// explicit stack; each node is copied after all of its children, whose copies then lie, in the
// order its field description lists its child slots, on top of a stack of results. Nodes are
// numbered as they are first met, and a node met again adds its copy, made already, by number.
#include "ast/TreeClone.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "NodeNumbers.h"
#include "PointerMap.h"
#include "TypeStructure.h"
#include "ast/Context.h"
#include "ast/CreateFromFields.h"
#include "ast/NodeFields.h"
#include "ast/NodeKind.h"
#include "ast/Nodes.h"
#include "support/Compiler.h"
#include "support/MemAlloc.h"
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

// What a copy's create is handed for a parameter of type T.
template <typename T>
struct CopyValue {
  using type = T;
};
template <>
struct CopyValue<Name> {
  using type = const Name *;
};

template <typename T>
struct IsNodeList : std::false_type {};
template <typename T>
struct IsNodeList<ArrayRef<T *>> : std::is_base_of<Node, std::remove_const_t<T>> {};

// Room for the typed lists of one create: reset with the node's slot count, so that no list
// moves while the create's arguments are gathered.
class ListScratch {
  static constexpr size_t kEntry = std::max(sizeof(void *), sizeof(ConstraintRef));
  static_assert(alignof(ConstraintRef) <= alignof(std::max_align_t), "malloc aligns entries");

 public:
  ListScratch() = default;
  ~ListScratch() { std::free(data); }
  ListScratch(const ListScratch &) = delete;
  ListScratch &operator=(const ListScratch &) = delete;

  void reset(size_t slots) {
    if (VORN_UNLIKELY(slots > capacity)) grow(slots);
    used = 0;
  }
  // Room for `count` entries of T, which stays put until the next reset.
  template <typename T>
  T *take(size_t count) {
    static_assert(sizeof(T) <= kEntry && alignof(T) <= alignof(std::max_align_t));
    T *out = reinterpret_cast<T *>(data + used * kEntry);
    used += count;
    assert(used <= capacity && "a list longer than the node's slots");
    return out;
  }

 private:
  VORN_NOINLINE void grow(size_t slots) {
    capacity = std::max<size_t>(64, std::max(slots, 2 * capacity));
    std::free(data);
    data = static_cast<char *>(safe_malloc(capacity * kEntry));
  }

  char *data = nullptr;
  size_t capacity = 0, used = 0;
};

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

  // The copies of the node being copied take its children's slots in order: the create's
  // parameters ask for them in its kind's field order. Lists are typed copies in `lists`, which
  // holds room for every slot of the node before its create is called.
  // `source` only gives the class: the copy of the next slot, as the source child's class.
  template <typename T>
  T *next(const T *) {
    return static_cast<T *>(*slot++);
  }
  template <typename T>
  ArrayRef<T *> next(ArrayRef<T *> sources) {
    size_t count = sources.size();
    T **out = lists.take<T *>(count);
    for (size_t i = 0; i != count; ++i) new (out + i) T *(static_cast<T *>(slot[i]));
    slot += count;
    return {out, count};
  }
  ArrayRef<ConstraintRef> next(ArrayRef<ConstraintRef> sources) {
    size_t count = sources.size();
    ConstraintRef *out = lists.take<ConstraintRef>(count);
    for (size_t i = 0; i != count; ++i)
      new (out + i) ConstraintRef(static_cast<ConstraintDecl *>(slot[i]), loc(sources[i].refLoc));
    slot += count;
    return {out, count};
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

  template <typename K>
  struct CopySource;

  // A copy is made by the kind's create from the copies of the source's fields.
  template <typename K>
  Node *cloneAs(const K *node) {
    lists.reset(size_t(results.end() - slot));
    CopySource<K> source{*this, node};
    return createFromFields<K>(dest, source);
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
  // The native input types of the declaration being copied.
  SmallVector<StringRef, 4> nativeTypes;
  ListScratch lists;
  // Source type storage to the same type in `dest`; most nodes share a few types.
  detail::PointerMap<Type> types;
  Type lastSource, lastCopy;
  SmallVector<Type, 8> pendingTypes;
};

// The values of a source node's fields as its copy's create takes them: children are the copies
// on the results stack in slot order, types are copied into the destination, names and the
// range keep their locations when asked to, and the operation is the mapped one of the source's
// type.
template <typename K>
struct TreeCloner::CopySource {
  template <typename T>
  using Value = typename CopyValue<T>::type;

  TreeCloner &cloner;
  const K *node;

  bool ok() const { return true; }
  SMRange range() const { return cloner.loc(node->getLoc()); }
  SMLoc location() const { return range().Start; }
  const qorv::Operation *operation(const OpNameDecl *) const {
    // The create derives the type from the name declaration and the operation, as it did for
    // the source.
    Type type = node->getType();
    if (!type || !OperationType::classof(type)) return nullptr;
    return cloner.mapOperation(OperationType(type.getImpl()).getQORVOperation());
  }

  template <typename G>
  const Name *choiceName(Field, G get) {
    return cloner.copyName((node->*get)());
  }
  template <typename T, typename G>
  VORN_ALWAYS_INLINE Value<T> get(Field, G get) {
    if constexpr (std::is_same_v<T, Name> || std::is_same_v<T, const Name *>) {
      return cloner.copyName((node->*get)());
    } else if constexpr (std::is_same_v<T, Type>) {
      return cloner.copyType((node->*get)());
    } else if constexpr (std::is_same_v<T, RangeType>) {
      return RangeType(cloner.copyType((node->*get)()).getImpl());
    } else if constexpr (std::is_same_v<T, ArrayRef<StringRef>>) {
      // The element names live in the tuple type; the create rebuilds the type from the copied
      // elements' types and these names.
      return TupleType(Type((node->*get)()).getImpl()).getElementNames();
    } else if constexpr (std::is_pointer_v<T> || std::is_same_v<T, ArrayRef<ConstraintRef>> ||
                         IsNodeList<T>::value) {
      return cloner.next((node->*get)());
    } else {
      return (node->*get)();
    }
  }
  template <typename T, typename N, typename G>
  ArrayRef<StringRef> get(Field, N count, G get) {
    static_assert(std::is_same_v<T, ArrayRef<StringRef>>, "optional texts are one per element");
    cloner.nativeTypes.clear();
    for (unsigned i = 0, e = (node->*count)(); i != e; ++i) {
      std::optional<StringRef> text = (node->*get)(i);
      if (!text) break;
      cloner.nativeTypes.push_back(*text);
    }
    return cloner.nativeTypes;
  }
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
