// Structural equality of two trees, and the text naming their first difference.
//
// Both trees are visited together in walking order with one explicit stack of node pairs. The
// first time a node of either tree is met, it is paired with the node at the same position in
// the other tree; meeting either again must meet its partner, which is what makes sharing part
// of the comparison in both directions. A pair met again is not entered again, so a tree with
// heavy sharing costs what its distinct nodes cost.
#include "ast/TreeCompare.h"

#include <algorithm>
#include <cassert>
#include <string>
#include <type_traits>
#include <vector>

#include "NodeChildren.h"
#include "PointerMap.h"
#include "TypeStructure.h"
#include "ast/NodeFields.h"
#include "support/FatalError.h"
#include "support/SafeAllocator.h"
#include "support/SmallPtrSet.h"
#include "support/SmallVector.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

using detail::Field;
using detail::fieldName;
using detail::NodeKind;
using detail::NodeKindTable;

// What differs between two nodes at one position: the field (none when the nodes themselves
// differ) and the two values as text.
struct Difference {
  const char *field = nullptr;
  long index = -1;
  const char *member = nullptr;  // a part of the field's element, e.g. "refLoc"
  std::string detail;
};

//===----------------------------------------------------------------------===//
// Values as text
//===----------------------------------------------------------------------===//

// Escaped as the dump escapes texts, and the quote too, so that the quotes around a text are
// the only ones.
void writeQuoted(raw_ostream &os, StringRef text) {
  os << '"';
  for (size_t quote; (quote = text.find('"')) != StringRef::npos; text = text.substr(quote + 1)) {
    printEscapedString(text.substr(0, quote), os);
    os << "\\22";
  }
  printEscapedString(text, os);
  os << '"';
}

void writeValue(raw_ostream &os, StringRef text) { writeQuoted(os, text); }
void writeValue(raw_ostream &os, std::optional<StringRef> text) {
  if (text)
    writeQuoted(os, *text);
  else
    os << "absent";
}
void writeValue(raw_ostream &os, const Name *name) {
  writeValue(os, name ? std::optional<StringRef>(name->getName()) : std::nullopt);
}
void writeValue(raw_ostream &os, bool flag) { os << (flag ? "true" : "false"); }
void writeValue(raw_ostream &os, std::optional<uint16_t> benefit) {
  if (benefit)
    os << unsigned(*benefit);
  else
    os << "absent";
}
void writeValue(raw_ostream &os, SMRange range) {
  os << static_cast<const void *>(range.Start.getPointer()) << ".."
     << static_cast<const void *>(range.End.getPointer());
}

template <typename T>
std::string pairText(const T &a, const T &b) {
  std::string text;
  raw_string_ostream os(text);
  writeValue(os, a);
  os << " vs ";
  writeValue(os, b);
  os.flush();
  return text;
}

// Types that share element types print every occurrence in full, so a small type can have an
// enormous text. One whose text would pass this many bytes is shown by its kind alone.
constexpr uint64_t kMaxTypeText = 4096;

// An upper bound of the printed length of `type`, saturating just past kMaxTypeText.
uint64_t typeTextBound(Type type) {
  detail::PointerMap<uint64_t> bounds;
  SmallVector<Type, 8> pending;
  auto bound = [&](Type t) -> uint64_t { return t ? *bounds.find(t.getImpl()) : 10; };
  detail::finishTypesBottomUp(
      type, pending, [&](Type t) { return bounds.find(t.getImpl()) != nullptr; },
      [&](Type t) {
        uint64_t length = 16;
        if (RangeType::classof(t)) {
          length += bound(RangeType(t.getImpl()).getElementType());
        } else if (TupleType::classof(t)) {
          TupleType tuple(t.getImpl());
          for (Type element : tuple.getElementTypes()) length += bound(element) + 2;
          for (StringRef name : tuple.getElementNames()) length += name.size() + 2;
        } else if (OperationType::classof(t)) {
          length += OperationType(t.getImpl()).getName().value_or(StringRef()).size();
        }
        bounds.insert(t.getImpl(), length > kMaxTypeText ? kMaxTypeText + 1 : length);
      });
  return bound(type);
}

// False when only the type's kind was written.
bool writeBoundedType(raw_ostream &os, Type type) {
  if (typeTextBound(type) <= kMaxTypeText) {
    type.print(os);
    return true;
  }
  os << (TupleType::classof(type) ? "Tuple<...>" : RangeType::classof(type) ? "...Range" : "...");
  return false;
}

std::string typePairText(Type a, Type b) {
  std::string printedA, printedB;
  raw_string_ostream osA(printedA), osB(printedB);
  bool wholeA = writeBoundedType(osA, a);
  bool wholeB = writeBoundedType(osB, b);
  osA.flush();
  osB.flush();
  std::string text = printedA + " vs " + printedB;
  // Equal texts of types that differ: an operation definition differs somewhere inside.
  if (wholeA && wholeB && printedA == printedB) text += " (different operation definitions)";
  return text;
}

//===----------------------------------------------------------------------===//
// The fields of one pair of nodes
//===----------------------------------------------------------------------===//

// Compares the fields of two nodes of kind N until the first that differs. With kExplain the
// difference is also described.
template <typename N, bool kExplain>
class FieldComparer {
 public:
  using NodeType = N;

  FieldComparer(const N *a, const N *b, const CompareOptions &options, detail::TypeComparer &types,
                Difference *difference)
      : a(a), b(b), options(options), types(types), difference(difference) {}

  bool isEqual() const { return equal; }

  // The node's own range.
  void nodeRange() { locAt("loc", &Node::getLoc); }
  template <typename C>
  void loc(Field field, SMRange (C::*get)() const) {
    locAt(fieldName(field), get);
  }

  template <typename C>
  void name(Field field, const Name *(C::*get)() const) {
    if (!equal) return;
    const Name *x = (a->*get)(), *y = (b->*get)();
    if (!x || !y) {
      if (x != y) fail(fieldName(field), [&] { return pairText(x, y); });
      return;
    }
    if (x->getName() != y->getName()) return fail(fieldName(field), [&] { return pairText(x, y); });
    if (options.compareLocations && x->getLoc() != y->getLoc())
      fail(fieldName(field), -1, "loc", [&] { return pairText(x->getLoc(), y->getLoc()); });
  }

  template <typename C>
  void text(Field field, StringRef (C::*get)() const) {
    if (!equal) return;
    StringRef x = (a->*get)(), y = (b->*get)();
    if (x != y) fail(fieldName(field), [&] { return pairText(x, y); });
  }

  template <typename C>
  void optText(Field field, std::optional<StringRef> (C::*get)() const) {
    if (!equal) return;
    std::optional<StringRef> x = (a->*get)(), y = (b->*get)();
    if (x != y) fail(fieldName(field), [&] { return pairText(x, y); });
  }

  template <typename C>
  void optTexts(Field field, unsigned (C::*count)() const,
                std::optional<StringRef> (C::*get)(unsigned) const) {
    if (!equal) return;
    unsigned n = (a->*count)();
    // Different counts are told by the lists they count.
    if (n != (b->*count)()) return;
    for (unsigned i = 0; i != n; ++i) {
      std::optional<StringRef> x = (a->*get)(i), y = (b->*get)(i);
      if (x != y) return fail(fieldName(field), long(i), nullptr, [&] { return pairText(x, y); });
    }
  }

  template <typename C>
  void flag(Field field, bool (C::*get)() const) {
    if (!equal) return;
    bool x = (a->*get)(), y = (b->*get)();
    if (x != y) fail(fieldName(field), [&] { return pairText(x, y); });
  }

  template <typename C>
  void benefit(Field field, std::optional<uint16_t> (C::*get)() const) {
    if (!equal) return;
    std::optional<uint16_t> x = (a->*get)(), y = (b->*get)();
    if (x != y) fail(fieldName(field), [&] { return pairText(x, y); });
  }

  template <typename C>
  void type(Field field, Type (C::*get)() const) {
    if (!equal) return;
    Type x = (a->*get)(), y = (b->*get)();
    if (!types.equal(x, y)) fail(fieldName(field), [&] { return typePairText(x, y); });
  }

  template <typename C, typename T>
  void optChild(Field field, T *(C::*get)() const) {
    child(field, get);
  }
  template <typename C>
  void uses(Field field, ArrayRef<ConstraintRef> (C::*get)() const) {
    list(field, get);
  }

  template <typename C, typename T>
  void child(Field field, T *(C::*get)() const) {
    if (!equal) return;
    bool x = (a->*get)() != nullptr, y = (b->*get)() != nullptr;
    if (x != y) fail(fieldName(field), [&] { return presenceText(x, y); });
  }

  template <typename C, typename T>
  void list(Field field, ArrayRef<T> (C::*get)() const) {
    if (!equal) return;
    ArrayRef<T> x = (a->*get)(), y = (b->*get)();
    if (x.size() != y.size()) {
      return fail(fieldName(field), [&] {
        return std::to_string(x.size()) + " vs " + std::to_string(y.size()) + " elements";
      });
    }
    for (size_t i = 0; i != x.size(); ++i) {
      bool px = nodeOf(x[i]) != nullptr, py = nodeOf(y[i]) != nullptr;
      if (px != py)
        return fail(fieldName(field), long(i), nullptr, [&] { return presenceText(px, py); });
      if constexpr (std::is_same_v<T, ConstraintRef>) {
        if (options.compareLocations && x[i].refLoc != y[i].refLoc)
          return fail(fieldName(field), long(i), "refLoc",
                      [&] { return pairText(x[i].refLoc, y[i].refLoc); });
      }
    }
  }

 private:
  static const Node *nodeOf(const Node *node) { return node; }
  static const Node *nodeOf(const ConstraintRef &ref) { return ref.constraint; }

  template <typename C>
  void locAt(const char *label, SMRange (C::*get)() const) {
    if (!equal || !options.compareLocations) return;
    SMRange x = (a->*get)(), y = (b->*get)();
    if (x != y) fail(label, [&] { return pairText(x, y); });
  }

  static std::string presenceText(bool x, bool y) {
    return std::string(x ? "present" : "absent") + " vs " + (y ? "present" : "absent");
  }

  template <typename Explain>
  void fail(const char *label, Explain explain) {
    fail(label, -1, nullptr, explain);
  }
  template <typename Explain>
  void fail(const char *label, long index, const char *member, Explain explain) {
    equal = false;
    if constexpr (kExplain) {
      difference->field = label;
      difference->index = index;
      difference->member = member;
      difference->detail = explain();
    }
  }

  const N *a;
  const N *b;
  const CompareOptions &options;
  detail::TypeComparer &types;
  Difference *difference;
  bool equal = true;
};

template <bool kExplain>
bool fieldsEqual(const Node *a, const Node *b, NodeKind kind, const CompareOptions &options,
                 detail::TypeComparer &types, Difference *difference) {
  switch (kind) {
#define NODE(Class, Base)                                                                          \
  case NodeKind::Class: {                                                                          \
    FieldComparer<Class, kExplain> comparer(                                                       \
        static_cast<const Class *>(a), static_cast<const Class *>(b), options, types, difference); \
    comparer.nodeRange();                                                                          \
    detail::fields(static_cast<const Class *>(nullptr), comparer);                                 \
    return comparer.isEqual();                                                                     \
  }
#include "ast/NodeKinds.def"
    case NodeKind::Unknown:
      break;
  }
  // A kind outside the table has no fields known here: equal only to itself.
  return a == b;
}

//===----------------------------------------------------------------------===//
// Labels of child positions
//===----------------------------------------------------------------------===//

// Finds the slot of the `wanted`-th present child (the position forEachChild gives it).
template <typename N>
class SlotFinder : public detail::FieldVisitorBase<SlotFinder<N>> {
 public:
  using NodeType = N;

  SlotFinder(const N *node, size_t wanted) : node(node), wanted(wanted) {}

  std::string label() const {
    if (!found) return "<child>";
    return index < 0 ? std::string(found) : std::string(found) + "[" + std::to_string(index) + "]";
  }

  template <typename C, typename T>
  void child(Field field, T *(C::*get)() const) {
    if ((node->*get)()) take(fieldName(field), -1);
  }
  template <typename C, typename T>
  void list(Field field, ArrayRef<T> (C::*get)() const) {
    ArrayRef<T> elements = (node->*get)();
    for (size_t i = 0; i != elements.size(); ++i)
      if (nodeOf(elements[i])) take(fieldName(field), long(i));
  }

 private:
  static const Node *nodeOf(const Node *child) { return child; }
  static const Node *nodeOf(const ConstraintRef &ref) { return ref.constraint; }

  void take(const char *name, long at) {
    if (seen++ == wanted) {
      found = name;
      index = at;
    }
  }

  const N *node;
  size_t wanted;
  size_t seen = 0;
  const char *found = nullptr;
  long index = -1;
};

// "Kind.field" or "Kind.field[index]" for the `position`-th child of `parent`.
std::string childLabel(const Node *parent, size_t position) {
  NodeKind kind = NodeKindTable::get().lookup(parent->getTypeID());
  switch (kind) {
#define NODE(Class, Base)                                                   \
  case NodeKind::Class: {                                                   \
    SlotFinder<Class> finder(static_cast<const Class *>(parent), position); \
    detail::fields(static_cast<const Class *>(nullptr), finder);            \
    return std::string(#Class ".") + finder.label();                        \
  }
#include "ast/NodeKinds.def"
    case NodeKind::Unknown:
      break;
  }
  return std::string(getKindName(kind)) + ".<child>";
}

//===----------------------------------------------------------------------===//
// The walk over both trees
//===----------------------------------------------------------------------===//

// With kExplain every pair keeps the position it was reached from, so that the first difference
// can be named by its path; without, a pair is two pointers.
template <bool kExplain>
class TreeComparer {
 public:
  explicit TreeComparer(const CompareOptions &options)
      : options(options), kinds(NodeKindTable::get()) {}

  bool compare(const Node *a, const Node *b) {
    stackA.push_back(a);
    stackB.push_back(b);
    if constexpr (kExplain) stackSteps.push_back(kNoStep);
    while (!stackA.empty()) {
      Pending top{stackA.pop_back_val(), stackB.pop_back_val(), kNoStep};
      if constexpr (kExplain) top.step = stackSteps.pop_back_val();
      if (!comparePair(top)) return false;
    }
    return true;
  }

  std::string describe() const {
    std::string text;
    for (size_t i = path.size(); i-- != 0;) {
      text += childLabel(steps[path[i]].parent, steps[path[i]].position);
      if (i != 0) text += ' ';
    }
    if (difference.field) {
      if (!text.empty()) text += ' ';
      text += getKindName(differingKind);
      text += '.';
      text += difference.field;
      if (difference.index >= 0) text += "[" + std::to_string(difference.index) + "]";
      if (difference.member) {
        text += '.';
        text += difference.member;
      }
    }
    if (text.empty()) text = "root";
    return text + ": " + difference.detail;
  }

 private:
  static constexpr uint32_t kNoStep = ~uint32_t(0);

  struct Pending {
    const Node *a;
    const Node *b;
    uint32_t step;  // with kExplain: how the pair was reached
  };
  struct Step {
    const Node *parent;  // in the first tree
    size_t position;     // among the parent's children, as forEachChild gives them
    uint32_t previous;   // the step that reached the parent
  };

  bool comparePair(const Pending &pair) {
    const Node *a = pair.a, *b = pair.b;
    if (!a || !b) {
      // Children are never null here; only the roots may be.
      if (a == b) return true;
      return fail(pair, [&] {
        return std::string(a ? nodeKindName(a) : "null") + " vs " + (b ? nodeKindName(b) : "null");
      });
    }
    auto [partner, fresh] = partnerOfA.insert(a, b);
    if (!fresh) {
      if (*partner == b) return true;
      bool bMet = metInB.count(b) != 0;
      return fail(pair, [&] {
        return std::string(bMet ? "the trees reach different shared nodes here"
                                : "the first tree reaches a node met before, the second does not");
      });
    }
    if (!metInB.insert(b).second) {
      return fail(pair, [] {
        return std::string("the second tree reaches a node met before, the first does not");
      });
    }
    if (a->getTypeID() != b->getTypeID()) {
      return fail(pair, [&] { return std::string(nodeKindName(a)) + " vs " + nodeKindName(b); });
    }
    NodeKind kind = kinds.lookup(a->getTypeID());
    if (!fieldsEqual<kExplain>(a, b, kind, options, types, &difference)) {
      if constexpr (kExplain) {
        differingKind = kind;
        recordPath(pair.step);
      }
      return false;
    }
    return pushChildren(pair, kind);
  }

  // The children of both nodes, paired in order and pushed so that the first is compared next.
  // The fields are equal, so both nodes have their children in the same slots.
  bool pushChildren(const Pending &pair, NodeKind kind) {
    size_t base = stackA.size();
    detail::childrenOf(pair.a, kind).forEach([&](const Node *child) { stackA.push_back(child); });
    detail::childrenOf(pair.b, kind).forEach([&](const Node *child) { stackB.push_back(child); });
    size_t count = stackA.size() - base;
    assert(stackB.size() == stackA.size() && "equal fields with different numbers of children");
    if (count == 0) return true;
    std::reverse(stackA.begin() + base, stackA.end());
    std::reverse(stackB.begin() + base, stackB.end());
    if constexpr (kExplain) {
      for (size_t k = count; k-- != 0;) {
        stackSteps.push_back(uint32_t(steps.size()));
        steps.push_back({pair.a, k, pair.step});
      }
    }
    return true;
  }

  const char *nodeKindName(const Node *node) const {
    return getKindName(kinds.lookup(node->getTypeID()));
  }

  template <typename Explain>
  bool fail(const Pending &pair, Explain explain) {
    if constexpr (kExplain) {
      difference.detail = explain();
      recordPath(pair.step);
    }
    return false;
  }

  void recordPath(uint32_t step) {
    for (; step != kNoStep; step = steps[step].previous) path.push_back(step);
  }

  const CompareOptions &options;
  const NodeKindTable &kinds;
  detail::PointerMap<const Node *> partnerOfA;
  // The second tree needs no partners: a node of it met again is wrong unless its partner is.
  SmallPtrSet<const Node *, 16> metInB;
  detail::TypeComparer types;
  // The pairs still to compare, top last: the nodes of the first tree, of the second, and with
  // kExplain how each pair was reached.
  SmallVector<const Node *, 32> stackA;
  SmallVector<const Node *, 32> stackB;
  SmallVector<uint32_t, 0> stackSteps;
  // Only with kExplain.
  SafeVector<Step> steps;
  SafeVector<uint32_t> path;  // from the difference up to the roots
  Difference difference;
  NodeKind differingKind = NodeKind::Unknown;
};

}  // namespace

bool isStructurallyEqual(const Node *a, const Node *b, const CompareOptions &options) {
  if (a == b) return true;
  TreeComparer<false> comparer(options);
  return comparer.compare(a, b);
}

std::string describeFirstDifference(const Node *a, const Node *b, const CompareOptions &options) {
  if (a == b) return {};
  TreeComparer<true> comparer(options);
  return stopOnExhaustion([&]() -> std::string {
    if (comparer.compare(a, b)) return {};
    return comparer.describe();
  });
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
