// The table from a node or type storage to its one live Python object: open addressing over a
// power-of-two array of slots, since a walk looks every node up and the objects of a large
// tree come and go by the hundred thousand.
#ifndef TESK_AST_PYTHON_OBJECTTABLE_H
#define TESK_AST_PYTHON_OBJECTTABLE_H

#include <Python.h>

#include <cstdint>
#include <vector>

namespace tesk_python {

class ObjectTable {
 public:
  PyObject *find(const void *key) const {
    if (slots.empty()) return nullptr;
    for (size_t i = home(key);; i = (i + 1) & mask()) {
      const Slot &slot = slots[i];
      if (slot.key == key) return slot.object;
      if (!slot.key) return nullptr;
    }
  }

  /// `key` must not be in the table.
  void insert(const void *key, PyObject *object) {
    if ((used + 1) * 4 > slots.size() * 3) grow();
    size_t i = home(key);
    while (slots[i].key && slots[i].key != kErased) i = (i + 1) & mask();
    if (!slots[i].key) ++used;
    slots[i] = Slot{key, object};
    ++live;
  }

  void erase(const void *key) {
    if (slots.empty()) return;
    for (size_t i = home(key);; i = (i + 1) & mask()) {
      Slot &slot = slots[i];
      if (slot.key == key) {
        slot = Slot{kErased, nullptr};
        --live;
        return;
      }
      if (!slot.key) return;
    }
  }

  void clear() {
    slots.clear();
    used = live = 0;
  }

 private:
  struct Slot {
    const void *key = nullptr;
    PyObject *object = nullptr;
  };
  // Keys are addresses of nodes and type storages, never this one.
  static inline const char kErasedMark = 0;
  static constexpr const void *kErased = &kErasedMark;

  size_t mask() const { return slots.size() - 1; }
  size_t home(const void *key) const {
    uint64_t bits = uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
    return size_t(bits >> 32) & mask();
  }
  // Rehashes without the erased slots, doubling when the live objects fill half of it.
  void grow() {
    std::vector<Slot> old;
    old.swap(slots);
    size_t size = old.empty() ? 64 : old.size();
    if (live * 2 >= size) size *= 2;
    slots.assign(size, Slot{});
    used = live = 0;
    for (const Slot &slot : old)
      if (slot.key && slot.key != kErased) insert(slot.key, slot.object);
  }

  std::vector<Slot> slots;
  size_t used = 0;  // slots not empty: live and erased
  size_t live = 0;
};

}  // namespace tesk_python

#endif  // TESK_AST_PYTHON_OBJECTTABLE_H
