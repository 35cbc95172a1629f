// The concrete kind of a node as a small number, for dispatching with a switch. Used by the
// library and by NodeVisitor; not an interface of its own.
#ifndef TESK_AST_NODEKIND_H
#define TESK_AST_NODEKIND_H

#include <cstdint>

#include "ast/Nodes.h"
#include "support/Compiler.h"
#include "support/TypeID.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace detail {

enum class NodeKind : uint8_t {
#define NODE(Class, Base) Class,
#include "ast/NodeKinds.def"
  Unknown,
};

// The kind of a node from its identity in one probe or two: testing the kinds one after another
// would compare up to every identity in the table for each node. Built once per process (the
// identities never change); anything not in the table is Unknown.
class NodeKindTable {
 public:
  // The process's one table, built on first use; safe to call from several threads at once.
  VORN_EXPORT static const NodeKindTable &get();

  NodeKind lookup(TypeID id) const {
    const void *key = id.getAsOpaquePointer();
    // A free slot holds Unknown under a null identity, so the probe ends there for every key,
    // a null one included.
    for (unsigned slot = slotOf(key);; slot = (slot + 1) % kNumSlots) {
      if (slots[slot].id == key || !slots[slot].id) return slots[slot].kind;
    }
  }

 private:
  static constexpr unsigned kLogSlots = 6;
  static constexpr unsigned kNumSlots = 1u << kLogSlots;

  struct Slot {
    const void *id = nullptr;
    NodeKind kind = NodeKind::Unknown;
  };

  NodeKindTable() {
#define NODE(Class, Base) add(TypeID::get<Class>(), NodeKind::Class);
#include "ast/NodeKinds.def"
  }

  static unsigned slotOf(const void *key) {
    uint64_t bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
    return static_cast<unsigned>((bits * 0x9E3779B97F4A7C15ull) >> (64 - kLogSlots));
  }

  void add(TypeID id, NodeKind kind) {
    const void *key = id.getAsOpaquePointer();
    unsigned slot = slotOf(key);
    while (slots[slot].id && slots[slot].id != key) slot = (slot + 1) % kNumSlots;
    slots[slot] = Slot{key, kind};
  }

  static_assert(unsigned(NodeKind::Unknown) < kNumSlots / 2, "the kind table is over half full");
  Slot slots[kNumSlots];
};

}  // namespace detail
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_NODEKIND_H
