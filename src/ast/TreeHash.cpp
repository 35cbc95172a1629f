// The structural hash: one pass in walking order that feeds every field isStructurallyEqual
// compares into the hash, and wherever a node is met again, which one it is (its number in the
// order the walk first met the nodes), so that where a tree shares, and what, takes part as well
// as what it holds.
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "NodeChildren.h"
#include "NodeNumbers.h"
#include "TypeStructure.h"
#include "ast/NodeFields.h"
#include "ast/TreeCompare.h"
#include "support/Hashing.h"
#include "support/SmallVector.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

using detail::Field;
using detail::NodeKind;
using detail::NodeKindTable;
using detail::NodeNumbers;

// Markers that keep the parts of the stream apart.
constexpr uint64_t kAbsent = 0x616273656e74ull;
constexpr uint64_t kMetBefore = 0x6d6574ull;
constexpr uint64_t kNullRoot = 0x6e756c6cull;

uint64_t textHash(StringRef text) { return hash_value(text); }

template <typename N>
class FieldHasher {
 public:
  using NodeType = N;

  FieldHasher(const N *node, const CompareOptions &options, detail::TypeHasher &types,
              uint64_t hash)
      : node(node), options(options), types(types), hash(hash) {}

  // The fields are folded cheaply into one word per node, which is then mixed into the running
  // hash once: a strong mix per field would chain a multiplication's latency through every field.
  uint64_t getHash() const { return mixHash(hash, fields); }

  // The node's own range.
  void nodeRange() { loc(Field::Range, &Node::getLoc); }
  template <typename C>
  void loc(Field, SMRange (C::*get)() const) {
    if (options.compareLocations) range((node->*get)());
  }
  template <typename C>
  void name(Field, const Name *(C::*get)() const) {
    const Name *name = (node->*get)();
    if (!name) return add(kAbsent);
    add(textHash(name->getName()));
    if (options.compareLocations) range(name->getLoc());
  }
  template <typename C>
  void text(Field, StringRef (C::*get)() const) {
    add(textHash((node->*get)()));
  }
  template <typename C>
  void optText(Field, std::optional<StringRef> (C::*get)() const) {
    optional((node->*get)());
  }
  template <typename C>
  void optTexts(Field, unsigned (C::*count)() const,
                std::optional<StringRef> (C::*get)(unsigned) const) {
    for (unsigned i = 0, n = (node->*count)(); i != n; ++i) optional((node->*get)(i));
  }
  template <typename C>
  void flag(Field, bool (C::*get)() const) {
    add((node->*get)());
  }
  template <typename C>
  void benefit(Field, std::optional<uint16_t> (C::*get)() const) {
    std::optional<uint16_t> benefit = (node->*get)();
    add(benefit ? *benefit : kAbsent);
  }
  template <typename C>
  void type(Field, Type (C::*get)() const) {
    add(types.hash((node->*get)()));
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
  void child(Field, T *(C::*get)() const) {
    add((node->*get)() != nullptr);
  }
  template <typename C, typename T>
  void list(Field, ArrayRef<T> (C::*get)() const) {
    ArrayRef<T> elements = (node->*get)();
    add(elements.size());
    // Where an element is missing; a tree built by a front end has none missing.
    for (size_t i = 0; i != elements.size(); ++i)
      if (!nodeOf(elements[i])) add(kAbsent + i);
    if constexpr (std::is_same_v<T, ConstraintRef>) {
      if (options.compareLocations)
        for (const ConstraintRef &ref : elements) range(ref.refLoc);
    }
  }

 private:
  static const Node *nodeOf(const Node *child) { return child; }
  static const Node *nodeOf(const ConstraintRef &ref) { return ref.constraint; }

  void add(uint64_t value) { fields = ((fields << 7) | (fields >> 57)) ^ value; }
  void range(SMRange range) {
    add(reinterpret_cast<uintptr_t>(range.Start.getPointer()));
    add(reinterpret_cast<uintptr_t>(range.End.getPointer()));
  }
  void optional(std::optional<StringRef> text) { add(text ? textHash(*text) + 1 : kAbsent); }

  const N *node;
  const CompareOptions &options;
  detail::TypeHasher &types;
  uint64_t hash;
  uint64_t fields = 0;
};

uint64_t hashFields(const Node *node, NodeKind kind, const CompareOptions &options,
                    detail::TypeHasher &types, uint64_t hash) {
  switch (kind) {
#define NODE(Class, Base)                                                              \
  case NodeKind::Class: {                                                              \
    FieldHasher<Class> hasher(static_cast<const Class *>(node), options, types, hash); \
    hasher.nodeRange();                                                                \
    detail::fields(static_cast<const Class *>(nullptr), hasher);                       \
    return hasher.getHash();                                                           \
  }
#include "ast/NodeKinds.def"
    case NodeKind::Unknown:
      break;
  }
  // Equal only to itself, so its address stands for its fields.
  return mixHash(hash, reinterpret_cast<uintptr_t>(node));
}

}  // namespace

uint64_t structuralHash(const Node *root, const CompareOptions &options) {
  if (!root) return mixHash(0, kNullRoot);
  const NodeKindTable &kinds = NodeKindTable::get();
  // Each node met, to its number in the order of first meeting: equal trees number their nodes
  // alike, whatever their addresses.
  NodeNumbers numbers;
  uint32_t numMet = 0;
  detail::TypeHasher types;
  SmallVector<const Node *, 32> stack;
  uint64_t hash = 0;
  stack.push_back(root);
  while (!stack.empty()) {
    const Node *node = stack.pop_back_val();
    uint32_t &number = numbers.cell(node);
    if (number) {
      hash = mixHash(hash, kMetBefore + (uint64_t(number) << 32));
      continue;
    }
    number = ++numMet;
    NodeKind kind = kinds.lookup(node->getTypeID());
    hash = hashFields(node, kind, options, types, mixHash(hash, uint64_t(kind)));
    size_t base = stack.size();
    detail::childrenOf(node, kind).forEach([&](const Node *child) { stack.push_back(child); });
    std::reverse(stack.begin() + base, stack.end());
  }
  return hash;
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
