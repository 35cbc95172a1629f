// What every node create shares: createNode, which makes a node with its trailing arrays and
// its texts, inline when it can and otherwise out of line, and the pieces it is made of.
#ifndef TESK_AST_NODEALLOCATION_H
#define TESK_AST_NODEALLOCATION_H

#include <array>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "ast/Context.h"
#include "ast/InlineCreates.h"
#include "ast/Nodes.h"
#include "support/ShortCopy.h"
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

// NodeT's identity through the one-time guard, recorded in the memo. For out-of-line paths.
template <typename NodeT>
TypeID resolveKindIdentity() {
  TypeID identity = TypeID::get<NodeT>();
  KindIdentityMemo<NodeT>::id.store(identity.getAsOpaquePointer(), std::memory_order_relaxed);
  return identity;
}

// Copies the caller's elements bitwise to `dest`; returns the end of the copy.
template <typename T>
inline T *copyElements(ArrayRef<T> elements, T *dest) {
  static_assert(std::is_trivially_copyable_v<T>, "trailing elements are copied bitwise");
  if (!elements.empty()) std::memcpy(dest, elements.data(), elements.size() * sizeof(T));
  return dest + elements.size();
}

// Constraint uses hold a node each; arrays of nodes are tested by ownsElements of
// ast/InlineCreates.h.
inline bool ownsElements(Context &context, ArrayRef<ConstraintRef> constraints) {
  for (const ConstraintRef &ref : constraints)
    if (!ownsAll(context, ref.constraint)) return false;
  return true;
}
// Native type names are texts the create copies, not nodes.
inline bool ownsElements(Context &, ArrayRef<StringRef>) { return true; }

// A text a create copies behind the node: with a NUL behind it (empty text is kept as given) or
// plain (empty text becomes a null view), as copyStringWithNul and copyStringPlain copy it.
struct NodeText {
  StringRef text;
  bool withNul;
};
inline NodeText textWithNul(StringRef text) { return {text, true}; }
inline NodeText textPlain(StringRef text) { return {text, false}; }
template <typename... Texts>
std::array<NodeText, sizeof...(Texts)> texts(Texts... each) {
  return {each...};
}

// Texts of up to 32 bytes are copied by the fast path of a create, without a call.
constexpr size_t kInlineTextBytes = 32;

inline size_t textBytes(const NodeText &text) {
  return text.text.size() + (text.withNul && !text.text.empty());
}

inline StringRef copyText(Context &context, const NodeText &text) {
  return text.withNul ? copyStringWithNul(context, text.text) : copyStringPlain(context, text.text);
}

// `make` of a node with texts takes their copies; `make` of one without does not.
template <typename Make, size_t NumTexts>
VORN_ALWAYS_INLINE auto callMake(const Make &make, TypeID identity, void *memory,
                                 const std::array<StringRef, NumTexts> &copies) {
  if constexpr (NumTexts == 0)
    return make(identity, memory);
  else
    return make(identity, memory, copies);
}

// The whole node out of line: checked counts, one allocation for the node and its arrays, the
// texts copied behind it in order, the node made by `make`, then the arrays copied in.
template <typename NodeT, size_t NumTexts, typename Make, typename... Elements>
VORN_COLD NodeT *createNodeOutOfLine(Context &context, std::array<NodeText, NumTexts> texts,
                                     Make make, ArrayRef<Elements>... arrays) {
  // Each count fits 32 bits and is summed in 64, so the size cannot wrap.
  uint64_t trailingBytes = 0;
  ((trailingBytes += uint64_t(checkedCount<NodeT>(arrays.size())) * sizeof(Elements)), ...);
  assert((ownsElements(context, arrays) && ...) && "a child node from another context");
  void *memory = allocateNode<NodeT>(context, trailingBytes);
  std::array<StringRef, NumTexts> copies;
  for (size_t i = 0; i != NumTexts; ++i) copies[i] = copyText(context, texts[i]);
  NodeT *node = callMake(make, resolveKindIdentity<NodeT>(), memory, copies);
  [[maybe_unused]] char *to = reinterpret_cast<char *>(node + 1);
  ((to = reinterpret_cast<char *>(copyElements(arrays, reinterpret_cast<Elements *>(to)))), ...);
  return node;
}

// Makes a node of kind NodeT: `make(identity, memory, copies)` constructs it in `memory` from the
// texts' copies (a std::array<StringRef, NumTexts>); its trailing arrays are then copied in, in
// the order given. The arena holds the node, its arrays and its texts in that order, as the same
// allocations made one after another would.
//
// The fast path, inlined into the create: the kind's identity from the memo, room for
// everything in the current slab, arrays of at most kInlineCopyBytes and texts of at most
// kInlineTextBytes each, copied in fixed-size moves. Anything else, and the first create of a
// kind, makes the whole node out of line, so the fast path has no call of its own and `make`
// should add none where it can.
template <typename NodeT, size_t NumTexts, typename Make, typename... Elements>
VORN_ALWAYS_INLINE NodeT *createNode(Context &context, std::array<NodeText, NumTexts> texts,
                                     Make make, ArrayRef<Elements>... arrays) {
  static_assert(alignof(NodeT) <= 8 && sizeof(NodeT) % 8 == 0,
                "trailing arrays start 8-aligned right behind the fixed part");
  bool inlineSizes = (true && ... && (arrays.size() <= kInlineElements<Elements>));
  for (const NodeText &text : texts) inlineSizes &= text.text.size() <= kInlineTextBytes;
  if (VORN_UNLIKELY(!inlineSizes))
    return createNodeOutOfLine<NodeT>(context, texts, make, arrays...);
  assert((ownsElements(context, arrays) && ...) && "a child node from another context");
  size_t bytes = sizeof(NodeT);
  ((bytes += arrays.size() * sizeof(Elements)), ...);
  for (const NodeText &text : texts) bytes += textBytes(text);
  const void *memo = KindIdentityMemo<NodeT>::id.load(std::memory_order_relaxed);
  void *memory;
  if (VORN_UNLIKELY(!memo) ||
      VORN_UNLIKELY(!(memory = context.getArena().AllocateInSlab(bytes, Align(8)))))
    return createNodeOutOfLine<NodeT>(context, texts, make, arrays...);

  char *to = static_cast<char *>(memory) + sizeof(NodeT);
  ((to += arrays.size() * sizeof(Elements)), ...);
  std::array<StringRef, NumTexts> copies;
  for (size_t i = 0; i != NumTexts; ++i) {
    StringRef text = texts[i].text;
    if (text.empty()) {
      copies[i] = texts[i].withNul ? text : StringRef();
      continue;
    }
    vorn::detail::copyShort(to, text.data(), text.size());
    if (texts[i].withNul) to[text.size()] = '\0';
    copies[i] = StringRef(to, text.size());
    to += textBytes(texts[i]);
  }
  NodeT *node = callMake(make, TypeID::getFromOpaquePointer(memo), memory, copies);
  [[maybe_unused]] char *into = reinterpret_cast<char *>(node + 1);
  ((into = reinterpret_cast<char *>(copyInline(arrays, reinterpret_cast<Elements *>(into)))), ...);
  return node;
}

// A node without texts.
template <typename NodeT, typename Make, typename... Elements>
VORN_ALWAYS_INLINE NodeT *createNode(Context &context, Make make, ArrayRef<Elements>... arrays) {
  return createNode<NodeT>(context, std::array<NodeText, 0>(), make, arrays...);
}

}  // namespace detail
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_NODEALLOCATION_H
