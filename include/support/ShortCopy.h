// Copies of byte strings that are usually short (a name, a value, an indentation) without a call
// to memcpy: the streams' and writers' buffers take many of them per line of output.
#ifndef VORN_SUPPORT_SHORTCOPY_H
#define VORN_SUPPORT_SHORTCOPY_H

#include <cstddef>
#include <cstring>

namespace vorn {
namespace detail {

/// Two moves of Width bytes, the head and the tail, overlapping in the middle;
/// Width <= size <= 2 * Width. The source is never read past its end.
template <size_t Width>
inline void copyEnds(char *dst, const char *src, size_t size) {
  char head[Width], tail[Width];
  std::memcpy(head, src, Width);
  std::memcpy(tail, src + size - Width, Width);
  std::memcpy(dst, head, Width);
  std::memcpy(dst + size - Width, tail, Width);
}

/// A copy of a size known at compile time is left to the compiler; one known only at run time and
/// at most 32 bytes is made inline as two moves of the largest width that fits.
inline void copyShort(char *dst, const char *src, size_t size) {
  if (__builtin_constant_p(size) || size > 32) {
    if (size != 0) std::memcpy(dst, src, size);
  } else if (size >= 16) {
    copyEnds<16>(dst, src, size);
  } else if (size >= 8) {
    copyEnds<8>(dst, src, size);
  } else if (size >= 4) {
    copyEnds<4>(dst, src, size);
  } else if (size != 0) {
    dst[0] = src[0];
    dst[size / 2] = src[size / 2];
    dst[size - 1] = src[size - 1];
  }
}

}  // namespace detail
}  // namespace vorn

#endif  // VORN_SUPPORT_SHORTCOPY_H
