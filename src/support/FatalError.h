// The library's last words: one formatted line on stderr, then abort.
#ifndef VORN_SUPPORT_FATALERROR_H
#define VORN_SUPPORT_FATALERROR_H

#include <new>

#include "support/MemAlloc.h"

namespace vorn {

// Formats into a stack buffer and writes it straight to the descriptor: nothing is allocated
// and nothing buffered, since it may run because memory ran out. Not exported.
[[noreturn]] __attribute__((format(printf, 1, 2))) void reportFatalLine(const char *format, ...);

// Runs `fill`, which grows standard containers of the public interface (strings and vectors with
// the default allocator, which throw); running out of memory there ends in the same one-line stop
// as the library's own allocations, so that nothing thrown leaves the library.
template <typename Fill>
auto stopOnExhaustion(Fill &&fill) noexcept -> decltype(fill()) {
  try {
    return fill();
  } catch (const std::bad_alloc &) {
    reportOutOfMemory(0);
  }
}

}  // namespace vorn

#endif  // VORN_SUPPORT_FATALERROR_H
