// Owns one storage object per distinct key and kind, and hands out the same pointer for equal
// keys. Singleton kinds have exactly one storage, built when the kind is registered.
#ifndef VORN_SUPPORT_STORAGEUNIQUER_H
#define VORN_SUPPORT_STORAGEUNIQUER_H

#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/Allocator.h"
#include "support/ArrayRef.h"
#include "support/Compiler.h"
#include "support/FunctionRef.h"
#include "support/SafeAllocator.h"
#include "support/StringRef.h"
#include "support/TypeID.h"

namespace vorn {

/// Makes one storage object per distinct key of each registered kind, so that equal keys give
/// the same pointer and identity is a pointer comparison. Storages live in the uniquer's arena
/// until it is destroyed. Not thread-safe: one uniquer belongs to one thread at a time.
class VORN_EXPORT StorageUniquer {
 public:
  /// Base of every storage class; it adds no fields.
  class BaseStorage {
   protected:
    BaseStorage() = default;
  };

  /// The arena that storages and their copied keys live in, for as long as the uniquer.
  class StorageAllocator {
   public:
    /// Uninitialised memory, `alignment` a power of two.
    void *allocate(size_t size, size_t alignment) {
      return allocator.Allocate(size, Align(alignment));
    }
    /// Uninitialised room for one T.
    template <typename T>
    T *allocate() {
      return static_cast<T *>(allocate(sizeof(T), alignof(T)));
    }
    /// A copy of trivially copyable elements; an empty array is a null view.
    template <typename T>
    ArrayRef<T> copyInto(ArrayRef<T> elements) {
      static_assert(std::is_trivially_copyable_v<T>, "copied bitwise");
      if (elements.empty()) return ArrayRef<T>();
      void *copy = allocate(elements.size() * sizeof(T), alignof(T) < 8 ? 8 : alignof(T));
      std::memcpy(copy, elements.data(), elements.size() * sizeof(T));
      return ArrayRef<T>(static_cast<const T *>(copy), elements.size());
    }
    /// A copy of the text followed by a NUL the length does not count; an empty text is a null
    /// view.
    StringRef copyInto(StringRef text) {
      if (text.empty()) return StringRef();
      char *copy = static_cast<char *>(allocate(text.size() + 1, 1));
      std::memcpy(copy, text.data(), text.size());
      copy[text.size()] = '\0';
      return StringRef(copy, text.size());
    }
    /// The arena itself, for its statistics.
    ///@{
    BumpPtrAllocator &getAllocator() { return allocator; }
    const BumpPtrAllocator &getAllocator() const { return allocator; }
    ///@}

   private:
    BumpPtrAllocator allocator;
  };

  StorageUniquer();
  ~StorageUniquer();
  StorageUniquer(const StorageUniquer &) = delete;
  StorageUniquer &operator=(const StorageUniquer &) = delete;

  /// Builds the kind's one storage with ctor, within this call, and keeps it.
  void registerSingletonImpl(TypeID id, function_ref<BaseStorage *(StorageAllocator &)> ctor);
  /// The storage built at registration; the same pointer on every call.
  BaseStorage *getSingletonImpl(TypeID id);

  /// A non-empty destroy callable must outlive the uniquer: it runs on every storage of the
  /// kind when the uniquer is destroyed. An empty one means storages need no destruction.
  void registerParametricStorageTypeImpl(TypeID id, function_ref<void(BaseStorage *)> destroy);
  /// The storage of kind id with this hash for which isEqual holds, or a new one from ctor
  /// (called at most once). Both callables are used only during the call.
  BaseStorage *getParametricStorageTypeImpl(TypeID id, unsigned hashValue,
                                            function_ref<bool(const BaseStorage *)> isEqual,
                                            function_ref<BaseStorage *(StorageAllocator &)> ctor);

  /// Typed wrappers. A storage class provides a default constructor (singletons), or KeyTy,
  /// `static unsigned hashKey(const KeyTy &)`, `bool operator==(const KeyTy &) const` and
  /// `static Storage *construct(StorageAllocator &, const KeyTy &)` (parametric kinds).
  template <typename Storage>
  void registerSingletonStorageType(TypeID id, function_ref<void(Storage *)> initFn = {}) {
    static_assert(std::is_trivially_destructible_v<Storage>,
                  "storages are released with the allocator, never destroyed one by one");
    auto ctorFn = [&](StorageAllocator &allocator) -> BaseStorage * {
      auto *storage = new (allocator.allocate<Storage>()) Storage();
      if (initFn) initFn(storage);
      return storage;
    };
    registerSingletonImpl(id, ctorFn);
  }
  /// Registers a parametric kind whose storages need no destruction.
  template <typename Storage>
  void registerParametricStorageType(TypeID id) {
    static_assert(std::is_trivially_destructible_v<Storage>,
                  "storages are released with the allocator, never destroyed one by one");
    registerParametricStorageTypeImpl(id, {});
  }
  /// The singleton of kind `id`, registered before.
  template <typename Storage>
  Storage *get(TypeID id) {
    return static_cast<Storage *>(getSingletonImpl(id));
  }
  /// An existing storage is found inline with the storage's own equality; only a new key
  /// builds the callables and goes out of line.
  template <typename Storage, typename... Args>
  VORN_ALWAYS_INLINE Storage *get(function_ref<void(Storage *)> initFn, TypeID id, Args &&...args) {
    typename Storage::KeyTy key(std::forward<Args>(args)...);
    unsigned hashValue = Storage::hashKey(key);
    unsigned emptySlot = kNoSlot;
    if (ParametricKind *kind = findInlineKind(id)) {
      BaseStorage *existing = kind->find(
          hashValue,
          [&key](const BaseStorage *storage) {
            return static_cast<const Storage &>(*storage) == key;
          },
          emptySlot);
      if (existing) return static_cast<Storage *>(existing);
    }
    return getNew<Storage>(key, hashValue, emptySlot, id, initFn);
  }

  /// Bytes the storages and their keys occupy, for memory reports.
  const BumpPtrAllocator &getAllocator() const { return allocator.getAllocator(); }

 private:
  struct Singleton {
    TypeID id;
    BaseStorage *storage;
  };
  struct Entry {
    BaseStorage *storage;  // null for an empty slot
    unsigned hashValue;
  };
  /// Open addressing with linear probing over a power-of-two table of (storage, hash) slots.
  /// A key's first slot folds the hash's high half into its low bits, so hashes whose low bits
  /// barely vary (one combined from a mostly constant part) still spread over the table. Until
  /// the kind's first storage, entries is one shared empty slot (mask 0, capacity 0), so a
  /// lookup probes without first asking whether there is a table.
  struct ParametricKind {
    TypeID id = unregisteredID();
    Entry *entries = noEntries;
    unsigned mask = 0;
    unsigned capacity = 0;
    unsigned size = 0;
    function_ref<void(BaseStorage *)> destroy;

    unsigned firstSlot(unsigned hashValue) const { return (hashValue ^ (hashValue >> 16)) & mask; }
    // The storage filed under hashValue for which isEqual holds, or null with emptySlot set
    // to the empty slot that ended the probe (the table always keeps one).
    template <typename IsEqual>
    VORN_ALWAYS_INLINE BaseStorage *find(unsigned hashValue, IsEqual &&isEqual,
                                         unsigned &emptySlot) const {
      for (unsigned slot = firstSlot(hashValue);; slot = (slot + 1) & mask) {
        const Entry &entry = entries[slot];
        if (!entry.storage) {
          emptySlot = slot;
          return nullptr;
        }
        if (entry.hashValue == hashValue && isEqual(entry.storage)) return entry.storage;
      }
    }
  };
  /// No slot known: the insert probes for one.
  static constexpr unsigned kNoSlot = ~0u;
  /// The first kinds registered live in the uniquer itself and are found by a few comparisons
  /// at the call site; later ones are searched out of line.
  static constexpr unsigned kInlineKinds = 4;

  ParametricKind *findInlineKind(TypeID id) {
    for (ParametricKind &kind : inlineKinds)
      if (kind.id == id) return &kind;
    return nullptr;
  }
  /// A key small enough for registers travels by value, so that a caller's hit path need not
  /// keep the key in memory (nor a frame) for the call it makes on a miss.
  template <typename Key>
  using KeyArg =
      std::conditional_t<std::is_trivially_copyable_v<Key> && sizeof(Key) <= 2 * sizeof(void *),
                         Key, const Key &>;

  /// A key of kind id not found by the inline probe (absent, its probe ending at emptySlot, or
  /// the kind is not inline).
  template <typename Storage>
  VORN_NOINLINE __attribute__((cold)) Storage *getNew(KeyArg<typename Storage::KeyTy> key,
                                                      unsigned hashValue, unsigned emptySlot,
                                                      TypeID id,
                                                      function_ref<void(Storage *)> initFn) {
    if (ParametricKind *kind = findInlineKind(id)) {
      unsigned sizeBefore = kind->size;
      Storage *storage = Storage::construct(allocator, key);
      if (initFn) initFn(storage);
      insert(*kind, hashValue, storage, kind->size == sizeBefore ? emptySlot : kNoSlot);
      return storage;
    }
    auto isEqual = [&key](const BaseStorage *existing) {
      return static_cast<const Storage &>(*existing) == key;
    };
    auto ctorFn = [&](StorageAllocator &allocator) -> BaseStorage * {
      Storage *storage = Storage::construct(allocator, key);
      if (initFn) initFn(storage);
      return storage;
    };
    return static_cast<Storage *>(getParametricStorageTypeImpl(id, hashValue, isEqual, ctorFn));
  }

  ParametricKind *findKind(TypeID id);
  /// Files a storage just made for a key known to be absent. emptySlot is where the key's probe
  /// ended, if nothing was filed since (the construction may make storages of the kind itself),
  /// or kNoSlot.
  void insert(ParametricKind &kind, unsigned hashValue, BaseStorage *storage, unsigned emptySlot);
  static void grow(ParametricKind &kind);

  /// The table of every kind that has no storage yet; never written. Its address is also the
  /// id of inline records not yet registered, which no TypeID a caller holds can equal.
  static Entry noEntries[1];
  static TypeID unregisteredID() { return TypeID::getFromOpaquePointer(noEntries); }

  StorageAllocator allocator;
  SafeVector<Singleton> singletons;
  ParametricKind inlineKinds[kInlineKinds];
  SafeVector<std::unique_ptr<ParametricKind>> moreKinds;
};

}  // namespace vorn

#endif  // VORN_SUPPORT_STORAGEUNIQUER_H
