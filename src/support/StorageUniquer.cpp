#include "support/StorageUniquer.h"

#include <cassert>
#include <cstdlib>

namespace vorn {

StorageUniquer::StorageUniquer() = default;

StorageUniquer::~StorageUniquer() {
  for (ParametricKind &kind : parametricKinds) {
    if (kind.destroy)
      for (unsigned i = 0; i != kind.capacity; ++i)
        if (kind.entries[i].storage) kind.destroy(kind.entries[i].storage);
    std::free(kind.entries);
  }
}

void StorageUniquer::registerSingletonImpl(TypeID id,
                                           function_ref<BaseStorage *(StorageAllocator &)> ctor) {
  assert(getSingletonImpl(id) == nullptr && "singleton kind registered twice");
  singletons.push_back({id, ctor(allocator)});
}

StorageUniquer::BaseStorage *StorageUniquer::getSingletonImpl(TypeID id) {
  for (const Singleton &singleton : singletons)
    if (singleton.id == id) return singleton.storage;
  return nullptr;
}

void StorageUniquer::registerParametricStorageTypeImpl(TypeID id,
                                                       function_ref<void(BaseStorage *)> destroy) {
  ParametricKind kind;
  kind.id = id;
  kind.destroy = destroy;
  parametricKinds.push_back(kind);
}

StorageUniquer::ParametricKind &StorageUniquer::findKind(TypeID id) {
  for (ParametricKind &kind : parametricKinds)
    if (kind.id == id) return kind;
  assert(false && "parametric kind used before it was registered");
  __builtin_unreachable();
}

void StorageUniquer::grow(ParametricKind &kind) {
  unsigned newCapacity = kind.capacity ? kind.capacity * 2 : 64;
  auto *entries = static_cast<Entry *>(safe_malloc(newCapacity * sizeof(Entry)));
  for (unsigned i = 0; i != newCapacity; ++i) entries[i].storage = nullptr;
  unsigned mask = newCapacity - 1;
  for (unsigned i = 0; i != kind.capacity; ++i) {
    const Entry &entry = kind.entries[i];
    if (!entry.storage) continue;
    unsigned slot = entry.hashValue & mask;
    while (entries[slot].storage) slot = (slot + 1) & mask;
    entries[slot] = entry;
  }
  std::free(kind.entries);
  kind.entries = entries;
  kind.capacity = newCapacity;
}

StorageUniquer::BaseStorage *StorageUniquer::getParametricStorageTypeImpl(
    TypeID id, unsigned hashValue, function_ref<bool(const BaseStorage *)> isEqual,
    function_ref<BaseStorage *(StorageAllocator &)> ctor) {
  ParametricKind &kind = findKind(id);
  if (VORN_UNLIKELY(kind.capacity == 0)) grow(kind);
  unsigned mask = kind.capacity - 1;
  unsigned slot = hashValue & mask;
  for (;;) {
    Entry &entry = kind.entries[slot];
    if (!entry.storage) break;
    if (entry.hashValue == hashValue && isEqual(entry.storage)) return entry.storage;
    slot = (slot + 1) & mask;
  }
  BaseStorage *storage = ctor(allocator);
  // Keep the table at most 3/4 full so probes stay short; growing moves every slot.
  if ((kind.size + 1) * 4 > kind.capacity * 3) {
    grow(kind);
    mask = kind.capacity - 1;
    slot = hashValue & mask;
    while (kind.entries[slot].storage) slot = (slot + 1) & mask;
  }
  kind.entries[slot] = {storage, hashValue};
  ++kind.size;
  return storage;
}

}  // namespace vorn
