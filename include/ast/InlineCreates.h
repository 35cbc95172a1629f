// The creates whose fast path the caller's compiler sees. A call into the library costs more than
// the rest of a small create (a bump, four stores), so for the statement block, made most often
// and with the fewest fields, the bump in the current slab and the stores are inline here; the
// library's own create, out of line, does everything else: a kind's first create, a full slab,
// long arrays and counts that do not fit their fields. Both keep the same contracts, so a node
// is the same whichever path made it.
#ifndef TESK_AST_INLINECREATES_H
#define TESK_AST_INLINECREATES_H

#include <atomic>
#include <cassert>
#include <cstddef>
#include <new>
#include <type_traits>

#include "ast/Context.h"
#include "ast/Nodes.h"
#include "support/ShortCopy.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace detail {

// Each library's (and each client's) memo of each kind's identity. TypeID::get<K>() resolves the
// identity once per process and caches it in the object that every library shares, behind a
// one-time guard whose slow path is a call; a call anywhere on a create's fast path costs
// register saves on every create. The fast path therefore tests this memo instead, one load and
// one compare, and leaves to the out-of-line path, while the memo is still null, both the guarded
// resolution and the filling of the memo from it. The memo only ever holds the shared identity:
// threads racing through a first create store the same pointer.
template <typename NodeT>
struct __attribute__((visibility("hidden"))) KindIdentityMemo {
  static inline std::atomic<const void *> id{nullptr};
};

// Records the identity of a node the out-of-line path made, for the next inline create. The
// library fills its own memo; a client's inline create has one of its own to fill.
template <typename NodeT>
VORN_ALWAYS_INLINE NodeT *rememberKindIdentity(NodeT *node) {
  KindIdentityMemo<NodeT>::id.store(node->getTypeID().getAsOpaquePointer(),
                                    std::memory_order_relaxed);
  return node;
}

// Arrays of up to 256 bytes (32 pointers) are copied by the fast path of a create, without a
// call; longer ones, and counts that do not fit 32 bits, go to its out-of-line path.
constexpr size_t kInlineCopyBytes = 256;
template <typename T>
constexpr size_t kInlineElements = kInlineCopyBytes / sizeof(T);

// Copies at most kInlineCopyBytes bytes of elements bitwise without calling memcpy. Returns the
// end of the copy.
template <typename T>
VORN_ALWAYS_INLINE T *copyInline(ArrayRef<T> elements, T *dest) {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 8 == 0 && kInlineCopyBytes == 256,
                "short arrays are copied bitwise in 8-byte words, at most 256 bytes");
  size_t bytes = elements.size() * sizeof(T);
  // The fast path checked every size: the copy needs no test for memcpy's.
  assert(bytes <= kInlineCopyBytes && "a long array on the inline path");
  if (bytes > kInlineCopyBytes) __builtin_unreachable();
  // Inlined where the compiler knows the size of the caller's array but not the count, the
  // moves for longer arrays, never taken there, would read past it on paper and warn in the
  // caller's build; an empty asm hides which array the source is.
  const char *source = reinterpret_cast<const char *>(elements.data());
  __asm__("" : "+r"(source));
  vorn::detail::copyShort<kInlineCopyBytes, 8>(reinterpret_cast<char *>(dest), source, bytes);
  return dest + elements.size();
}

// Whether every node and name a create stores lives in this context's arena (null is allowed:
// optional children). A node of another context would dangle once that context is destroyed.
// For assertions: the arena's test walks its slabs.
inline bool ownsAll(Context &) { return true; }
template <typename... Rest>
bool ownsAll(Context &context, const void *first, Rest... rest) {
  return (!first || context.getArena().contains(first)) && ownsAll(context, rest...);
}
template <typename T>
bool ownsElements(Context &context, ArrayRef<T *> elements) {
  for (const T *element : elements)
    if (!ownsAll(context, element)) return false;
  return true;
}

}  // namespace detail

VORN_ALWAYS_INLINE CompoundStmt *CompoundStmt::create(Context &context, SMRange loc,
                                                      ArrayRef<Stmt *> children) {
  const void *identity = detail::KindIdentityMemo<CompoundStmt>::id.load(std::memory_order_relaxed);
  void *memory;
  // At most 32 children, so the size cannot wrap; AllocateInSlab is null without room.
  if (VORN_UNLIKELY(!identity || children.size() > detail::kInlineElements<Stmt *>) ||
      VORN_UNLIKELY(!(memory = context.getArena().AllocateInSlab(
                          sizeof(CompoundStmt) + children.size() * sizeof(Stmt *), Align(8)))))
    return detail::rememberKindIdentity(createOutOfLine(context, loc, children));
  // Only once the count is known to be short: the out-of-line path checks a long one first.
  assert(detail::ownsElements(context, children) && "a child node from another context");
  auto *node = new (memory)
      CompoundStmt(TypeID::getFromOpaquePointer(identity), loc, uint32_t(children.size()));
  detail::copyInline(children, detail::trailingArray<Stmt *>(node));
  return node;
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_INLINECREATES_H
