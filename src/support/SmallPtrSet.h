// A set of pointers that searches a small inline array and only builds a hash table past it.
// The walks keep the nodes they reached in one of these because the library's interface names
// this set for them, with its inline size and its move to the heap; the passes' address maps,
// which keep a value per key and never erase, are a table of their own in the library's sources.
#ifndef VORN_SUPPORT_SMALLPTRSET_H
#define VORN_SUPPORT_SMALLPTRSET_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <utility>

#include "support/Compiler.h"

namespace vorn {

class SmallPtrSetIteratorImpl;

// The untyped set. While small, the first NumNonEmpty slots of the inline array hold the elements
// (no markers). Once big, CurArray is a power-of-two table of at least 16 slots in which empty
// and erased slots hold two addresses no object can have; NumNonEmpty then counts live elements
// and tombstones together, and is kept at most 3/4 of the slots. Right behind the slots, in the
// same allocation, lies one tag byte per slot: seven bits of the element's hash, or a mark for
// an empty or erased slot. A search looks at a group of eight slots at a time through their
// eight tags, read as one word: it compares the element with the few slots whose tag matches and
// stops at the first group with an empty slot. Telling "here", "further on" and "absent" apart
// from one word rather than slot by slot is what keeps a search's branches predictable.
class VORN_EXPORT SmallPtrSetImplBase {
  friend class SmallPtrSetIteratorImpl;

 protected:
  const void **SmallArray;
  const void **CurArray;
  unsigned CurArraySize;
  unsigned NumNonEmpty;
  unsigned NumTombstones;
  bool IsSmall;

  SmallPtrSetImplBase(const void **SmallStorage, unsigned SmallSize)
      : SmallArray(SmallStorage),
        CurArray(SmallStorage),
        CurArraySize(SmallSize),
        NumNonEmpty(0),
        NumTombstones(0),
        IsSmall(true) {}
  ~SmallPtrSetImplBase() {
    if (!isSmall()) std::free(CurArray);
  }

 public:
  using size_type = unsigned;

  SmallPtrSetImplBase(const SmallPtrSetImplBase &) = delete;
  SmallPtrSetImplBase &operator=(const SmallPtrSetImplBase &) = delete;

  [[nodiscard]] bool empty() const { return size() == 0; }
  size_type size() const { return NumNonEmpty - NumTombstones; }
  // Whether the elements are in the inline array.
  bool isSmall() const { return IsSmall; }

  // Keeps the hash table unless it is much larger than what was in use.
  void clear() {
    if (!isSmall()) {
      clearBig();
      return;
    }
    NumNonEmpty = 0;
  }

 protected:
  static const void *getTombstoneMarker() { return reinterpret_cast<const void *>(~uintptr_t(1)); }
  static const void *getEmptyMarker() { return reinterpret_cast<const void *>(~uintptr_t(0)); }

  const void **EndPointer() const {
    return isSmall() ? CurArray + NumNonEmpty : CurArray + CurArraySize;
  }

  // The slot holding Ptr, and whether it was inserted now.
  std::pair<const void *const *, bool> insert_imp(const void *Ptr) {
    if (isSmall()) {
      for (const void **APtr = SmallArray, **E = SmallArray + NumNonEmpty; APtr != E; ++APtr)
        if (*APtr == Ptr) return {APtr, false};
      if (NumNonEmpty < CurArraySize) {
        SmallArray[NumNonEmpty] = Ptr;
        return {SmallArray + NumNonEmpty++, true};
      }
      return insert_imp_big(Ptr);
    }
    // Inline for the common outcomes, found or an empty slot with room to spare; tombstones in
    // the table or a table due for a rebuild take the general insertion.
    const uint64_t Hash = hashOf(Ptr);
    const uint64_t Tag = tagOf(Hash, CurArraySize);
    const unsigned GroupMask = CurArraySize / kGroupSize - 1;
    for (unsigned Group = groupOf(Hash, CurArraySize);; Group = (Group + 1) & GroupMask) {
      const void **Slots = CurArray + Group * kGroupSize;
      const uint64_t Tags = loadTags(Group);
      for (uint64_t Match = matchTag(Tags, Tag); Match; Match &= Match - 1) {
        const void **Bucket = Slots + slotInGroup(Match);
        if (VORN_LIKELY(*Bucket == Ptr)) return {Bucket, false};
      }
      if (uint64_t Empty = matchEmpty(Tags)) {
        if (VORN_UNLIKELY(NumTombstones != 0 || isOverLoaded(NumNonEmpty + 1, CurArraySize))) break;
        const unsigned Slot = Group * kGroupSize + slotInGroup(Empty);
        CurArray[Slot] = Ptr;
        tags()[Slot] = static_cast<uint8_t>(Tag);
        ++NumNonEmpty;
        return {CurArray + Slot, true};
      }
    }
    return insert_imp_big(Ptr);
  }
  // The general insertion, for a full inline array (Ptr not in it) or a table: reuses
  // tombstones, moves to a table or rebuilds one.
  std::pair<const void *const *, bool> insert_imp_big(const void *Ptr);

  const void *const *find_imp(const void *Ptr) const {
    if (isSmall()) {
      for (const void *const *APtr = SmallArray, *const *E = SmallArray + NumNonEmpty; APtr != E;
           ++APtr)
        if (*APtr == Ptr) return APtr;
      return nullptr;
    }
    return doFind(Ptr);
  }

  // Multiply-shift: the top bits of the product depend on every address bit, so objects of one
  // size allocated side by side still spread evenly. The top bits choose the group and the seven
  // below them the tag, so the tag says something the group does not.
  static constexpr unsigned kGroupSize = 8;
  static constexpr uint8_t kEmptyTag = 0x80;
  static constexpr uint8_t kTombstoneTag = 0xFF;
  static constexpr uint64_t kLowBits = 0x0101010101010101ull;
  static constexpr uint64_t kHighBits = 0x8080808080808080ull;

  static uint64_t hashOf(const void *Ptr) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(Ptr)) * 0x9E3779B97F4A7C15ull;
  }
  // TableSize is a power of two, at least two groups.
  static unsigned groupOf(uint64_t Hash, unsigned TableSize) {
    return static_cast<unsigned>(Hash >> (64 - __builtin_ctz(TableSize / kGroupSize)));
  }
  static uint64_t tagOf(uint64_t Hash, unsigned TableSize) {
    return (Hash >> (64 - 7 - __builtin_ctz(TableSize / kGroupSize))) & 0x7F;
  }
  uint8_t *tags() const { return reinterpret_cast<uint8_t *>(CurArray + CurArraySize); }
  uint64_t loadTags(unsigned Group) const {
    uint64_t Tags;
    std::memcpy(&Tags, tags() + Group * kGroupSize, sizeof Tags);
    return Tags;
  }
  // The high bit of each byte of Tags equal to Tag, and perhaps of a byte above such a byte
  // that differs from it only in its lowest bit: callers compare the slots anyway.
  static uint64_t matchTag(uint64_t Tags, uint64_t Tag) {
    uint64_t X = Tags ^ (Tag * kLowBits);
    return (X - kLowBits) & ~X & kHighBits;
  }
  // Exactly the empty slots: high bit set, lowest bit clear (full tags have no high bit, the
  // tombstone tag has its lowest bit).
  static uint64_t matchEmpty(uint64_t Tags) { return Tags & ~(Tags << 7) & kHighBits; }
  static uint64_t matchTombstone(uint64_t Tags) { return Tags & (Tags << 7) & kHighBits; }
  // The slot of the lowest flagged byte. The tag word is read in the machine's byte order.
  static unsigned slotInGroup(uint64_t Mask) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return static_cast<unsigned>(__builtin_ctzll(Mask)) / 8;
#else
    return static_cast<unsigned>(__builtin_clzll(Mask)) / 8;
#endif
  }

  // Whether a table of TableSize slots with Used of them taken (elements and tombstones) is past
  // its load limit.
  static bool isOverLoaded(uint64_t Used, uint64_t TableSize) { return Used * 4 > TableSize * 3; }
  // Puts Ptr into the free slot Bucket of the table, with its tag.
  void fillSlot(const void *const *Bucket, const void *Ptr) {
    const size_t Slot = Bucket - CurArray;
    CurArray[Slot] = Ptr;
    tags()[Slot] = static_cast<uint8_t>(tagOf(hashOf(Ptr), CurArraySize));
  }
  // Bytes of a table of TableSize slots with their tags.
  static size_t tableBytes(unsigned TableSize) { return size_t(TableSize) * (sizeof(void *) + 1); }

  // While small the last element fills the hole, so erasing invalidates iterators.
  bool erase_imp(const void *Ptr) {
    if (isSmall()) {
      for (const void **APtr = SmallArray, **E = SmallArray + NumNonEmpty; APtr != E; ++APtr) {
        if (*APtr == Ptr) {
          *APtr = SmallArray[--NumNonEmpty];
          return true;
        }
      }
      return false;
    }
    const void *const *Bucket = doFind(Ptr);
    if (!Bucket) return false;
    const size_t Slot = Bucket - CurArray;
    CurArray[Slot] = getTombstoneMarker();
    tags()[Slot] = kTombstoneTag;
    ++NumTombstones;
    return true;
  }

  // SmallSize is the inline capacity of this set, needed to go back to it.
  void CopyFrom(unsigned SmallSize, const SmallPtrSetImplBase &RHS);
  void MoveFrom(unsigned SmallSize, SmallPtrSetImplBase &&RHS);

 private:
  // The slot of Ptr in the hash table, or null.
  const void *const *doFind(const void *Ptr) const;
  // The slot of Ptr, or else the slot where it would be inserted: the first tombstone on its
  // probe, or else its first empty slot.
  const void *const *FindBucketFor(const void *Ptr) const;
  // Rehashes every element into a fresh table of NewSize slots, dropping tombstones.
  void Grow(unsigned NewSize);
  void clearBig();
  // Puts Ptr, known to be absent, into a table without tombstones: the first empty slot on its
  // probe.
  void placeNew(const void *Ptr);
  // Every slot of the table empty, with its tag.
  void markAllEmpty();
};

class SmallPtrSetIteratorImpl {
 protected:
  const void *const *Bucket;
  const void *const *End;

 public:
  SmallPtrSetIteratorImpl(const void *const *BP, const void *const *E) : Bucket(BP), End(E) {
    AdvanceIfNotValid();
  }
  bool operator==(const SmallPtrSetIteratorImpl &RHS) const { return Bucket == RHS.Bucket; }
  bool operator!=(const SmallPtrSetIteratorImpl &RHS) const { return Bucket != RHS.Bucket; }

 protected:
  void AdvanceIfNotValid() {
    while (Bucket != End && (*Bucket == SmallPtrSetImplBase::getEmptyMarker() ||
                             *Bucket == SmallPtrSetImplBase::getTombstoneMarker()))
      ++Bucket;
  }
};

template <typename PtrTy>
class SmallPtrSetIterator : public SmallPtrSetIteratorImpl {
 public:
  using value_type = PtrTy;
  using reference = PtrTy;
  using pointer = PtrTy;
  using difference_type = std::ptrdiff_t;
  using iterator_category = std::forward_iterator_tag;

  using SmallPtrSetIteratorImpl::SmallPtrSetIteratorImpl;

  PtrTy operator*() const {
    assert(Bucket < End && "dereferencing the end of a SmallPtrSet");
    return static_cast<PtrTy>(const_cast<void *>(*Bucket));
  }
  SmallPtrSetIterator &operator++() {
    ++Bucket;
    AdvanceIfNotValid();
    return *this;
  }
  SmallPtrSetIterator operator++(int) {
    SmallPtrSetIterator Tmp = *this;
    ++*this;
    return Tmp;
  }
};

// The typed interface, independent of the inline size.
template <typename PtrType>
class SmallPtrSetImpl : public SmallPtrSetImplBase {
  static_assert(std::is_pointer_v<PtrType> && std::is_object_v<std::remove_pointer_t<PtrType>>,
                "SmallPtrSet holds pointers to objects");
  using ConstPtrType = const std::remove_pointer_t<PtrType> *;

 protected:
  using SmallPtrSetImplBase::SmallPtrSetImplBase;

 public:
  using iterator = SmallPtrSetIterator<PtrType>;
  using const_iterator = SmallPtrSetIterator<PtrType>;
  using key_type = ConstPtrType;
  using value_type = PtrType;

  std::pair<iterator, bool> insert(PtrType Ptr) {
    assert(isValidElement(Ptr));
    auto Result = insert_imp(Ptr);
    return {makeIterator(Result.first), Result.second};
  }
  template <typename IterT>
  void insert(IterT I, IterT E) {
    for (; I != E; ++I) insert(*I);
  }
  void insert(std::initializer_list<PtrType> IL) { insert(IL.begin(), IL.end()); }

  // Whether Ptr was in the set. Invalidates iterators.
  bool erase(PtrType Ptr) { return erase_imp(Ptr); }

  size_type count(ConstPtrType Ptr) const { return contains(Ptr) ? 1 : 0; }
  bool contains(ConstPtrType Ptr) const { return find_imp(Ptr) != nullptr; }
  iterator find(ConstPtrType Ptr) const {
    const void *const *Slot = find_imp(Ptr);
    return Slot ? makeIterator(Slot) : end();
  }

  iterator begin() const { return makeIterator(CurArray); }
  iterator end() const { return makeIterator(EndPointer()); }

 private:
  iterator makeIterator(const void *const *Slot) const { return iterator(Slot, EndPointer()); }
  static bool isValidElement(const void *Ptr) {
    return Ptr != getEmptyMarker() && Ptr != getTombstoneMarker();
  }
};

// Up to SmallSize distinct pointers without touching the heap.
template <typename PtrType, unsigned SmallSize>
class SmallPtrSet : public SmallPtrSetImpl<PtrType> {
  using BaseT = SmallPtrSetImpl<PtrType>;

  const void *SmallStorage[SmallSize ? SmallSize : 1];

 public:
  SmallPtrSet() : BaseT(SmallStorage, SmallSize) {}
  SmallPtrSet(const SmallPtrSet &That) : BaseT(SmallStorage, SmallSize) {
    this->CopyFrom(SmallSize, That);
  }
  SmallPtrSet(SmallPtrSet &&That) : BaseT(SmallStorage, SmallSize) {
    this->MoveFrom(SmallSize, std::move(That));
  }
  template <typename It>
  SmallPtrSet(It I, It E) : BaseT(SmallStorage, SmallSize) {
    this->insert(I, E);
  }
  SmallPtrSet(std::initializer_list<PtrType> IL) : BaseT(SmallStorage, SmallSize) {
    this->insert(IL.begin(), IL.end());
  }

  SmallPtrSet &operator=(const SmallPtrSet &RHS) {
    if (&RHS != this) this->CopyFrom(SmallSize, RHS);
    return *this;
  }
  SmallPtrSet &operator=(SmallPtrSet &&RHS) {
    if (&RHS != this) this->MoveFrom(SmallSize, std::move(RHS));
    return *this;
  }
  SmallPtrSet &operator=(std::initializer_list<PtrType> IL) {
    this->clear();
    this->insert(IL.begin(), IL.end());
    return *this;
  }
};

}  // namespace vorn

#endif  // VORN_SUPPORT_SMALLPTRSET_H
