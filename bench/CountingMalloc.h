// Counts the heap allocations of a stretch of code. The counting malloc replaces glibc's entry
// points for the whole process, which is why it lives in its own binary and never in the timed
// one: every allocation there would pay for the count.
#ifndef TESK_AST_BENCH_COUNTINGMALLOC_H
#define TESK_AST_BENCH_COUNTINGMALLOC_H

#include <cstdint>

namespace tesk_bench {

void startCountingAllocations();
// Allocations (malloc, calloc, realloc, aligned and operator new alike) since the start.
uint64_t stopCountingAllocations();

template <typename F>
uint64_t countAllocations(F &&f) {
  startCountingAllocations();
  f();
  return stopCountingAllocations();
}

}  // namespace tesk_bench

#endif  // TESK_AST_BENCH_COUNTINGMALLOC_H
