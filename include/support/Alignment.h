// A power-of-two alignment kept as its base-2 logarithm in one byte.
#ifndef VORN_SUPPORT_ALIGNMENT_H
#define VORN_SUPPORT_ALIGNMENT_H

#include <cassert>
#include <cstdint>

namespace vorn {

/// An alignment in bytes, a power of two; the default is 1.
struct Align {
  /// The base-2 logarithm of the alignment.
  uint8_t shiftValue = 0;

  constexpr Align() = default;
  /// `value` must be a power of two (checked in debug builds).
  explicit constexpr Align(uint64_t value) : shiftValue(log2(value)) {
    assert(value != 0 && (value & (value - 1)) == 0 && "alignment is not a power of two");
  }
  /// The alignment of T.
  template <typename T>
  static constexpr Align of() {
    return Align(alignof(T));
  }
  /// The alignment in bytes.
  constexpr uint64_t value() const { return uint64_t(1) << shiftValue; }

 private:
  static constexpr uint8_t log2(uint64_t value) {
    uint8_t shift = 0;
    while (value > 1) value >>= 1, ++shift;
    return shift;
  }
};
static_assert(sizeof(Align) == 1, "an alignment is one byte");

/// Rounds an address up to a multiple of the alignment.
inline uintptr_t alignAddr(const void *addr, Align alignment) {
  uintptr_t mask = uintptr_t(alignment.value()) - 1;
  return (reinterpret_cast<uintptr_t>(addr) + mask) & ~mask;
}

}  // namespace vorn

#endif  // VORN_SUPPORT_ALIGNMENT_H
