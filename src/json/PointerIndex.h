// A map from addresses to dense indices for the writer's tables: open addressing over a
// power-of-two array, probed linearly, at most half full. The slot is the top bits of the
// address times an odd constant near 2^64 / phi: keys at any fixed stride (type storages
// back to back, 16 to hundreds of bytes apart) and runs of them far apart all land
// nearly evenly over the table, so probes stay short at any size. A slot taken from the
// address's own bits would keep their order but pack a dense run into one solid cluster, and
// two such runs that meet make every insert walk the length of one.
//
// The core library's pointer table serves walks that must not allocate for small trees; this
// one is the writer's own, for its table of types (the nodes have an AddressNumbers table).
#ifndef TESK_AST_JSON_POINTERINDEX_H
#define TESK_AST_JSON_POINTERINDEX_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn {
namespace tesk {
namespace ast {
namespace json {

class PointerIndex {
 public:
  static constexpr uint32_t kAbsent = ~uint32_t(0);

  PointerIndex() : slots(size_t(1) << kLogInitialSlots) {}

  uint32_t lookup(const void *key) const {
    for (size_t slot = slotOf(key);; slot = (slot + 1) & mask()) {
      if (slots[slot].key == key) return slots[slot].value;
      if (!slots[slot].key) return kAbsent;
    }
  }

  // Sets the value of a key, adding it when it is new; `key` is not null.
  void set(const void *key, uint32_t value) {
    if (2 * (count + 1) > slots.size()) grow();
    Slot &slot = find(key);
    if (!slot.key) {
      slot.key = key;
      ++count;
    }
    slot.value = value;
  }

  // The slots a lookup of `key` reads, its own included (or up to the empty one when it is
  // absent): what keeps the writer linear, so tests bound it.
  size_t probeLength(const void *key) const {
    size_t length = 1;
    for (size_t slot = slotOf(key); slots[slot].key && slots[slot].key != key;
         slot = (slot + 1) & mask())
      ++length;
    return length;
  }

 private:
  static constexpr unsigned kLogInitialSlots = 10;

  struct Slot {
    // An empty slot's value is never read: all zeros, a new table is cleared in one sweep.
    const void *key = nullptr;
    uint32_t value = 0;
  };

  size_t mask() const { return slots.size() - 1; }
  size_t slotOf(const void *key) const {
    uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(key));
    return size_t((address * 0x9E3779B97F4A7C15ull) >> shift);
  }
  Slot &find(const void *key) {
    size_t slot = slotOf(key);
    while (slots[slot].key && slots[slot].key != key) slot = (slot + 1) & mask();
    return slots[slot];
  }
  // Four times the slots at a time: a large tree is rehashed a third as often as by doubling.
  void grow() {
    std::vector<Slot> old(slots.size() * 4);
    old.swap(slots);
    shift -= 2;
    for (const Slot &slot : old)
      if (slot.key) find(slot.key) = slot;
  }

  std::vector<Slot> slots;
  size_t count = 0;
  unsigned shift = 64 - kLogInitialSlots;  // 64 - log2 of the number of slots
};

}  // namespace json
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_JSON_POINTERINDEX_H
