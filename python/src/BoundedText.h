// Texts the library writes that can outgrow memory: a dump of a deep or widely shared tree, the
// text of a type whose tuples share their elements. Python gets an exception instead of the
// library's out-of-memory stop.
#ifndef TESK_AST_PYTHON_BOUNDEDTEXT_H
#define TESK_AST_PYTHON_BOUNDEDTEXT_H

#include <cstdint>
#include <stdexcept>
#include <string>

#include "support/raw_ostream.h"

namespace tesk_python {

/// The bound on such texts unless the caller gives one: 1 GiB, as the command's dump.
constexpr uint64_t kDefaultMaxBytes = uint64_t(1) << 30;

/// Thrown from inside the library's printing when the text passes its bound; it unwinds through
/// frames that hold nothing but their own stacks.
struct TextTooLong : std::length_error {
  explicit TextTooLong(uint64_t maxBytes)
      : std::length_error("the text is longer than " + std::to_string(maxBytes) + " bytes") {}
};

/// A string stream that stops the writer once the text passes `maxBytes`.
class BoundedStringStream : public vorn::raw_ostream {
 public:
  /// Unbuffered, so a write past the bound throws from the write that passes it.
  BoundedStringStream(std::string &text, uint64_t maxBytes) : text(text), maxBytes(maxBytes) {}

 private:
  void writeImpl(const char *ptr, size_t size) override {
    if (maxBytes && text.size() + size > maxBytes) throw TextTooLong(maxBytes);
    text.append(ptr, size);
  }
  uint64_t currentPos() const override { return text.size(); }

  std::string &text;
  uint64_t maxBytes;
};

}  // namespace tesk_python

#endif  // TESK_AST_PYTHON_BOUNDEDTEXT_H
