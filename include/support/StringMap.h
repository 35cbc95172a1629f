// A hash map from strings to values that owns a copy of every key, kept in the entry itself.
#ifndef VORN_SUPPORT_STRINGMAP_H
#define VORN_SUPPORT_STRINGMAP_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

#include "support/Compiler.h"
#include "support/MemAlloc.h"
#include "support/StringRef.h"

namespace vorn {

/// The part of an entry the untyped table can see. The key's characters follow the complete
/// entry object in the same block, ItemSize bytes from its start.
class StringMapEntryBase {
  size_t keyLength;

 public:
  /// The header of an entry whose key has `keyLength` bytes.
  explicit StringMapEntryBase(size_t keyLength) : keyLength(keyLength) {}
  /// The key's length in bytes, without the NUL.
  size_t getKeyLength() const { return keyLength; }
};

/// The untyped table. TheTable holds NumBuckets entry pointers, then one non-null end marker that
/// stops iteration without a bounds check, then NumBuckets 32-bit full hashes in the same block,
/// so a probe rejects most mismatches without touching an entry.
class StringMapImpl {
 protected:
  /// The table's state, for StringMap: the block described above, the bucket count (0 or a
  /// power of two), the live entries, the tombstones left by erasures, and the size of an entry
  /// object.
  ///@{
  StringMapEntryBase **TheTable = nullptr;
  unsigned NumBuckets = 0;
  unsigned NumItems = 0;
  unsigned NumTombstones = 0;
  unsigned ItemSize;
  ///@}

  /// No table until the first insertion.
  explicit StringMapImpl(unsigned itemSize) : ItemSize(itemSize) {}
  /// Room for InitSize items before the first rehash.
  VORN_EXPORT StringMapImpl(unsigned InitSize, unsigned itemSize);
  /// Takes the table; RHS is left empty.
  StringMapImpl(StringMapImpl &&RHS) noexcept
      : TheTable(RHS.TheTable),
        NumBuckets(RHS.NumBuckets),
        NumItems(RHS.NumItems),
        NumTombstones(RHS.NumTombstones),
        ItemSize(RHS.ItemSize) {
    RHS.TheTable = nullptr;
    RHS.NumBuckets = 0;
    RHS.NumItems = 0;
    RHS.NumTombstones = 0;
  }
  /// Entries are destroyed by StringMap, which knows their type.
  ~StringMapImpl() { std::free(TheTable); }

  /// Called after an insertion into BucketNo: grows or cleans the table if needed and returns
  /// where that bucket's entry is now.
  VORN_EXPORT unsigned RehashTable(unsigned BucketNo = 0);
  /// The bucket holding Key, or the one it should be inserted into (the stored hash of which is
  /// already set). Creates the table on first use.
  VORN_EXPORT unsigned LookupBucketFor(StringRef Key, uint32_t FullHash);
  /// LookupBucketFor with the hash computed here.
  unsigned LookupBucketFor(StringRef Key) { return LookupBucketFor(Key, hash(Key)); }
  /// The bucket holding Key, or -1.
  VORN_EXPORT int FindKey(StringRef Key, uint32_t FullHash) const;
  /// FindKey with the hash computed here.
  int FindKey(StringRef Key) const { return FindKey(Key, hash(Key)); }
  /// Takes the entry out of the table without destroying it.
  VORN_EXPORT void RemoveKey(StringMapEntryBase *Entry);
  /// Takes Key's entry out of the table and returns it, or null when Key is absent.
  VORN_EXPORT StringMapEntryBase *RemoveKey(StringRef Key);
  /// A zeroed table of Size buckets; Size is a power of two.
  VORN_EXPORT void init(unsigned Size);

  /// The stored hashes behind the buckets of `Table`.
  static unsigned *getHashTable(StringMapEntryBase **Table, unsigned Buckets) {
    return reinterpret_cast<unsigned *>(Table + Buckets + 1);
  }
  /// Whether a bucket holds an entry (neither empty nor a tombstone).
  static bool isLive(const StringMapEntryBase *Bucket) {
    return Bucket && Bucket != getTombstoneVal();
  }

 public:
  /// Aligned like an entry pointer, never null and never the end marker.
  static constexpr uintptr_t TombstoneIntVal = static_cast<uintptr_t>(-1) << 3;
  /// The tombstone that marks an erased bucket.
  static StringMapEntryBase *getTombstoneVal() {
    return reinterpret_cast<StringMapEntryBase *>(TombstoneIntVal);
  }

  /// The 32-bit full hash stored beside each bucket.
  VORN_EXPORT static uint32_t hash(StringRef Key);

  /// The table's statistics: buckets, entries, tombstones; empty and size as the standard
  /// containers have them.
  ///@{
  unsigned getNumBuckets() const { return NumBuckets; }
  unsigned getNumItems() const { return NumItems; }
  unsigned getNumTombstones() const { return NumTombstones; }
  [[nodiscard]] bool empty() const { return NumItems == 0; }
  unsigned size() const { return NumItems; }
  ///@}

  /// Exchanges the tables in constant time.
  void swap(StringMapImpl &Other) {
    std::swap(TheTable, Other.TheTable);
    std::swap(NumBuckets, Other.NumBuckets);
    std::swap(NumItems, Other.NumItems);
    std::swap(NumTombstones, Other.NumTombstones);
    std::swap(ItemSize, Other.ItemSize);
  }
};

/// One allocation: this object, then the key's characters and a NUL.
template <typename ValueTy>
class StringMapEntry final : public StringMapEntryBase {
 public:
  /// The value, under the name std::pair gives it.
  ValueTy second;

  /// An entry for a key of `keyLength` bytes with a value-initialised value, or one built from
  /// InitVals. Entries are made by create, which places the key behind them.
  ///@{
  explicit StringMapEntry(size_t keyLength) : StringMapEntryBase(keyLength), second() {}
  template <typename... InitTy>
  StringMapEntry(size_t keyLength, InitTy &&...InitVals)
      : StringMapEntryBase(keyLength), second(std::forward<InitTy>(InitVals)...) {}
  ///@}
  StringMapEntry(const StringMapEntry &) = delete;
  StringMapEntry &operator=(const StringMapEntry &) = delete;

  /// NUL-terminated, so it can be passed where a C string is expected.
  const char *getKeyData() const { return reinterpret_cast<const char *>(this + 1); }
  /// The key; `first` is its std::pair name.
  ///@{
  StringRef getKey() const { return StringRef(getKeyData(), getKeyLength()); }
  StringRef first() const { return getKey(); }
  ///@}

  /// The value.
  ///@{
  const ValueTy &getValue() const { return second; }
  ValueTy &getValue() { return second; }
  void setValue(const ValueTy &V) { second = V; }
  ///@}

  /// The bytes of the block for a key of KeyLength bytes: the entry, the key and a NUL.
  static size_t allocationSize(size_t KeyLength) { return sizeof(StringMapEntry) + KeyLength + 1; }

  /// A new heap entry holding a copy of Key and the value built from InitVals; released with
  /// Destroy.
  template <typename... InitTy>
  static StringMapEntry *create(StringRef Key, InitTy &&...InitVals) {
    const size_t KeyLength = Key.size();
    void *Mem = allocate_buffer(allocationSize(KeyLength), alignof(StringMapEntry));
    // The key is copied first: the value's arguments may be what Key points into.
    char *KeyBuffer = static_cast<char *>(Mem) + sizeof(StringMapEntry);
    if (KeyLength != 0) std::memcpy(KeyBuffer, Key.data(), KeyLength);
    KeyBuffer[KeyLength] = '\0';
    return ::new (Mem) StringMapEntry(KeyLength, std::forward<InitTy>(InitVals)...);
  }

  /// Destroys the value and releases the block.
  void Destroy() {
    const size_t Size = allocationSize(getKeyLength());
    this->~StringMapEntry();
    deallocate_buffer(static_cast<void *>(this), Size, alignof(StringMapEntry));
  }

  /// The entry whose key characters start at KeyData (as returned by getKeyData()).
  static StringMapEntry &GetStringMapEntryFromKeyData(const char *KeyData) {
    return *reinterpret_cast<StringMapEntry *>(const_cast<char *>(KeyData) -
                                               sizeof(StringMapEntry));
  }
};

/// A forward iterator over a StringMap's entries in bucket order, which is not the order of
/// insertion. Inserting may invalidate it; erasing invalidates only the erased entry's.
template <typename ValueTy, bool IsConst>
class StringMapIterator {
  template <typename, bool>
  friend class StringMapIterator;
  using EntryTy =
      std::conditional_t<IsConst, const StringMapEntry<ValueTy>, StringMapEntry<ValueTy>>;

  StringMapEntryBase **Ptr = nullptr;

 public:
  /// The iterator names of the standard library.
  ///@{
  using iterator_category = std::forward_iterator_tag;
  using value_type = EntryTy;
  using difference_type = std::ptrdiff_t;
  using pointer = EntryTy *;
  using reference = EntryTy &;
  ///@}

  StringMapIterator() = default;
  /// At `Bucket`, or at the first live bucket from there unless NoAdvance.
  explicit StringMapIterator(StringMapEntryBase **Bucket, bool NoAdvance = false) : Ptr(Bucket) {
    if (!NoAdvance) AdvancePastEmptyBuckets();
  }
  /// The const iterator at the same entry.
  template <bool WasConst, typename = std::enable_if_t<IsConst && !WasConst>>
  StringMapIterator(const StringMapIterator<ValueTy, WasConst> &Other) : Ptr(Other.Ptr) {}

  /// The entry.
  ///@{
  reference operator*() const { return *static_cast<EntryTy *>(*Ptr); }
  pointer operator->() const { return static_cast<EntryTy *>(*Ptr); }
  ///@}

  /// To the next entry.
  ///@{
  StringMapIterator &operator++() {
    ++Ptr;
    AdvancePastEmptyBuckets();
    return *this;
  }
  StringMapIterator operator++(int) {
    StringMapIterator Tmp = *this;
    ++*this;
    return Tmp;
  }
  ///@}
  /// Iterators are equal at the same bucket.
  ///@{
  friend bool operator==(const StringMapIterator &LHS, const StringMapIterator &RHS) {
    return LHS.Ptr == RHS.Ptr;
  }
  friend bool operator!=(const StringMapIterator &LHS, const StringMapIterator &RHS) {
    return LHS.Ptr != RHS.Ptr;
  }
  ///@}

 private:
  /// The end marker is neither null nor a tombstone, so this stops there.
  void AdvancePastEmptyBuckets() {
    while (*Ptr == nullptr || *Ptr == StringMapImpl::getTombstoneVal()) ++Ptr;
  }
};

/// A hash map from byte strings to ValueTy that owns a copy of each key, stored with its value
/// in one heap block per entry. Lookups compare a stored 32-bit hash before any key; the key and
/// value of an entry stay where they are until it is erased, whatever else is inserted.
template <typename ValueTy>
class StringMap : public StringMapImpl {
 public:
  /// The entry type and the standard container names.
  ///@{
  using MapEntryTy = StringMapEntry<ValueTy>;
  using key_type = const char *;
  using mapped_type = ValueTy;
  using value_type = MapEntryTy;
  using size_type = size_t;
  using iterator = StringMapIterator<ValueTy, false>;
  using const_iterator = StringMapIterator<ValueTy, true>;
  ///@}

  StringMap() : StringMapImpl(static_cast<unsigned>(sizeof(MapEntryTy))) {}
  /// Room for InitialSize entries before the first rehash.
  explicit StringMap(unsigned InitialSize)
      : StringMapImpl(InitialSize, static_cast<unsigned>(sizeof(MapEntryTy))) {}
  /// The pairs in order; a repeated key keeps its first value.
  StringMap(std::initializer_list<std::pair<StringRef, ValueTy>> List)
      : StringMapImpl(static_cast<unsigned>(List.size()),
                      static_cast<unsigned>(sizeof(MapEntryTy))) {
    for (const auto &KV : List) try_emplace(KV.first, KV.second);
  }
  /// Takes RHS's entries; RHS is left empty.
  StringMap(StringMap &&RHS) noexcept : StringMapImpl(std::move(RHS)) {}
  /// Copies every key and value.
  StringMap(const StringMap &RHS);
  /// By value: covers copy and move assignment.
  StringMap &operator=(StringMap RHS) {
    StringMapImpl::swap(RHS);
    return *this;
  }
  ~StringMap() { destroyEntries(); }

  /// The entries in bucket order.
  ///@{
  iterator begin() { return iterator(TheTable, NumBuckets == 0); }
  iterator end() { return iterator(TheTable + NumBuckets, true); }
  const_iterator begin() const { return const_iterator(TheTable, NumBuckets == 0); }
  const_iterator end() const { return const_iterator(TheTable + NumBuckets, true); }
  ///@}

  /// The entry of Key, or end().
  ///@{
  iterator find(StringRef Key) {
    int Bucket = FindKey(Key);
    return Bucket == -1 ? end() : iterator(TheTable + Bucket, true);
  }
  const_iterator find(StringRef Key) const { return find(Key, hash(Key)); }
  ///@}
  /// With the key's hash computed once by the caller, for looking one key up in several maps.
  const_iterator find(StringRef Key, uint32_t FullHash) const {
    int Bucket = FindKey(Key, FullHash);
    return Bucket == -1 ? end() : const_iterator(TheTable + Bucket, true);
  }

  /// The value for Key, or a value-initialised one.
  ValueTy lookup(StringRef Key) const {
    const_iterator It = find(Key);
    return It == end() ? ValueTy() : It->second;
  }
  /// Inserts a value-initialised entry when Key is missing.
  ValueTy &operator[](StringRef Key) { return try_emplace(Key).first->second; }

  /// Whether Key is present (as 1 or 0 for count).
  ///@{
  size_type count(StringRef Key) const { return contains(Key) ? 1 : 0; }
  bool contains(StringRef Key) const { return FindKey(Key) != -1; }
  ///@}

  /// Builds the value from Args only if Key is new; otherwise nothing changes.
  template <typename... ArgsTy>
  std::pair<iterator, bool> try_emplace(StringRef Key, ArgsTy &&...Args) {
    uint32_t FullHash = hash(Key);
    unsigned BucketNo = LookupBucketFor(Key, FullHash);
    StringMapEntryBase *&Bucket = TheTable[BucketNo];
    if (isLive(Bucket)) return {iterator(TheTable + BucketNo, true), false};
    if (Bucket == getTombstoneVal()) --NumTombstones;
    Bucket = MapEntryTy::create(Key, std::forward<ArgsTy>(Args)...);
    ++NumItems;
    assert(NumItems + NumTombstones <= NumBuckets);
    BucketNo = RehashTable(BucketNo);
    return {iterator(TheTable + BucketNo, true), true};
  }
  /// try_emplace with the pair's value.
  std::pair<iterator, bool> insert(std::pair<StringRef, ValueTy> KV) {
    return try_emplace(KV.first, std::move(KV.second));
  }
  /// Inserts Key with Val, or assigns Val to Key's value; the second member says whether Key was
  /// new.
  template <typename V>
  std::pair<iterator, bool> insert_or_assign(StringRef Key, V &&Val) {
    auto Result = try_emplace(Key, std::forward<V>(Val));
    if (!Result.second) Result.first->second = std::forward<V>(Val);
    return Result;
  }

  /// Removes and destroys the entry, which must be live.
  void erase(iterator I) {
    MapEntryTy &Entry = *I;
    RemoveKey(&Entry);
    Entry.Destroy();
  }
  /// Whether Key was present.
  bool erase(StringRef Key) {
    iterator I = find(Key);
    if (I == end()) return false;
    erase(I);
    return true;
  }

  /// Keeps the buckets.
  void clear() {
    if (empty() && NumTombstones == 0) return;
    destroyEntries();
    for (unsigned I = 0; I != NumBuckets; ++I) TheTable[I] = nullptr;
    NumItems = 0;
    NumTombstones = 0;
  }

 private:
  void destroyEntries() {
    if (empty()) return;
    for (unsigned I = 0; I != NumBuckets; ++I)
      if (isLive(TheTable[I])) static_cast<MapEntryTy *>(TheTable[I])->Destroy();
  }
};

template <typename ValueTy>
StringMap<ValueTy>::StringMap(const StringMap &RHS)
    : StringMapImpl(static_cast<unsigned>(sizeof(MapEntryTy))) {
  if (RHS.empty()) return;
  // Same bucket count and stored hashes: every entry keeps its bucket, tombstones included.
  init(RHS.NumBuckets);
  unsigned *HashTable = getHashTable(TheTable, NumBuckets);
  const unsigned *RHSHashTable = getHashTable(RHS.TheTable, NumBuckets);
  NumItems = RHS.NumItems;
  NumTombstones = RHS.NumTombstones;
  for (unsigned I = 0; I != NumBuckets; ++I) {
    StringMapEntryBase *Bucket = RHS.TheTable[I];
    if (!isLive(Bucket)) {
      TheTable[I] = Bucket;
      continue;
    }
    const MapEntryTy *Entry = static_cast<const MapEntryTy *>(Bucket);
    TheTable[I] = MapEntryTy::create(Entry->getKey(), Entry->getValue());
    HashTable[I] = RHSHashTable[I];
  }
}

}  // namespace vorn

#endif  // VORN_SUPPORT_STRINGMAP_H
