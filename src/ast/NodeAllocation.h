// What every node create shares: checked 32-bit counts, the one arena allocation, and the
// bitwise copy of caller arrays into the trailing storage.
#ifndef TESK_AST_NODEALLOCATION_H
#define TESK_AST_NODEALLOCATION_H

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
