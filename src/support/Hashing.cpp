#include "support/Hashing.h"

// Header-only use: the built library carries its own copy and needs nothing at run time.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace vorn {

uint64_t xxh3_64bits(const void *data, size_t length) { return XXH3_64bits(data, length); }

}  // namespace vorn
