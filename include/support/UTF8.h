// UTF-8 sequence checks shared by the writers that must never pass invalid bytes on.
#ifndef VORN_SUPPORT_UTF8_H
#define VORN_SUPPORT_UTF8_H

#include <cstddef>

namespace vorn {
namespace detail {

/// The length of the well-formed UTF-8 sequence starting at `cur` (1 to 4), or 0 when the bytes
/// there are not one: a stray continuation byte, an overlong form, a surrogate, a value above
/// U+10FFFF, or a sequence cut short by `end`.
inline size_t validUTF8Length(const unsigned char *cur, const unsigned char *end) {
  unsigned char lead = cur[0];
  if (lead < 0x80) return 1;
  size_t length;
  // The allowed range of the second byte narrows for the leads that could otherwise encode an
  // overlong form, a surrogate or a value past U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (size_t(end - cur) < length) return 0;
  if (cur[1] < low || cur[1] > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if ((cur[i] & 0xC0) != 0x80) return 0;
  return length;
}

}  // namespace detail
}  // namespace vorn

#endif  // VORN_SUPPORT_UTF8_H
