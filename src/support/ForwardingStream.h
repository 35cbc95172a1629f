// A stream that gathers many small writes in a buffer it holds and hands them to another stream
// in a few large writes, so that a destination without a buffer of its own (a string, a
// caller's stream) pays one virtual call and one append per buffer-full rather than per piece.
#ifndef VORN_SUPPORT_FORWARDINGSTREAM_H
#define VORN_SUPPORT_FORWARDINGSTREAM_H

#include <cstddef>
#include <cstdint>

#include "support/Compiler.h"
#include "support/raw_ostream.h"

namespace vorn {

// Meant for the stack of the function that makes the output: everything is passed on by the
// time it is destroyed. With a byte bound, nothing past it is passed on, and isFull() says
// when the bound was reached so that the writer can stop.
template <size_t BufferSize>
class ForwardingStream final : public raw_ostream {
 public:
  // A maxBytes of 0 means no bound.
  explicit ForwardingStream(raw_ostream &target, uint64_t maxBytes = 0)
      : target(target), remaining(maxBytes ? maxBytes : UINT64_MAX) {
    setBuffer(buffer, sizeof(buffer));
  }
  ~ForwardingStream() override { flush(); }

  // Whether the bound cut a write short.
  bool isFull() const { return full; }
  bool isTerminal() const override { return target.isTerminal(); }

 private:
  void writeImpl(const char *ptr, size_t size) override {
    if (VORN_UNLIKELY(size > remaining)) {
      size = size_t(remaining);
      full = true;
    }
    target.write(ptr, size);
    remaining -= size;
  }
  uint64_t currentPos() const override { return target.tell(); }

  raw_ostream &target;
  uint64_t remaining;
  bool full = false;
  char buffer[BufferSize];
};

}  // namespace vorn

#endif  // VORN_SUPPORT_FORWARDINGSTREAM_H
