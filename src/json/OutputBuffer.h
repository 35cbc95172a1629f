// The writer's output, gathered in storage of its own and handed to the stream in large pieces:
// each key, number and string of an entry is a copy into that storage, without the stream's
// per-write checks, calls and copies of a length known only at run time.
#ifndef TESK_AST_JSON_OUTPUTBUFFER_H
#define TESK_AST_JSON_OUTPUTBUFFER_H

#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "support/Compiler.h"
#include "support/JSONString.h"
#include "support/ShortCopy.h"
#include "support/StringRef.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace json {

// A short fixed text (a key with its punctuation, a kind's field) copied whole: one copy of a
// size the compiler knows, and the position moved by the text's own length.
struct Piece {
  static constexpr size_t kCapacity = 40;
  char text[kCapacity] = {};
  uint8_t size = 0;

  Piece() = default;
  explicit Piece(StringRef from) : size(uint8_t(from.size())) {
    assert(from.size() <= kCapacity && "a fixed text longer than a piece holds");
    std::memcpy(text, from.data(), from.size());
  }
};

// The bytes a JSON string holds as they are.
constexpr std::array<bool, 256> plainBytes() {
  std::array<bool, 256> plain{};
  for (unsigned byte = 0x20; byte < 0x80; ++byte) plain[byte] = byte != '"' && byte != '\\';
  return plain;
}
inline constexpr std::array<bool, 256> kPlain = plainBytes();

class OutputBuffer {
 public:
  static constexpr size_t kMinSize = 64;

  // Writes to `os` through `storage`, which holds at least kMinSize bytes and outlives the
  // buffer.
  OutputBuffer(raw_ostream &os, char *storage, size_t size)
      : os(os), start(storage), cur(storage), end(storage + size) {
    assert(size >= kMinSize && "an output buffer too small for its fixed copies");
  }
  OutputBuffer(const OutputBuffer &) = delete;
  OutputBuffer &operator=(const OutputBuffer &) = delete;
  ~OutputBuffer() { flush(); }

  // Hands what is buffered to the stream.
  void flush() {
    if (cur != start) os.write(start, size_t(cur - start));
    cur = start;
  }

  class Cursor;
  // Single writes, each through a cursor of its own; a run of writes takes one Cursor.
  void put(char c);
  template <size_t N>
  void literal(const char (&text)[N]);
  void piece(const Piece &piece);
  void bytes(const char *data, size_t size);
  void number(uint64_t value);
  void string(StringRef text);

 private:
  friend class Cursor;

  VORN_NOINLINE void flushFully() { flush(); }
  // What does not fit the room left: buffered after a flush, or straight to the stream.
  VORN_NOINLINE void longBytes(const char *data, size_t size) {
    flush();
    if (size <= size_t(end - cur)) {
      std::memcpy(cur, data, size);
      cur += size;
    } else {
      os.write(data, size);
    }
  }
  VORN_NOINLINE void escaped(StringRef text) {
    flush();
    writeJSONString(os, text);
  }

  raw_ostream &os;
  char *start, *cur, *end;
};

// The position in a buffer's storage, held by one writer for a run of writes and given back
// at its end: kept in a register rather than in the buffer, it is not reloaded after every
// store into the storage, which the compiler must assume may change it.
class OutputBuffer::Cursor {
 public:
  explicit Cursor(OutputBuffer &buffer) : buffer(buffer), cur(buffer.cur), end(buffer.end) {}
  Cursor(const Cursor &) = delete;
  Cursor &operator=(const Cursor &) = delete;
  ~Cursor() { buffer.cur = cur; }

  void put(char c) {
    reserve(1);
    *cur++ = c;
  }
  template <size_t N>
  void literal(const char (&text)[N]) {
    static_assert(N - 1 <= OutputBuffer::kMinSize, "a literal longer than the smallest buffer");
    reserve(N - 1);
    std::memcpy(cur, text, N - 1);
    cur += N - 1;
  }
  void piece(const Piece &piece) {
    reserve(Piece::kCapacity);
    std::memcpy(cur, piece.text, Piece::kCapacity);
    cur += piece.size;
  }
  void bytes(const char *data, size_t size) {
    if (VORN_UNLIKELY(size > size_t(end - cur))) return slow([&] { buffer.longBytes(data, size); });
    vorn::detail::copyShort(cur, data, size);
    cur += size;
  }

  // Decimal digits, formed in place two at a time; in 32-bit arithmetic for the ids and indices
  // that fit it, which is nearly every number written, with each length's divisions known.
  void number(uint64_t value) {
    reserve(20);
    if (value < 10) {
      *cur++ = char('0' + value);
      return;
    }
    if (VORN_LIKELY(value <= UINT32_MAX))
      cur = digits32(cur, uint32_t(value));
    else
      cur = digits(cur, value);
  }

  // A quoted JSON string. Text of plain printable ASCII other than quotes and backslashes, the
  // common case, is copied as it is; anything else goes through the full escaper.
  void string(StringRef text) {
    const auto *data = reinterpret_cast<const unsigned char *>(text.data());
    size_t size = text.size();
    for (size_t i = 0; i != size; ++i) {
      if (VORN_UNLIKELY(!kPlain[data[i]])) return slow([&] { buffer.escaped(text); });
    }
    if (VORN_UNLIKELY(size + 2 > size_t(buffer.end - buffer.start)))
      return slow([&] { buffer.escaped(text); });
    reserve(size + 2);
    *cur = '"';
    vorn::detail::copyShort(cur + 1, text.data(), size);
    cur[size + 1] = '"';
    cur += size + 2;
  }

 private:
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";

  // The two digits of `value` < 100.
  static char *pair(char *out, uint32_t value) {
    std::memcpy(out, kPairs + 2 * value, 2);
    return out + 2;
  }
  // `value` < 100 with no leading zero.
  static char *lead(char *out, uint32_t value) {
    if (value < 10) {
      *out = char('0' + value);
      return out + 1;
    }
    return pair(out, value);
  }
  // The four digits of `value` < 10^4.
  static char *quad(char *out, uint32_t value) { return pair(pair(out, value / 100), value % 100); }

  // Writes `value` (at least 10) at `out` and returns the end of its digits.
  static char *digits32(char *out, uint32_t value) {
    if (value < 100) return pair(out, value);
    if (value < 10000) return pair(lead(out, value / 100), value % 100);
    if (value < 100000000) {
      uint32_t high = value / 10000, low = value % 10000;
      if (high < 100)
        out = lead(out, high);
      else
        out = pair(lead(out, high / 100), high % 100);
      return quad(out, low);
    }
    uint32_t high = value / 100000000, low = value % 100000000;
    return quad(quad(lead(out, high), low / 10000), low % 10000);
  }

  static unsigned digitCount(uint64_t value) {
    unsigned count = 1;
    for (; value >= 10000; value /= 10000) count += 4;
    if (value >= 1000) return count + 3;
    if (value >= 100) return count + 2;
    return value >= 10 ? count + 1 : count;
  }
  // Writes `value` at `out` and returns the end of its digits.
  static char *digits(char *out, uint64_t value) {
    char *end = out + digitCount(value), *last = end;
    while (value >= 100) {
      last -= 2;
      pair(last, uint32_t(value % 100));
      value /= 100;
    }
    if (value >= 10)
      pair(last - 2, uint32_t(value));
    else
      last[-1] = char('0' + value);
    return end;
  }

  // Room for `size` more bytes; `size` is at most the buffer's whole size.
  void reserve(size_t size) {
    if (VORN_UNLIKELY(size > size_t(end - cur))) slow([&] { buffer.flushFully(); });
  }

  // Runs `work` (a call of the buffer's own) with the position handed over and taken back.
  // Inline, so that only the buffer's address goes to the call, never the cursor's.
  template <typename Work>
  VORN_ALWAYS_INLINE void slow(Work &&work) {
    buffer.cur = cur;
    work();
    cur = buffer.cur;
    end = buffer.end;
  }

  OutputBuffer &buffer;
  char *cur, *end;
};

inline void OutputBuffer::put(char c) { Cursor(*this).put(c); }
template <size_t N>
void OutputBuffer::literal(const char (&text)[N]) {
  Cursor(*this).literal(text);
}
inline void OutputBuffer::piece(const Piece &piece) { Cursor(*this).piece(piece); }
inline void OutputBuffer::bytes(const char *data, size_t size) { Cursor(*this).bytes(data, size); }
inline void OutputBuffer::number(uint64_t value) { Cursor(*this).number(value); }
inline void OutputBuffer::string(StringRef text) { Cursor(*this).string(text); }

}  // namespace json
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_JSON_OUTPUTBUFFER_H
