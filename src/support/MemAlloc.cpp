/*
 * Wraps the heap functions so that callers need no null check: a failed request writes one line to
 * stderr and aborts.
 */
#include "support/MemAlloc.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "support/FatalError.h"

namespace vorn {

void reportFatalLine(const char *format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  if (length > 0) {
    // vsnprintf returns the untruncated length: a 300-character message leaves 255 in the buffer,
    // and only those are written.
    size_t size = size_t(length) < sizeof(line) ? size_t(length) : sizeof(line) - 1;
    ssize_t ignored = ::write(STDERR_FILENO, line, size);
    (void)ignored;
  }
  std::abort();
}

void reportOutOfMemory(size_t size) {
  // Zero stands for an unknown size, as stopOnExhaustion passes it. The call does not return.
  if (size == 0) reportFatalLine("tesk-ast: out of memory\n");
  reportFatalLine("tesk-ast: out of memory (%zu bytes requested)\n", size);
}

void *allocate_buffer(size_t size, size_t alignment) {
  void *result = alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__
                     ? ::operator new(size, std::align_val_t(alignment), std::nothrow)
                     : ::operator new(size, std::nothrow);
  if (!result) reportOutOfMemory(size);
  return result;
}

// `alignment` must be the one given to allocate_buffer, since it selects the matching form of
// delete.
void deallocate_buffer(void *ptr, size_t size, size_t alignment) {
  // The unsized forms: sized deallocation is not on by default with every compiler.
  (void)size;
  if (alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
    ::operator delete(ptr, std::align_val_t(alignment));
  else
    ::operator delete(ptr);
}

void *safe_malloc(size_t size) {
  // malloc(0) may return null, which would look like exhaustion.
  void *result = std::malloc(size ? size : 1);
  if (!result) reportOutOfMemory(size);
  return result;
}

void *safe_realloc(void *ptr, size_t size) {
  // A zero size could free the block, so one byte is requested instead.
  void *result = std::realloc(ptr, size ? size : 1);
  if (!result) reportOutOfMemory(size);
  return result;
}

}  // namespace vorn
