// A vector that keeps its first N elements inside itself and only goes to the heap past them.
#ifndef VORN_SUPPORT_SMALLVECTOR_H
#define VORN_SUPPORT_SMALLVECTOR_H

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "support/ArrayRef.h"
#include "support/Compiler.h"

namespace vorn {

/// The header shared by every element type with the same size type. Heap storage always comes from
/// malloc/realloc and goes back with free, so bytewise relocation can use realloc.
template <class Size_T>
class VORN_EXPORT SmallVectorBase {
 protected:
  /// The first element, inline or on the heap.
  void *BeginX;
  /// The number of elements.
  Size_T Size = 0;
  /// The number of elements that fit before the next growth.
  Size_T Capacity;

  /// The largest size the size type can hold.
  static constexpr size_t SizeTypeMax() { return std::numeric_limits<Size_T>::max(); }

  SmallVectorBase() = delete;
  /// Empty, on storage for TotalCapacity elements at FirstEl.
  SmallVectorBase(void *FirstEl, size_t TotalCapacity)
      : BeginX(FirstEl), Capacity(static_cast<Size_T>(TotalCapacity)) {}

  /// A heap block for at least MinSize elements, sized by the growth policy; the capacity chosen
  /// is stored in NewCapacity. The elements are not touched.
  void *mallocForGrow(size_t MinSize, size_t TSize, size_t &NewCapacity);
  /// Raises the capacity to at least MinSize, relocating the elements bytewise.
  void grow_pod(void *FirstEl, size_t MinSize, size_t TSize);

  /// Sets the size without constructing or destroying; N must not exceed the capacity.
  void set_size(size_t N) {
    assert(N <= capacity() && "size beyond capacity");
    Size = static_cast<Size_T>(N);
  }
  /// Points the vector at new storage; the old is the caller's to release.
  void set_allocation(void *Begin, size_t NewCapacity) {
    BeginX = Begin;
    Capacity = static_cast<Size_T>(NewCapacity);
  }

 public:
  /// The number of elements.
  size_t size() const { return Size; }
  /// The number of elements that fit before the next growth.
  size_t capacity() const { return Capacity; }
  /// The largest number of elements the size type allows.
  size_t max_size() const { return SizeTypeMax(); }
  /// Whether there are no elements.
  [[nodiscard]] bool empty() const { return Size == 0; }
};

/// Byte-sized elements get a 64-bit size so a buffer of bytes can pass 4 GiB; everything else keeps
/// the header at 16 bytes.
template <typename T>
using SmallVectorSizeType =
    std::conditional_t<sizeof(T) < 4 && sizeof(void *) >= 8, uint64_t, uint32_t>;

/// Where the inline elements start in every SmallVector<T, N>, whatever N is.
template <typename T>
struct SmallVectorAlignmentAndSize {
  /// Room for the header, then for the first element.
  ///@{
  alignas(SmallVectorBase<SmallVectorSizeType<T>>) char Base[sizeof(
      SmallVectorBase<SmallVectorSizeType<T>>)];
  alignas(T) char FirstEl[sizeof(T)];
  ///@}
};

/// Enables a range constructor or member only for forward iterators.
template <typename Iter>
using EnableIfForwardIterator =
    std::enable_if_t<std::is_convertible_v<typename std::iterator_traits<Iter>::iterator_category,
                                           std::forward_iterator_tag>>;

/// Element access shared by the trivial and non-trivial element policies.
template <typename T>
class SmallVectorTemplateCommon : public SmallVectorBase<SmallVectorSizeType<T>> {
  using Base = SmallVectorBase<SmallVectorSizeType<T>>;

 protected:
  /// The inline buffer and the growth helpers of the derived classes.
  ///@{
  /// Static so the constructor can use it before the base exists.
  static void *firstElOf(const void *Self) {
    return const_cast<char *>(static_cast<const char *>(Self) +
                              offsetof(SmallVectorAlignmentAndSize<T>, FirstEl));
  }
  void *getFirstEl() const { return firstElOf(this); }

  explicit SmallVectorTemplateCommon(size_t InlineCapacity)
      : Base(firstElOf(this), InlineCapacity) {}

  void grow_pod(size_t MinSize, size_t TSize) { Base::grow_pod(getFirstEl(), MinSize, TSize); }

  /// After the heap buffer was handed to another vector. The capacity is unknown here (it depends
  /// on N), so it is left at zero; SmallVector restores it when it knows N.
  void resetToSmall() {
    this->BeginX = getFirstEl();
    this->Size = this->Capacity = 0;
  }

  bool isReferenceToRange(const void *V, const void *First, const void *Last) const {
    std::less<> LessThan;
    return !LessThan(V, First) && LessThan(V, Last);
  }
  bool isReferenceToStorage(const void *V) const {
    return isReferenceToRange(V, this->begin(), this->end());
  }

  /// Growing moves the elements, so an argument that lives in the vector is found again by index.
  template <class U>
  static const T *reserveForParamAndGetAddressImpl(U *This, const T &Elt, size_t N) {
    size_t NewSize = This->size() + N;
    if (VORN_LIKELY(NewSize <= This->capacity())) return &Elt;
    bool ReferencesStorage = This->isReferenceToStorage(&Elt);
    size_t Index = ReferencesStorage ? static_cast<size_t>(&Elt - This->begin()) : 0;
    This->grow(NewSize);
    return ReferencesStorage ? This->begin() + Index : &Elt;
  }

  /// A range read from the vector itself would dangle once the storage moves.
  template <typename ItTy>
  void assertSafeToAddRange(ItTy From, ItTy To) const {
    if constexpr (std::is_pointer_v<ItTy>) {
      if (From == To) return;
      size_t Count = static_cast<size_t>(std::distance(From, To));
      (void)Count;
      assert((!isReferenceToStorage(From) || this->size() + Count <= this->capacity()) &&
             "adding a range of the vector to itself while it grows");
    }
  }
  ///@}

 public:
  /// The container names of the standard library.
  ///@{
  using size_type = size_t;
  using difference_type = ptrdiff_t;
  using value_type = T;
  using iterator = T *;
  using const_iterator = const T *;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;
  using reference = T &;
  using const_reference = const T &;
  using pointer = T *;
  using const_pointer = const T *;
  ///@}

  using Base::capacity;
  using Base::empty;
  using Base::size;

  /// Whether the elements are in the inline buffer.
  bool isSmall() const { return this->BeginX == getFirstEl(); }

  /// The elements as a range, forwards and backwards; inserting may invalidate every iterator.
  ///@{
  iterator begin() { return static_cast<iterator>(this->BeginX); }
  const_iterator begin() const { return static_cast<const_iterator>(this->BeginX); }
  iterator end() { return begin() + size(); }
  const_iterator end() const { return begin() + size(); }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  ///@}

  /// The first element, or where it would go.
  ///@{
  pointer data() { return begin(); }
  const_pointer data() const { return begin(); }
  ///@}

  /// The element at Idx, which must be in range (checked in debug builds).
  ///@{
  reference operator[](size_t Idx) {
    assert(Idx < size() && "SmallVector index out of range");
    return begin()[Idx];
  }
  const_reference operator[](size_t Idx) const {
    assert(Idx < size() && "SmallVector index out of range");
    return begin()[Idx];
  }
  ///@}
  /// The first or the last element; the vector must not be empty.
  ///@{
  reference front() { return (*this)[0]; }
  const_reference front() const { return (*this)[0]; }
  reference back() {
    assert(!empty() && "back() of an empty SmallVector");
    return end()[-1];
  }
  const_reference back() const {
    assert(!empty() && "back() of an empty SmallVector");
    return end()[-1];
  }
  ///@}
};

/// Elements that can be relocated with memcpy and need no destructor.
template <typename T>
inline constexpr bool SmallVectorIsPod = std::is_trivially_copy_constructible_v<T>
    &&std::is_trivially_move_constructible_v<T> &&std::is_trivially_destructible_v<T>;

/// Elements with real constructors and destructors: growth move-constructs into new storage.
template <typename T, bool = SmallVectorIsPod<T>>
class SmallVectorTemplateBase : public SmallVectorTemplateCommon<T> {
  friend class SmallVectorTemplateCommon<T>;

 protected:
  /// Construction, destruction and growth for elements with constructors.
  ///@{
  explicit SmallVectorTemplateBase(size_t InlineCapacity)
      : SmallVectorTemplateCommon<T>(InlineCapacity) {}

  static void destroy_range(T *S, T *E) {
    while (S != E) {
      --E;
      E->~T();
    }
  }
  template <typename It1, typename It2>
  static void uninitialized_move(It1 I, It1 E, It2 Dest) {
    std::uninitialized_move(I, E, Dest);
  }
  template <typename It1, typename It2>
  static void uninitialized_copy(It1 I, It1 E, It2 Dest) {
    std::uninitialized_copy(I, E, Dest);
  }

  void grow(size_t MinSize = 0) {
    size_t NewCapacity;
    T *NewElts = mallocForGrow(MinSize, NewCapacity);
    moveElementsForGrow(NewElts);
    takeAllocationForGrow(NewElts, NewCapacity);
  }
  T *mallocForGrow(size_t MinSize, size_t &NewCapacity) {
    return static_cast<T *>(
        SmallVectorBase<SmallVectorSizeType<T>>::mallocForGrow(MinSize, sizeof(T), NewCapacity));
  }
  void moveElementsForGrow(T *NewElts) {
    uninitialized_move(this->begin(), this->end(), NewElts);
    destroy_range(this->begin(), this->end());
  }
  void takeAllocationForGrow(T *NewElts, size_t NewCapacity) {
    if (!this->isSmall()) std::free(this->begin());
    this->set_allocation(NewElts, NewCapacity);
  }

  const T *reserveForParamAndGetAddress(const T &Elt, size_t N = 1) {
    return this->reserveForParamAndGetAddressImpl(this, Elt, N);
  }
  T *reserveForParamAndGetAddress(T &Elt, size_t N = 1) {
    return const_cast<T *>(this->reserveForParamAndGetAddressImpl(this, Elt, N));
  }

  /// The new element is built before the old ones move, so arguments that refer into the vector
  /// are still valid when they are read.
  template <typename... ArgTypes>
  T &growAndEmplaceBack(ArgTypes &&...Args) {
    size_t NewCapacity;
    T *NewElts = mallocForGrow(this->size() + 1, NewCapacity);
    ::new (static_cast<void *>(NewElts + this->size())) T(std::forward<ArgTypes>(Args)...);
    moveElementsForGrow(NewElts);
    takeAllocationForGrow(NewElts, NewCapacity);
    this->set_size(this->size() + 1);
    return this->back();
  }
  void growAndAssign(size_t NumElts, const T &Elt) {
    size_t NewCapacity;
    T *NewElts = mallocForGrow(NumElts, NewCapacity);
    std::uninitialized_fill_n(NewElts, NumElts, Elt);
    destroy_range(this->begin(), this->end());
    takeAllocationForGrow(NewElts, NewCapacity);
    this->set_size(NumElts);
  }
  ///@}

 public:
  /// Appends a copy or a move of Elt, which may be an element of the vector itself.
  ///@{
  void push_back(const T &Elt) {
    const T *EltPtr = reserveForParamAndGetAddress(Elt);
    ::new (static_cast<void *>(this->end())) T(*EltPtr);
    this->set_size(this->size() + 1);
  }
  void push_back(T &&Elt) {
    T *EltPtr = reserveForParamAndGetAddress(Elt);
    ::new (static_cast<void *>(this->end())) T(std::move(*EltPtr));
    this->set_size(this->size() + 1);
  }
  ///@}
  /// Destroys the last element; the vector must not be empty.
  void pop_back() {
    assert(!this->empty() && "pop_back() of an empty SmallVector");
    this->set_size(this->size() - 1);
    this->end()->~T();
  }
};

/// Trivially copyable elements: growth is one realloc and copies are memcpy.
template <typename T>
class SmallVectorTemplateBase<T, true> : public SmallVectorTemplateCommon<T> {
  friend class SmallVectorTemplateCommon<T>;

 protected:
  /// Construction and growth for trivially copyable elements: memcpy and realloc.
  ///@{
  explicit SmallVectorTemplateBase(size_t InlineCapacity)
      : SmallVectorTemplateCommon<T>(InlineCapacity) {}

  static void destroy_range(T *, T *) {}
  template <typename It1, typename It2>
  static void uninitialized_move(It1 I, It1 E, It2 Dest) {
    uninitialized_copy(I, E, Dest);
  }
  template <typename It1, typename It2>
  static void uninitialized_copy(It1 I, It1 E, It2 Dest) {
    std::uninitialized_copy(I, E, Dest);
  }
  template <typename T1, typename T2>
  static void uninitialized_copy(
      T1 *I, T1 *E, T2 *Dest,
      std::enable_if_t<std::is_same_v<std::remove_const_t<T1>, T2>> * = nullptr) {
    if (I != E) std::memcpy(reinterpret_cast<void *>(Dest), I, (E - I) * sizeof(T));
  }

  void grow(size_t MinSize = 0) { this->grow_pod(MinSize, sizeof(T)); }

  const T *reserveForParamAndGetAddress(const T &Elt, size_t N = 1) {
    return this->reserveForParamAndGetAddressImpl(this, Elt, N);
  }
  T *reserveForParamAndGetAddress(T &Elt, size_t N = 1) {
    return const_cast<T *>(this->reserveForParamAndGetAddressImpl(this, Elt, N));
  }

  /// Arguments may refer into the vector, so the value is built before the storage moves.
  template <typename... ArgTypes>
  T &growAndEmplaceBack(ArgTypes &&...Args) {
    push_back(T(std::forward<ArgTypes>(Args)...));
    return this->back();
  }
  void growAndAssign(size_t NumElts, T Elt) {
    this->set_size(0);
    this->grow(NumElts);
    std::uninitialized_fill_n(this->begin(), NumElts, Elt);
    this->set_size(NumElts);
  }
  ///@}

 public:
  /// Appends a copy of Elt, which may be an element of the vector itself.
  void push_back(const T &Elt) {
    const T *EltPtr = reserveForParamAndGetAddress(Elt);
    std::memcpy(reinterpret_cast<void *>(this->end()), EltPtr, sizeof(T));
    this->set_size(this->size() + 1);
  }
  /// Drops the last element; the vector must not be empty.
  void pop_back() {
    assert(!this->empty() && "pop_back() of an empty SmallVector");
    this->set_size(this->size() - 1);
  }
};

/// The container interface, independent of the inline size: functions take SmallVectorImpl<T> &
/// so callers can pick any N.
template <typename T>
class SmallVectorImpl : public SmallVectorTemplateBase<T> {
  using SuperClass = SmallVectorTemplateBase<T>;

 public:
  /// The container names of the standard library.
  ///@{
  using iterator = typename SuperClass::iterator;
  using const_iterator = typename SuperClass::const_iterator;
  using reference = typename SuperClass::reference;
  using size_type = typename SuperClass::size_type;
  ///@}

 protected:
  /// Construction and relocation, for SmallVector.
  ///@{
  explicit SmallVectorImpl(unsigned InlineCapacity) : SuperClass(InlineCapacity) {}
  /// Elements are destroyed by SmallVector, which outlives this only by its own destructor body.
  ~SmallVectorImpl() {
    if (!this->isSmall()) std::free(this->begin());
  }

  /// Takes RHS's heap buffer; RHS is left empty and small.
  void assignRemote(SmallVectorImpl &&RHS) {
    this->destroy_range(this->begin(), this->end());
    if (!this->isSmall()) std::free(this->begin());
    this->BeginX = RHS.BeginX;
    this->Size = RHS.Size;
    this->Capacity = RHS.Capacity;
    RHS.resetToSmall();
  }
  ///@}

 public:
  SmallVectorImpl(const SmallVectorImpl &) = delete;

  /// Destroys every element; the capacity stays.
  void clear() {
    this->destroy_range(this->begin(), this->end());
    this->Size = 0;
  }

  /// Makes the size N: elements past N are destroyed, new ones are value-initialised or copies
  /// of NV.
  ///@{
  void resize(size_t N) {
    if (N < this->size()) {
      truncate(N);
      return;
    }
    if (N == this->size()) return;
    reserve(N);
    for (iterator I = this->end(), E = this->begin() + N; I != E; ++I)
      ::new (static_cast<void *>(I)) T();
    this->set_size(N);
  }
  void resize(size_t N, const T &NV) {
    if (N < this->size())
      truncate(N);
    else
      append(N - this->size(), NV);
  }
  ///@}

  /// Shrinks to N elements; unlike resize, growing is a caller bug.
  void truncate(size_t N) {
    assert(N <= this->size() && "truncate() cannot grow");
    this->destroy_range(this->begin() + N, this->end());
    this->set_size(N);
  }

  /// Makes room for N elements in all; never shrinks.
  void reserve(size_t N) {
    if (this->capacity() < N) this->grow(N);
  }

  /// Destroys the last NumItems elements; there must be that many.
  void pop_back_n(size_t NumItems) {
    assert(NumItems <= this->size() && "popping more elements than there are");
    truncate(this->size() - NumItems);
  }
  /// Removes the last element and returns it; the vector must not be empty.
  [[nodiscard]] T pop_back_val() {
    T Result = std::move(this->back());
    this->pop_back();
    return Result;
  }

  /// Appends copies of a range, of NumInputs copies of Elt, or of a list. A range must not come
  /// from the vector itself when it has to grow (checked in debug builds); Elt may.
  ///@{
  template <typename ItTy, typename = EnableIfForwardIterator<ItTy>>
  void append(ItTy From, ItTy To) {
    this->assertSafeToAddRange(From, To);
    size_t NumInputs = static_cast<size_t>(std::distance(From, To));
    reserve(this->size() + NumInputs);
    this->uninitialized_copy(From, To, this->end());
    this->set_size(this->size() + NumInputs);
  }
  void append(size_t NumInputs, const T &Elt) {
    const T *EltPtr = this->reserveForParamAndGetAddress(Elt, NumInputs);
    std::uninitialized_fill_n(this->end(), NumInputs, *EltPtr);
    this->set_size(this->size() + NumInputs);
  }
  void append(std::initializer_list<T> IL) { append(IL.begin(), IL.end()); }
  void append(ArrayRef<T> Values) { append(Values.begin(), Values.end()); }
  ///@}

  /// Replaces the contents with NumElts copies of Elt, a range or a list; a range must not come
  /// from the vector itself.
  ///@{
  void assign(size_t NumElts, const T &Elt) {
    if (NumElts > this->capacity()) {
      this->growAndAssign(NumElts, Elt);
      return;
    }
    std::fill_n(this->begin(), std::min(NumElts, this->size()), Elt);
    if (NumElts > this->size())
      std::uninitialized_fill_n(this->end(), NumElts - this->size(), Elt);
    else
      this->destroy_range(this->begin() + NumElts, this->end());
    this->set_size(NumElts);
  }
  template <typename ItTy, typename = EnableIfForwardIterator<ItTy>>
  void assign(ItTy From, ItTy To) {
    assertNotFromSelf(From, To);
    clear();
    append(From, To);
  }
  void assign(std::initializer_list<T> IL) { assign(IL.begin(), IL.end()); }
  void assign(ArrayRef<T> Values) { assign(Values.begin(), Values.end()); }
  ///@}

  /// Removes one element or a range, shifting the rest down; returns where the removed elements
  /// were.
  ///@{
  iterator erase(const_iterator CI) {
    iterator I = const_cast<iterator>(CI);
    assert(this->isReferenceToStorage(CI) && "erase() of an element outside the vector");
    std::move(I + 1, this->end(), I);
    this->pop_back();
    return I;
  }
  iterator erase(const_iterator CS, const_iterator CE) {
    iterator S = const_cast<iterator>(CS);
    iterator E = const_cast<iterator>(CE);
    assert(this->begin() <= S && S <= E && E <= this->end() && "erase() of a bad range");
    // Moving the tail onto itself would be self-move-assignment, which empties some types.
    if (S == E) return S;
    iterator NewEnd = std::move(E, this->end(), S);
    this->destroy_range(NewEnd, this->end());
    this->set_size(NewEnd - this->begin());
    return S;
  }
  ///@}

  /// Inserts before I one element, NumToInsert copies of one, a range or a list, and returns
  /// where the first inserted element is. Elt may be an element of the vector; a range may not.
  ///@{
  iterator insert(iterator I, T &&Elt) { return insertOne<T>(I, std::move(Elt)); }
  iterator insert(iterator I, const T &Elt) { return insertOne<const T &>(I, Elt); }

  iterator insert(iterator I, size_t NumToInsert, const T &Elt) {
    size_t InsertElt = I - this->begin();
    // Nothing to shift: an empty insertion would otherwise self-move the tail.
    if (I == this->end() || NumToInsert == 0) {
      append(NumToInsert, Elt);
      return this->begin() + InsertElt;
    }
    assert(this->isReferenceToStorage(I) && "insert() position outside the vector");
    const T *EltPtr = this->reserveForParamAndGetAddress(Elt, NumToInsert);
    I = this->begin() + InsertElt;
    T *OldEnd = this->end();
    if (size_t(OldEnd - I) >= NumToInsert) {
      append(std::make_move_iterator(OldEnd - NumToInsert), std::make_move_iterator(OldEnd));
      std::move_backward(I, OldEnd - NumToInsert, OldEnd);
      if (this->isReferenceToRange(EltPtr, I, OldEnd)) EltPtr += NumToInsert;
      std::fill_n(I, NumToInsert, *EltPtr);
      return I;
    }
    // More new elements than follow I: the tail moves entirely into fresh slots.
    this->set_size(this->size() + NumToInsert);
    size_t NumOverwritten = OldEnd - I;
    this->uninitialized_move(I, OldEnd, this->end() - NumOverwritten);
    if (this->isReferenceToRange(EltPtr, I, OldEnd)) EltPtr += NumToInsert;
    std::fill_n(I, NumOverwritten, *EltPtr);
    std::uninitialized_fill_n(OldEnd, NumToInsert - NumOverwritten, *EltPtr);
    return I;
  }

  template <typename ItTy, typename = EnableIfForwardIterator<ItTy>>
  iterator insert(iterator I, ItTy From, ItTy To) {
    size_t InsertElt = I - this->begin();
    if (I == this->end()) {
      append(From, To);
      return this->begin() + InsertElt;
    }
    assert(this->isReferenceToStorage(I) && "insert() position outside the vector");
    assertNotFromSelf(From, To);
    size_t NumToInsert = static_cast<size_t>(std::distance(From, To));
    if (NumToInsert == 0) return I;
    reserve(this->size() + NumToInsert);
    I = this->begin() + InsertElt;
    T *OldEnd = this->end();
    if (size_t(OldEnd - I) >= NumToInsert) {
      append(std::make_move_iterator(OldEnd - NumToInsert), std::make_move_iterator(OldEnd));
      std::move_backward(I, OldEnd - NumToInsert, OldEnd);
      std::copy(From, To, I);
      return I;
    }
    this->set_size(this->size() + NumToInsert);
    size_t NumOverwritten = OldEnd - I;
    this->uninitialized_move(I, OldEnd, this->end() - NumOverwritten);
    for (T *J = I; NumOverwritten > 0; --NumOverwritten, ++J, ++From) *J = *From;
    this->uninitialized_copy(From, To, OldEnd);
    return I;
  }
  void insert(iterator I, std::initializer_list<T> IL) { insert(I, IL.begin(), IL.end()); }
  ///@}

  /// Appends an element built from Args, which may refer into the vector.
  template <typename... ArgTypes>
  reference emplace_back(ArgTypes &&...Args) {
    if (VORN_UNLIKELY(this->size() >= this->capacity()))
      return this->growAndEmplaceBack(std::forward<ArgTypes>(Args)...);
    ::new (static_cast<void *>(this->end())) T(std::forward<ArgTypes>(Args)...);
    this->set_size(this->size() + 1);
    return this->back();
  }

  /// Exchanges the contents.
  void swap(SmallVectorImpl &RHS);

  /// Copies RHS's elements, or takes them (its heap buffer when it has one).
  ///@{
  SmallVectorImpl &operator=(const SmallVectorImpl &RHS);
  SmallVectorImpl &operator=(SmallVectorImpl &&RHS);
  ///@}

  /// Element-wise equality and lexicographic order.
  ///@{
  bool operator==(const SmallVectorImpl &RHS) const {
    return this->size() == RHS.size() && std::equal(this->begin(), this->end(), RHS.begin());
  }
  bool operator!=(const SmallVectorImpl &RHS) const { return !(*this == RHS); }
  bool operator<(const SmallVectorImpl &RHS) const {
    return std::lexicographical_compare(this->begin(), this->end(), RHS.begin(), RHS.end());
  }
  ///@}

 private:
  template <typename ArgType>
  iterator insertOne(iterator I, ArgType &&Elt) {
    if (I == this->end()) {
      this->push_back(std::forward<ArgType>(Elt));
      return this->end() - 1;
    }
    assert(this->isReferenceToStorage(I) && "insert() position outside the vector");
    size_t Index = I - this->begin();
    std::remove_reference_t<ArgType> *EltPtr = this->reserveForParamAndGetAddress(Elt);
    I = this->begin() + Index;
    ::new (static_cast<void *>(this->end())) T(std::move(this->back()));
    std::move_backward(I, this->end() - 1, this->end());
    this->set_size(this->size() + 1);
    // The shift moved the argument one slot up if it lived at or after I.
    if (this->isReferenceToRange(EltPtr, I, this->end())) ++EltPtr;
    *I = std::forward<ArgType>(*EltPtr);
    return I;
  }

  /// Clearing first would destroy the source.
  template <typename ItTy>
  void assertNotFromSelf(ItTy From, ItTy To) const {
    if constexpr (std::is_pointer_v<ItTy>) {
      assert((From == To || !this->isReferenceToStorage(From)) &&
             "assigning or inserting a range of the vector into itself");
    }
    (void)From;
    (void)To;
  }
};

template <typename T>
void SmallVectorImpl<T>::swap(SmallVectorImpl<T> &RHS) {
  if (this == &RHS) return;
  if (!this->isSmall() && !RHS.isSmall()) {
    std::swap(this->BeginX, RHS.BeginX);
    std::swap(this->Size, RHS.Size);
    std::swap(this->Capacity, RHS.Capacity);
    return;
  }
  reserve(RHS.size());
  RHS.reserve(this->size());
  size_t NumShared = std::min(this->size(), RHS.size());
  for (size_t I = 0; I != NumShared; ++I) std::swap((*this)[I], RHS[I]);
  SmallVectorImpl &Longer = this->size() > RHS.size() ? *this : RHS;
  SmallVectorImpl &Shorter = this->size() > RHS.size() ? RHS : *this;
  size_t EltDiff = Longer.size() - Shorter.size();
  this->uninitialized_move(Longer.begin() + NumShared, Longer.end(), Shorter.end());
  Shorter.set_size(Shorter.size() + EltDiff);
  this->destroy_range(Longer.begin() + NumShared, Longer.end());
  Longer.set_size(NumShared);
}

template <typename T>
SmallVectorImpl<T> &SmallVectorImpl<T>::operator=(const SmallVectorImpl<T> &RHS) {
  if (this == &RHS) return *this;
  size_t RHSSize = RHS.size();
  size_t CurSize = this->size();
  if (CurSize >= RHSSize) {
    iterator NewEnd = std::copy(RHS.begin(), RHS.end(), this->begin());
    this->destroy_range(NewEnd, this->end());
    this->set_size(RHSSize);
    return *this;
  }
  // Copying into elements that are about to move would be wasted work.
  if (this->capacity() < RHSSize) {
    clear();
    CurSize = 0;
    this->grow(RHSSize);
  } else {
    std::copy(RHS.begin(), RHS.begin() + CurSize, this->begin());
  }
  this->uninitialized_copy(RHS.begin() + CurSize, RHS.end(), this->begin() + CurSize);
  this->set_size(RHSSize);
  return *this;
}

template <typename T>
SmallVectorImpl<T> &SmallVectorImpl<T>::operator=(SmallVectorImpl<T> &&RHS) {
  if (this == &RHS) return *this;
  if (!RHS.isSmall()) {
    assignRemote(std::move(RHS));
    return *this;
  }
  size_t RHSSize = RHS.size();
  size_t CurSize = this->size();
  if (CurSize >= RHSSize) {
    iterator NewEnd = std::move(RHS.begin(), RHS.end(), this->begin());
    this->destroy_range(NewEnd, this->end());
    this->set_size(RHSSize);
    RHS.clear();
    return *this;
  }
  if (this->capacity() < RHSSize) {
    clear();
    CurSize = 0;
    this->grow(RHSSize);
  } else {
    std::move(RHS.begin(), RHS.begin() + CurSize, this->begin());
  }
  this->uninitialized_move(RHS.begin() + CurSize, RHS.end(), this->begin() + CurSize);
  this->set_size(RHSSize);
  RHS.clear();
  return *this;
}

/// The inline buffer of N elements, uninitialised.
template <typename T, unsigned N>
struct SmallVectorStorage {
  /// Room for the elements.
  alignas(T) char InlineElts[N * sizeof(T)];
};
/// No inline buffer; the alignment keeps the notional first element where getFirstEl() puts it.
template <typename T>
struct alignas(T) SmallVectorStorage<T, 0> {};

/// The inline size used when none is given: what fits in a 64-byte vector, at least one.
template <typename T>
struct SmallVectorDefaultInlineElements {
  /// The steps: the vector's preferred size, its header, the elements that fit beside it.
  ///@{
  static constexpr size_t PreferredSizeof = 64;
  static constexpr size_t HeaderSize = sizeof(SmallVectorBase<SmallVectorSizeType<T>>);
  static constexpr size_t Fit = (PreferredSizeof - HeaderSize) / sizeof(T);
  ///@}
  /// The inline size.
  static constexpr unsigned value = Fit == 0 ? 1 : static_cast<unsigned>(Fit);
};

/// A vector whose first N elements live inside the object, so that a short one allocates
/// nothing; past N it moves to the heap (malloc, and realloc for trivially copyable elements)
/// and stays there. Iterators and references are invalidated by any growth, as with std::vector.
/// Pass it as SmallVectorImpl<T> & so callees need not know N.
template <typename T, unsigned N = SmallVectorDefaultInlineElements<T>::value>
class SmallVector : public SmallVectorImpl<T>, SmallVectorStorage<T, N> {
  static_assert(alignof(T) <= alignof(std::max_align_t),
                "heap storage comes from malloc, which does not over-align");

 public:
  SmallVector() : SmallVectorImpl<T>(N) {}
  ~SmallVector() { this->destroy_range(this->begin(), this->end()); }

  /// Size value-initialised elements, or Size copies of Value.
  ///@{
  explicit SmallVector(size_t Size) : SmallVectorImpl<T>(N) { this->resize(Size); }
  SmallVector(size_t Size, const T &Value) : SmallVectorImpl<T>(N) { this->assign(Size, Value); }
  ///@}
  /// Copies of the elements of a range, a list or a view.
  ///@{
  template <typename ItTy, typename = EnableIfForwardIterator<ItTy>>
  SmallVector(ItTy From, ItTy To) : SmallVectorImpl<T>(N) {
    this->append(From, To);
  }
  SmallVector(std::initializer_list<T> IL) : SmallVectorImpl<T>(N) { this->append(IL); }
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<const U &, T>>>
  explicit SmallVector(ArrayRef<U> Values) : SmallVectorImpl<T>(N) {
    this->append(Values.begin(), Values.end());
  }
  ///@}

  /// A copy of RHS, or its elements taken over (with its heap buffer when it has one; RHS is left
  /// empty).
  ///@{
  SmallVector(const SmallVector &RHS) : SmallVectorImpl<T>(N) {
    if (!RHS.empty()) SmallVectorImpl<T>::operator=(RHS);
  }
  SmallVector(SmallVector &&RHS) : SmallVectorImpl<T>(N) {
    if (!RHS.empty()) SmallVectorImpl<T>::operator=(std::move(RHS));
    RHS.restoreInlineCapacity();
  }
  SmallVector(SmallVectorImpl<T> &&RHS) : SmallVectorImpl<T>(N) {
    if (!RHS.empty()) SmallVectorImpl<T>::operator=(std::move(RHS));
  }
  ///@}

  /// Replaces the contents with a copy of RHS, its elements taken over, or a list.
  ///@{
  SmallVector &operator=(const SmallVector &RHS) {
    SmallVectorImpl<T>::operator=(RHS);
    return *this;
  }
  SmallVector &operator=(SmallVector &&RHS) {
    SmallVectorImpl<T>::operator=(std::move(RHS));
    RHS.restoreInlineCapacity();
    return *this;
  }
  SmallVector &operator=(SmallVectorImpl<T> &&RHS) {
    SmallVectorImpl<T>::operator=(std::move(RHS));
    return *this;
  }
  SmallVector &operator=(std::initializer_list<T> IL) {
    this->assign(IL);
    return *this;
  }
  ///@}

 private:
  /// A vector whose heap buffer was taken is back on its inline buffer, whose size is known here.
  void restoreInlineCapacity() {
    if (this->isSmall()) this->Capacity = N;
  }
};

/// The bytes the vector's elements may occupy, inline or on the heap.
template <typename T, unsigned N>
inline size_t capacity_in_bytes(const SmallVector<T, N> &X) {
  return X.capacity() * sizeof(T);
}

/// The element type of a range, without const or reference.
template <typename Range>
using ValueTypeOf =
    std::remove_const_t<std::remove_reference_t<decltype(*std::begin(std::declval<Range &>()))>>;

/// A SmallVector of the range's elements, with N or the default inline size.
///@{
template <unsigned N, typename Range>
SmallVector<ValueTypeOf<Range>, N> to_vector(Range &&R) {
  // Parentheses, not braces: a range of void * would otherwise pick the initializer_list
  // constructor with its two iterators as elements.
  return SmallVector<ValueTypeOf<Range>, N>(std::begin(R), std::end(R));
}
template <typename Range>
SmallVector<ValueTypeOf<Range>> to_vector(Range &&R) {
  return SmallVector<ValueTypeOf<Range>>(std::begin(R), std::end(R));
}
///@}

/// Exchanges the contents; found by argument-dependent lookup after `using std::swap;`.
///@{
template <typename T>
inline void swap(SmallVectorImpl<T> &LHS, SmallVectorImpl<T> &RHS) {
  LHS.swap(RHS);
}
template <typename T, unsigned N>
inline void swap(SmallVector<T, N> &LHS, SmallVector<T, N> &RHS) {
  LHS.swap(RHS);
}
///@}

}  // namespace vorn

#endif  // VORN_SUPPORT_SMALLVECTOR_H
