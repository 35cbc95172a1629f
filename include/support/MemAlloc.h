// Heap allocation that never returns null: on exhaustion the process stops with one clear line.
#ifndef VORN_SUPPORT_MEMALLOC_H
#define VORN_SUPPORT_MEMALLOC_H

#include <cstddef>

#include "support/Compiler.h"

namespace vorn {

/// Writes "tesk-ast: out of memory" with the size asked (0 when it is not known) to stderr and
/// aborts.
[[noreturn]] VORN_EXPORT void reportOutOfMemory(size_t size);

/// Memory of `size` bytes aligned to `alignment` (a power of two); never null.
VORN_EXPORT void *allocate_buffer(size_t size, size_t alignment);
/// Releases what allocate_buffer returned for the same size and alignment.
VORN_EXPORT void deallocate_buffer(void *ptr, size_t size, size_t alignment);

/// malloc and realloc that never return null; the memory is released with free.
///@{
VORN_EXPORT void *safe_malloc(size_t size);
VORN_EXPORT void *safe_realloc(void *ptr, size_t size);
///@}

}  // namespace vorn

#endif  // VORN_SUPPORT_MEMALLOC_H
