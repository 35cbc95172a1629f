// The stack buffer in front of the stream a dump or a picture of a tree is written to.
#ifndef TESK_AST_DUMPBUFFER_H
#define TESK_AST_DUMPBUFFER_H

#include <cstdint>

#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace detail {

// Gathers a dump's many small writes (about 8 bytes each) on the stack and hands them to the
// destination a few KiB at a time: into an unbuffered stream each write would otherwise be a
// virtual call and an append. Everything is passed on by the time the buffer goes.
class DumpBuffer final : public raw_ostream {
 public:
  explicit DumpBuffer(raw_ostream &out) : out(out) { setBuffer(storage, sizeof(storage)); }
  ~DumpBuffer() override { flush(); }

 private:
  void writeImpl(const char *ptr, size_t size) override { out.write(ptr, size); }
  uint64_t currentPos() const override { return out.tell(); }

  raw_ostream &out;
  char storage[4096];
};

}  // namespace detail
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_DUMPBUFFER_H
