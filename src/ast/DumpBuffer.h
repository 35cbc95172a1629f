// The stack buffer in front of the stream a dump or a picture of a tree is written to.
#ifndef TESK_AST_DUMPBUFFER_H
#define TESK_AST_DUMPBUFFER_H

#include "support/ForwardingStream.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace detail {

// A dump's many small writes (about 8 bytes each) reach the destination a few KiB at a time;
// past its bound the buffer passes nothing more on and says so, so the printer can stop.
using DumpBuffer = ForwardingStream<4096>;

}  // namespace detail
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_DUMPBUFFER_H
