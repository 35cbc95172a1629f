// The concrete kind of a node as a small number, for dispatching with a switch, and each kind's
// name.
#ifndef TESK_AST_NODEKIND_H
#define TESK_AST_NODEKIND_H

#include <cassert>
#include <cstdint>

#include "ast/Nodes.h"
#include "support/Compiler.h"
#include "support/TypeID.h"

namespace vorn {
namespace tesk {
namespace ast {

/// One value per concrete node class, in the order of ast/NodeKinds.def, then Unknown for
/// anything else.
enum class NodeKind : uint8_t {
#define NODE(Class, Base) Class,
#include "ast/NodeKinds.def"
  Unknown,
};

/// The kind's class name ("CompoundStmt", ...); "<unknown>" for Unknown and for any value outside
/// the enumeration. The text is static and NUL-terminated.
VORN_EXPORT const char *getKindName(NodeKind kind);

namespace detail {

// The kind under the name the library's own passes use.
using ast::NodeKind;

/// The kind of a node from its identity in one probe: testing the kinds one after another would
/// compare up to every identity in the table for each node. The table is built once per process
/// (the identities never change) with a multiplier under which no two identities share a slot,
/// so a lookup is one multiply, one load and one compare, with no loop. Anything not in the table
/// is Unknown. It is not the passes' address map (detail::PointerMap) on purpose: that one takes
/// keys as they come and probes until it finds one, where this one knows all its keys before the
/// first lookup and picks its hash for them.
class NodeKindTable {
 public:
  /// The process's one table, built on first use; safe to call from several threads at once.
  VORN_EXPORT static const NodeKindTable &get();

  NodeKind lookup(TypeID id) const {
    const void *key = id.getAsOpaquePointer();
    // A free slot holds Unknown under a null identity, so a null key finds Unknown too.
    const Slot &slot = slots[slotOf(key, multiplier)];
    return slot.id == key ? slot.kind : NodeKind::Unknown;
  }

  /// The kind of a node whose kind is in the table, without the identity check of lookup: one
  /// byte load from the identity itself, which get() tagged with the kind, for dispatch whose
  /// callers guarantee the kind (a node of any other kind is their error, caught in debug
  /// builds). Valid once get() has returned to the calling thread.
  NodeKind lookupKnown(TypeID id) const {
    assert(lookup(id) != NodeKind::Unknown && "a node of a kind outside the table");
    return NodeKind(vorn::detail::FallbackTypeIDResolver::getImplicitTypeIDTag(id) - 1);
  }

 private:
  static constexpr unsigned kLogSlots = 7;
  static constexpr unsigned kNumSlots = 1u << kLogSlots;
  static constexpr unsigned kNumKinds = unsigned(NodeKind::Unknown);

  struct Slot {
    const void *id = nullptr;
    NodeKind kind = NodeKind::Unknown;
  };

  NodeKindTable() {
    const void *const ids[kNumKinds] = {
#define NODE(Class, Base) TypeID::get<Class>().getAsOpaquePointer(),
#include "ast/NodeKinds.def"
    };
    // Each kind's identity carries the kind plus one (0 is "no tag"), for lookupKnown.
    for (unsigned kind = 0; kind != kNumKinds; ++kind) {
      [[maybe_unused]] uint8_t tag = vorn::detail::FallbackTypeIDResolver::tagImplicitTypeID(
          TypeID::getFromOpaquePointer(ids[kind]), uint8_t(kind + 1));
      assert(tag == kind + 1 && "a kind's identity tagged with another number");
    }
    // Multiply-shift is universal: two distinct identities share a slot under about one random
    // odd multiplier in kNumSlots, so with 27 kinds in 128 slots about one multiplier in 15
    // separates them all, and the search ends after a few dozen tries.
    for (uint64_t candidate = 0x9E3779B97F4A7C15ull;;
         candidate = (candidate * 6364136223846793005ull + 1442695040888963407ull) | 1) {
      if (separates(ids, candidate)) {
        multiplier = candidate;
        break;
      }
    }
    for (unsigned kind = 0; kind != kNumKinds; ++kind)
      slots[slotOf(ids[kind], multiplier)] = Slot{ids[kind], NodeKind(kind)};
  }

  static unsigned slotOf(const void *key, uint64_t multiplier) {
    uint64_t bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
    return static_cast<unsigned>((bits * multiplier) >> (64 - kLogSlots));
  }

  static bool separates(const void *const (&ids)[kNumKinds], uint64_t candidate) {
    bool taken[kNumSlots] = {};
    for (const void *id : ids) {
      unsigned slot = slotOf(id, candidate);
      if (taken[slot]) return false;
      taken[slot] = true;
    }
    return true;
  }

  static_assert(kNumKinds * 4 <= kNumSlots, "the kind table is over a quarter full");
  static_assert(kNumKinds < 255, "a kind plus one fits an identity's tag");
  uint64_t multiplier = 0;
  Slot slots[kNumSlots];
};

}  // namespace detail

/// The concrete kind of `node`, which must not be null; Unknown for a node of a kind outside the
/// table.
inline NodeKind getNodeKind(const Node *node) {
  assert(node && "the kind of a null node");
  return detail::NodeKindTable::get().lookup(node->getTypeID());
}

/// The class name of `node`'s concrete kind, as getKindName(getNodeKind(node)).
inline const char *getKindName(const Node *node) { return getKindName(getNodeKind(node)); }

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_NODEKIND_H
