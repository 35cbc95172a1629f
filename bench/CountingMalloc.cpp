#include "CountingMalloc.h"

#include <cerrno>
#include <cstddef>

// glibc's own entry points, which the replacements below forward to. operator new reaches
// malloc or aligned_alloc through the process's symbol lookup, so it is counted too.
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *pointer);
}

namespace {
// The check is single-threaded: plain counters are enough.
bool counting = false;
uint64_t allocations = 0;

void note() {
  if (counting) ++allocations;
}
}  // namespace

extern "C" {
void *malloc(size_t size) {
  note();
  return __libc_malloc(size);
}
void *calloc(size_t count, size_t size) {
  note();
  return __libc_calloc(count, size);
}
void *realloc(void *pointer, size_t size) {
  note();
  return __libc_realloc(pointer, size);
}
void *memalign(size_t alignment, size_t size) {
  note();
  return __libc_memalign(alignment, size);
}
void *aligned_alloc(size_t alignment, size_t size) {
  note();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void **out, size_t alignment, size_t size) {
  note();
  void *pointer = __libc_memalign(alignment, size);
  if (!pointer) return ENOMEM;
  *out = pointer;
  return 0;
}
void free(void *pointer) { __libc_free(pointer); }
}

namespace tesk_bench {

void startCountingAllocations() {
  allocations = 0;
  counting = true;
}

uint64_t stopCountingAllocations() {
  counting = false;
  return allocations;
}

}  // namespace tesk_bench
