// Copies of byte strings that are usually short (a name, a value, an indentation, a node's
// array of children) without a call to memcpy: the streams' and writers' buffers take many of
// them per line of output, and the creates one or two per node.
#ifndef VORN_SUPPORT_SHORTCOPY_H
#define VORN_SUPPORT_SHORTCOPY_H

#include <cstddef>
#include <cstring>

#include "support/Compiler.h"

namespace vorn {
namespace detail {

/// Two moves of Width bytes, the head and the tail, overlapping in the middle;
/// Width <= size <= 2 * Width. The source is never read past its end, and does not overlap the
/// destination.
template <size_t Width>
VORN_ALWAYS_INLINE void copyEnds(char *dst, const char *src, size_t size) {
  std::memcpy(dst, src, Width);
  std::memcpy(dst + size - Width, src + size - Width, Width);
}

/// Copies `size` bytes from `src` to `dst`, which do not overlap. A size known at compile time,
/// or one above MaxInline, is left to memcpy; any other is copied inline in two moves of the
/// largest width that fits. Granule is a number the caller knows divides every size (8 for
/// arrays of pointers), so that the branches for sizes it rules out are not compiled.
template <size_t MaxInline = 32, size_t Granule = 1>
VORN_ALWAYS_INLINE void copyShort(char *dst, const char *src, size_t size) {
  static_assert(MaxInline == 32 || MaxInline == 256, "inline up to 32 bytes or up to 256");
  static_assert(Granule == 1 || Granule == 8, "sizes of any bytes or of 8-byte words");
  if (__builtin_constant_p(size) || size > MaxInline) {
    if (size != 0) std::memcpy(dst, src, size);
    return;
  }
  if constexpr (Granule == 8) {
    // Word arrays are mostly empty or a word or two long: the small sizes are tested first.
    if (size == 0) return;
    if (size == 8) return std::memcpy(dst, src, 8), void();
    if (size <= 32) return copyEnds<16>(dst, src, size);
    if constexpr (MaxInline > 32) {
      if (size <= 64) return copyEnds<32>(dst, src, size);
      if (size <= 128) return copyEnds<64>(dst, src, size);
      return copyEnds<128>(dst, src, size);
    }
  } else {
    if constexpr (MaxInline > 32) {
      if (size > 128) return copyEnds<128>(dst, src, size);
      if (size > 64) return copyEnds<64>(dst, src, size);
      if (size > 32) return copyEnds<32>(dst, src, size);
    }
    if (size >= 16) return copyEnds<16>(dst, src, size);
    if (size >= 8) return copyEnds<8>(dst, src, size);
    if (size >= 4) return copyEnds<4>(dst, src, size);
    if (size != 0) {
      dst[0] = src[0];
      dst[size / 2] = src[size / 2];
      dst[size - 1] = src[size - 1];
    }
  }
}

}  // namespace detail
}  // namespace vorn

#endif  // VORN_SUPPORT_SHORTCOPY_H
