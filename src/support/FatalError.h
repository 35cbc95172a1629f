// The library's last words: one formatted line on stderr, then abort.
#ifndef VORN_SUPPORT_FATALERROR_H
#define VORN_SUPPORT_FATALERROR_H

namespace vorn {

// Formats into a stack buffer and writes it straight to the descriptor: nothing is allocated
// and nothing buffered, since it may run because memory ran out. Not exported.
[[noreturn]] __attribute__((format(printf, 1, 2))) void reportFatalLine(const char *format, ...);

}  // namespace vorn

#endif  // VORN_SUPPORT_FATALERROR_H
