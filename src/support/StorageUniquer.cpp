/*
 * Hands out one shared storage object per singleton kind, and one per distinct key of a parametric
 * kind. Singletons are built at registration and found by a linear search; a parametric storage is
 * built on the first request for its key and filed in its kind's own open-addressed table. A kind
 * has to be registered before it is used, and filed storages stay until the uniquer is destroyed.
 * The constructor callbacks share one allocator.
 */
#include "support/StorageUniquer.h"

#include <cassert>
#include <cstdlib>
#include <new>

#include "support/MemAlloc.h"

namespace vorn {

StorageUniquer::Entry StorageUniquer::noEntries[1] = {{nullptr, 0}};

StorageUniquer::StorageUniquer() = default;

StorageUniquer::~StorageUniquer() {
  auto release = [](ParametricKind &kind) {
    // Capacity 0 means that no table was ever allocated, so there is nothing to free.
    if (kind.capacity == 0) return;
    if (kind.destroy)
      for (unsigned i = 0; i != kind.capacity; ++i)
        if (kind.entries[i].storage) kind.destroy(kind.entries[i].storage);
    std::free(kind.entries);
  };
  // In registration order: the inline records first.
  for (ParametricKind &kind : inlineKinds) release(kind);
  for (std::unique_ptr<ParametricKind> &kind : moreKinds) release(*kind);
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
  assert(findKind(id) == nullptr && "parametric kind registered twice");
  for (ParametricKind &kind : inlineKinds) {
    if (kind.id != unregisteredID()) continue;
    kind.id = id;
    kind.destroy = destroy;
    return;
  }
  // Each further record is a heap object of its own, so a pointer from findKind stays good when
  // moreKinds reallocates, for instance because a constructor callback registers a kind.
  std::unique_ptr<ParametricKind> kind(new (std::nothrow) ParametricKind());
  if (!kind) reportOutOfMemory(sizeof(ParametricKind));
  kind->id = id;
  kind->destroy = destroy;
  moreKinds.push_back(std::move(kind));
}

StorageUniquer::ParametricKind *StorageUniquer::findKind(TypeID id) {
  if (ParametricKind *kind = findInlineKind(id)) return kind;
  for (std::unique_ptr<ParametricKind> &kind : moreKinds)
    if (kind->id == id) return kind.get();
  return nullptr;
}

void StorageUniquer::grow(ParametricKind &kind) {
  unsigned newCapacity = kind.capacity ? kind.capacity * 2 : 64;
  ParametricKind grown;
  grown.entries = static_cast<Entry *>(safe_malloc(newCapacity * sizeof(Entry)));
  // Only a null storage marks a slot as free; hashValue has a meaning just in filled slots.
  for (unsigned i = 0; i != newCapacity; ++i) grown.entries[i].storage = nullptr;
  grown.mask = newCapacity - 1;
  for (unsigned i = 0; i != kind.capacity; ++i) {
    const Entry &entry = kind.entries[i];
    if (!entry.storage) continue;
    // The saved hash is enough to place the entry, and no equality test is needed because nothing
    // is filed twice by this move.
    unsigned slot = grown.firstSlot(entry.hashValue);
    while (grown.entries[slot].storage) slot = (slot + 1) & grown.mask;
    grown.entries[slot] = entry;
  }
  if (kind.capacity) std::free(kind.entries);
  kind.entries = grown.entries;
  kind.mask = grown.mask;
  kind.capacity = newCapacity;
}

void StorageUniquer::insert(ParametricKind &kind, unsigned hashValue, BaseStorage *storage,
                            unsigned emptySlot) {
  assert(storage && "a storage constructor returned null");
  // Keep the table at most 3/4 full so probes stay short; growing moves every slot.
  if ((kind.size + 1) * 4 > kind.capacity * 3) {
    // 64 slots hold 48 entries: the 49th gives 196 > 192 and doubles the table. A kind with
    // capacity 0 also comes through here and gets its first 64 slots.
    grow(kind);
    emptySlot = kNoSlot;
  }
  if (emptySlot == kNoSlot) {
    emptySlot = kind.firstSlot(hashValue);
    while (kind.entries[emptySlot].storage) emptySlot = (emptySlot + 1) & kind.mask;
  }
  assert(!kind.entries[emptySlot].storage && "filing over a storage");
  kind.entries[emptySlot] = {storage, hashValue};
  ++kind.size;
}

StorageUniquer::BaseStorage *StorageUniquer::getParametricStorageTypeImpl(
    TypeID id, unsigned hashValue, function_ref<bool(const BaseStorage *)> isEqual,
    function_ref<BaseStorage *(StorageAllocator &)> ctor) {
  ParametricKind *kind = findKind(id);
  assert(kind && "parametric kind used before it was registered");
  unsigned emptySlot = kNoSlot;
  if (BaseStorage *existing = kind->find(hashValue, isEqual, emptySlot)) return existing;
  // The callback may come back here and file other storages of this kind, which can fill emptySlot
  // or move the table. Entries are never removed singly, so an unchanged size shows that the slot
  // is still free; otherwise insert probes again.
  unsigned sizeBefore = kind->size;
  BaseStorage *storage = ctor(allocator);
  insert(*kind, hashValue, storage, kind->size == sizeBefore ? emptySlot : kNoSlot);
  return storage;
}

}  // namespace vorn
