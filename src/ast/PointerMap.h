// A map from addresses to small values for the passes that meet every node of a tree once:
// open addressing over a power-of-two table, probed linearly, never shrinking, never erasing.
// The other tables keyed by addresses differ on purpose: SmallPtrSet is the walks' visited set,
// a form the library's interface names; NodeKindTable knows its keys before the first lookup and
// picks a hash without collisions for them; the JSON writer's PointerIndex is its own library's,
// with the slot-and-generation insert its numbering pass needs.
#ifndef TESK_AST_POINTERMAP_H
#define TESK_AST_POINTERMAP_H

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "support/Compiler.h"
#include "support/MemAlloc.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace detail {

// Keys are non-null; the first kInline entries live inside the map, so a small tree's pass
// allocates nothing.
template <typename V>
class PointerMap {
 public:
  PointerMap() : slots(inlineSlots), mask(kInline - 1), shift(64 - kLogInline) {}
  ~PointerMap() {
    if (slots != inlineSlots) std::free(slots);
  }
  PointerMap(const PointerMap &) = delete;
  PointerMap &operator=(const PointerMap &) = delete;

  // The value kept for `key` and whether it was inserted now with `value`.
  std::pair<V *, bool> insert(const void *key, V value) {
    assert(key && "a null key");
    Slot *slot = probe(key);
    if (slot->key) return {&slot->value, false};
    // At most half full: probes stay short even for keys that fall into runs.
    if (VORN_UNLIKELY(2 * (size + 1) > mask + 1)) {
      grow();
      slot = probe(key);
    }
    slot->key = key;
    slot->value = value;
    ++size;
    return {&slot->value, true};
  }

  // The value kept for `key`, or null.
  V *find(const void *key) const {
    Slot *slot = probe(key);
    return slot->key ? &slot->value : nullptr;
  }

 private:
  static constexpr unsigned kLogInline = 5;
  static constexpr unsigned kInline = 1u << kLogInline;

  struct Slot {
    const void *key;
    V value;
  };

  // Nodes are 8-aligned and often contiguous: the multiply spreads the varying low and middle
  // bits into the high ones, which select the slot.
  size_t slotOf(const void *key) const {
    uint64_t bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
    return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> shift);
  }

  Slot *probe(const void *key) const {
    for (size_t index = slotOf(key);; index = (index + 1) & mask) {
      Slot *slot = &slots[index];
      if (slot->key == key || !slot->key) return slot;
    }
  }

  VORN_NOINLINE void grow() {
    Slot *old = slots;
    size_t oldCount = size_t(mask) + 1;
    size_t count = oldCount * 4;
    slots = static_cast<Slot *>(safe_malloc(count * sizeof(Slot)));
    for (size_t i = 0; i != count; ++i) slots[i].key = nullptr;
    mask = count - 1;
    shift -= 2;
    for (size_t i = 0; i != oldCount; ++i)
      if (old[i].key) *probe(old[i].key) = old[i];
    if (old != inlineSlots) std::free(old);
  }

  Slot *slots;
  size_t mask;
  unsigned shift;  // 64 - log2 of the number of slots
  unsigned size = 0;
  Slot inlineSlots[kInline] = {};
};

}  // namespace detail
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_POINTERMAP_H
