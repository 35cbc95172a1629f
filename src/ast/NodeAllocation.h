// What every node create shares: checked 32-bit counts, the one arena allocation, and the
// bitwise copy of caller arrays into the trailing storage.
#ifndef TESK_AST_NODEALLOCATION_H
#define TESK_AST_NODEALLOCATION_H

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "ast/Context.h"
#include "ast/Nodes.h"
#include "support/TypeName.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace detail {

// Writes one line naming the kind and the count to stderr and aborts.
[[noreturn]] void reportCountOverflow(StringRef kind, uint64_t count);
// Writes one line saying how many native input types were given for how many inputs; aborts.
[[noreturn]] void reportNativeInputTypesMismatch(uint64_t numInputs, uint64_t numNativeTypes);

// A count that does not fit its 32-bit field would wrap the node's size and let the copy run
// past the allocation, so it stops the process before anything is allocated or read.
template <typename NodeT>
inline uint32_t checkedCount(uint64_t count) {
  if (VORN_UNLIKELY(count > UINT32_MAX)) reportCountOverflow(getTypeName<NodeT>(), count);
  return static_cast<uint32_t>(count);
}

// The fixed part plus `trailingBytes`, 8-aligned, from the context's arena. Sizes are 64-bit.
template <typename NodeT>
inline void *allocateNode(Context &context, uint64_t trailingBytes = 0) {
  static_assert(alignof(NodeT) <= 8 && sizeof(NodeT) % 8 == 0,
                "trailing arrays start 8-aligned right behind the fixed part");
  return context.getArena().Allocate(sizeof(NodeT) + trailingBytes, Align(8));
}

// This library's memo of each kind's identity. TypeID::get<K>() resolves the identity once per
// process and caches it in the object that every library shares, behind a one-time guard whose
// slow path is a call; a call anywhere on a create's fast path costs register saves on every
// create. The fast path therefore tests this memo instead, one load and one compare, and leaves
// to the out-of-line path, while the memo is still null, both the guarded resolution and the
// filling of the memo from it. The memo only ever holds the shared identity: threads racing
// through a first create store the same pointer.
template <typename NodeT>
struct __attribute__((visibility("hidden"))) KindIdentityMemo {
  static inline std::atomic<const void *> id{nullptr};
};

// NodeT's identity through the one-time guard, recorded in the memo. For out-of-line paths.
template <typename NodeT>
TypeID resolveKindIdentity() {
  TypeID identity = TypeID::get<NodeT>();
  KindIdentityMemo<NodeT>::id.store(identity.getAsOpaquePointer(), std::memory_order_relaxed);
  return identity;
}

// Arrays of up to 256 bytes (32 pointers) are copied by the fast path of a create, without a
// call; longer ones, and counts that do not fit 32 bits, go to its out-of-line path.
constexpr size_t kInlineCopyBytes = 256;
template <typename T>
constexpr size_t kInlineElements = kInlineCopyBytes / sizeof(T);

// The fast path's allocation: the fixed part plus `trailingBytes` from the current slab, or null
// when the slab has no room (then the create finishes out of line). Counts nothing on failure.
template <typename NodeT>
VORN_ALWAYS_INLINE void *allocateNodeInSlab(Context &context, size_t trailingBytes) {
  static_assert(alignof(NodeT) <= 8 && sizeof(NodeT) % 8 == 0,
                "trailing arrays start 8-aligned right behind the fixed part");
  return context.getArena().AllocateInSlab(sizeof(NodeT) + trailingBytes, Align(8));
}

// Copies [from, from + bytes) to `to`, 8 * Chunks <= bytes <= 16 * Chunks, in fixed-size moves:
// the first Chunks / 2 16-byte chunks and the last Chunks / 2, which overlap when the size is
// less than their sum. Source and destination never overlap.
template <size_t Chunks>
VORN_ALWAYS_INLINE void copyChunks(const char *from, char *to, size_t bytes) {
  constexpr size_t kHalf = 16 * (Chunks / 2);
  __builtin_memcpy(to, from, kHalf);
  __builtin_memcpy(to + bytes - kHalf, from + bytes - kHalf, kHalf);
}

// Copies at most kInlineCopyBytes bytes of elements bitwise without calling memcpy, in a few
// fixed-size moves chosen by the size. Returns the end of the copy.
template <typename T>
VORN_ALWAYS_INLINE T *copyShort(ArrayRef<T> elements, T *dest) {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 8 == 0 && kInlineCopyBytes <= 256,
                "short arrays are copied bitwise in 8-byte words, at most 256 bytes");
  const char *from = reinterpret_cast<const char *>(elements.data());
  char *to = reinterpret_cast<char *>(dest);
  size_t bytes = elements.size() * sizeof(T);
  if (bytes == 0) return dest;
  if (bytes == 8) {
    __builtin_memcpy(to, from, 8);
  } else if (bytes <= 32) {
    copyChunks<2>(from, to, bytes);
  } else if (bytes <= 64) {
    copyChunks<4>(from, to, bytes);
  } else if (bytes <= 128) {
    copyChunks<8>(from, to, bytes);
  } else {
    copyChunks<16>(from, to, bytes);
  }
  return dest + elements.size();
}

// The fast path every create shares: NodeT's identity memoized (set in `identity`) and room in
// the current slab for the fixed part and `trailingBytes`. Null when either is missing; the create
// then makes the whole node out of line.
template <typename NodeT>
VORN_ALWAYS_INLINE void *allocateNodeFast(Context &context, TypeID &identity,
                                          size_t trailingBytes = 0) {
  const void *memo = KindIdentityMemo<NodeT>::id.load(std::memory_order_relaxed);
  if (VORN_UNLIKELY(!memo)) return nullptr;
  identity = TypeID::getFromOpaquePointer(memo);
  return allocateNodeInSlab<NodeT>(context, trailingBytes);
}

// Copies the caller's elements bitwise to `dest`; returns the end of the copy.
template <typename T>
inline T *copyElements(ArrayRef<T> elements, T *dest) {
  static_assert(std::is_trivially_copyable_v<T>, "trailing elements are copied bitwise");
  if (!elements.empty()) std::memcpy(dest, elements.data(), elements.size() * sizeof(T));
  return dest + elements.size();
}

// A present code block becomes the context's own plain copy; an absent one stays absent.
inline std::optional<StringRef> copyCodeBlock(Context &context,
                                              std::optional<StringRef> codeBlock) {
  if (!codeBlock) return std::nullopt;
  return copyStringPlain(context, *codeBlock);
}

}  // namespace detail
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_NODEALLOCATION_H
