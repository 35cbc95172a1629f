// Hashes of the parametric type keys. Only their agreement with key equality matters: they
// are never stored outside the process.
#ifndef TESK_AST_TYPEKEYHASH_H
#define TESK_AST_TYPEKEYHASH_H

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ast/Types.h"
#include "support/Hashing.h"
#include "support/MemAlloc.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace detail {

inline uint64_t mixBits(uint64_t value) {
  uint64_t product = value * 0xbf58476d1ce4e5b9ull;
  return product ^ (product >> 31);
}

inline unsigned combineHashes(unsigned first, unsigned second) {
  return static_cast<unsigned>(mixBits((uint64_t(first) << 32) | second));
}

inline unsigned hashPointer(const void *pointer) {
  return static_cast<unsigned>(mixBits(reinterpret_cast<uintptr_t>(pointer)));
}

inline uint64_t splitMix64(uint64_t z) {
  z ^= z >> 30;
  z *= 0xbf58476d1ce4e5b9ull;
  z ^= z >> 27;
  z *= 0x94d049bb133111ebull;
  z ^= z >> 31;
  return z;
}

constexpr uint64_t kRangeHashSeed = 0xff51afd7ed558ccdull;

inline uint64_t hashWord(const Type &type) { return hashPointer(type.getAsOpaquePointer()); }
inline uint64_t hashWord(const StringRef &name) { return hash_value(name); }

// One 64-bit word per element, laid end to end in little-endian order (the host's order on
// this platform) and hashed as bytes.
template <typename T>
uint64_t hashWords(const T *first, size_t count, uint64_t *words) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "words are hashed little-endian");
  for (size_t i = 0; i != count; ++i) words[i] = hashWord(first[i]);
  return xxh3_64bits(words, count * sizeof(uint64_t)) ^ kRangeHashSeed;
}

// More than 32 words: a heap buffer of 32 words doubled until they fit.
template <typename T>
VORN_NOINLINE uint64_t hashLongRange(const T *first, size_t count) {
  size_t capacity = 32;
  while (capacity < count) capacity *= 2;
  auto *words = static_cast<uint64_t *>(safe_malloc(capacity * sizeof(uint64_t)));
  uint64_t result = hashWords(first, count, words);
  std::free(words);
  return result;
}

// Up to 32 words stay in the caller's frame.
template <typename T>
uint64_t hashRange(const T *first, const T *last) {
  size_t count = size_t(last - first);
  // No words to lay out: the buffer would reach the hash unwritten (xxh3 reads no byte of an
  // empty input, so the value is the same either way).
  if (count == 0) return xxh3_64bits(nullptr, 0) ^ kRangeHashSeed;
  if (VORN_UNLIKELY(count > 32)) return hashLongRange(first, count);
  uint64_t words[32];
  return hashWords(first, count, words);
}

}  // namespace detail
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_TYPEKEYHASH_H
