// The stack buffer in front of the stream a dump or a picture of a tree is written to.
#ifndef TESK_AST_DUMPBUFFER_H
#define TESK_AST_DUMPBUFFER_H

#include <cstdint>

#include "support/Compiler.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace detail {

// Gathers a dump's many small writes (about 8 bytes each) on the stack and hands them to the
// destination a few KiB at a time: into an unbuffered stream each write would otherwise be a
// virtual call and an append. Everything is passed on by the time the buffer goes. Past its
// bound it passes nothing more on and says so, so the printer can stop.
class DumpBuffer final : public raw_ostream {
 public:
  explicit DumpBuffer(raw_ostream &out, uint64_t maxBytes = 0)
      : out(out), remaining(maxBytes ? maxBytes : UINT64_MAX) {
    setBuffer(storage, sizeof(storage));
  }
  ~DumpBuffer() override { flush(); }
  bool isFull() const { return full; }

 private:
  void writeImpl(const char *ptr, size_t size) override {
    if (VORN_UNLIKELY(size > remaining)) {
      size = size_t(remaining);
      full = true;
    }
    out.write(ptr, size);
    remaining -= size;
  }
  uint64_t currentPos() const override { return out.tell(); }

  raw_ostream &out;
  uint64_t remaining;
  bool full = false;
  char storage[4096];
};

}  // namespace detail
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_DUMPBUFFER_H
