// The tree fuzzer's one way to fail: a message naming the check and where it is, then abort, so
// libFuzzer keeps the input.
#ifndef TESK_AST_FUZZ_FUZZCHECK_H
#define TESK_AST_FUZZ_FUZZCHECK_H

#include <cstdio>
#include <cstdlib>

namespace tree_fuzz {

[[noreturn]] inline void fail(const char *what, const char *file, int line) {
  std::fprintf(stderr, "tesk-ast fuzzer: check failed at %s:%d: %s\n", file, line, what);
  std::abort();
}

}  // namespace tree_fuzz

#define CHECK(cond)                                          \
  do {                                                       \
    if (!(cond)) tree_fuzz::fail(#cond, __FILE__, __LINE__); \
  } while (0)

#endif  // TESK_AST_FUZZ_FUZZCHECK_H
