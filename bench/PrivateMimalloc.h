// mimalloc for the baselines only. Debian's libmimalloc exports malloc and operator new, so
// linking it would make every allocation in the process (the library's slabs and the glibc
// baselines alike) a mimalloc one. Loaded with RTLD_LOCAL, its symbols take part in no lookup
// but the two made here by name.
#ifndef TESK_AST_BENCH_PRIVATEMIMALLOC_H
#define TESK_AST_BENCH_PRIVATEMIMALLOC_H

#include <cstddef>
#include <string>

namespace tesk_bench {

class PrivateMimalloc {
 public:
  // Loads the library on first use; isLoaded() says whether that worked.
  static const PrivateMimalloc &get();

  bool isLoaded() const { return allocate != nullptr && release != nullptr; }
  void *malloc(size_t size) const { return allocate(size); }
  void free(void *pointer) const { release(pointer); }
  // The version and file, or why it could not be loaded.
  const std::string &describe() const { return description; }

 private:
  PrivateMimalloc();

  void *(*allocate)(size_t) = nullptr;
  void (*release)(void *) = nullptr;
  std::string description;
};

// Which objects define malloc and operator new for this process, e.g. "malloc: libc.so.6".
std::string describeProcessAllocator();
// True when malloc and operator new still come from glibc and libstdc++.
bool processAllocatorIsGlibc();

}  // namespace tesk_bench

#endif  // TESK_AST_BENCH_PRIVATEMIMALLOC_H
