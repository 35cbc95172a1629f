// A map from addresses to dense indices for the writer's tables: open addressing over a
// power-of-two array. Nodes made one after another lie one after another in the arena, and the
// writer meets them in about that order, so the slot keeps the address's order within each 4 MiB
// window (one slot per 16 bytes: no two nodes share one) and only the windows are scattered.
#ifndef TESK_AST_JSON_POINTERINDEX_H
#define TESK_AST_JSON_POINTERINDEX_H

#include <cstdint>
#include <vector>

namespace vorn {
namespace tesk {
namespace ast {
namespace json {

class PointerIndex {
 public:
  static constexpr uint32_t kAbsent = ~uint32_t(0);

  PointerIndex() : slots(1024) {}

  uint32_t lookup(const void *key) const {
    for (size_t slot = slotOf(key);; slot = (slot + 1) & mask()) {
      if (slots[slot].key == key) return slots[slot].value;
      if (!slots[slot].key) return kAbsent;
    }
  }

  static constexpr size_t kPresent = ~size_t(0);

  // Adds `key` with `value` and returns its slot, or returns kPresent when it is there already:
  // the test and the insertion in one probe. The slot stays the key's until the next insert
  // that grows the table, which changes the generation.
  size_t insert(const void *key, uint32_t value) {
    if (2 * (count + 1) > slots.size()) grow();
    Slot &slot = find(key);
    if (slot.key) return kPresent;
    slot.key = key;
    slot.value = value;
    ++count;
    return size_t(&slot - slots.data());
  }
  unsigned getGeneration() const { return generation; }
  // Sets the value of a key through the slot insert gave it, in the generation it gave it.
  void setAt(size_t slot, unsigned slotGeneration, const void *key, uint32_t value) {
    if (slotGeneration == generation)
      slots[slot].value = value;
    else
      set(key, value);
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

 private:
  struct Slot {
    // An empty slot's value is never read: all zeros, a new table is cleared in one sweep.
    const void *key = nullptr;
    uint32_t value = 0;
  };

  size_t mask() const { return slots.size() - 1; }
  size_t slotOf(const void *key) const {
    uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(key));
    uint64_t window = ((address >> 22) * 0x9E3779B97F4A7C15ull) >> 40;
    return size_t((address >> 4) + window) & mask();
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
    ++generation;
    for (const Slot &slot : old)
      if (slot.key) find(slot.key) = slot;
  }

  std::vector<Slot> slots;
  size_t count = 0;
  unsigned generation = 0;
};

}  // namespace json
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_JSON_POINTERINDEX_H
