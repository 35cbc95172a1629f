// Hash values for the uniquer and the string map. Values are consistent within one process only.
#ifndef VORN_SUPPORT_HASHING_H
#define VORN_SUPPORT_HASHING_H

#include <cstddef>
#include <cstdint>

#include "support/ArrayRef.h"
#include "support/Compiler.h"
#include "support/StringRef.h"

namespace vorn {

// The XXH3 64-bit hash of a byte buffer.
VORN_EXPORT uint64_t xxh3_64bits(const void *data, size_t length);
inline uint64_t xxh3_64bits(ArrayRef<uint8_t> bytes) {
  return xxh3_64bits(bytes.data(), bytes.size());
}

// A 64-bit hash value.
class hash_code {
 public:
  constexpr hash_code() = default;
  constexpr explicit hash_code(uint64_t value) : value_(value) {}
  constexpr operator uint64_t() const { return value_; }
  constexpr bool operator==(hash_code other) const { return value_ == other.value_; }
  constexpr bool operator!=(hash_code other) const { return value_ != other.value_; }

 private:
  uint64_t value_ = 0;
};

inline hash_code hash_value(StringRef text) {
  return hash_code(xxh3_64bits(text.data(), text.size()));
}

// Folds `value` into the running hash `hash`: the step of the structural hashes of trees and
// types, which depend on the order of the values folded in.
inline uint64_t mixHash(uint64_t hash, uint64_t value) {
  hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
  return hash * 0xff51afd7ed558ccdull;
}

template <typename T>
struct DenseMapInfo;

template <>
struct DenseMapInfo<StringRef> {
  static unsigned getHashValue(StringRef text) {
    return static_cast<unsigned>(xxh3_64bits(text.data(), text.size()));
  }
  static bool isEqual(StringRef lhs, StringRef rhs) { return lhs == rhs; }
};

}  // namespace vorn

#endif  // VORN_SUPPORT_HASHING_H
