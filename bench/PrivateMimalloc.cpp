/*
 * Loads mimalloc at run time and reports which shared objects supply the process's own allocation
 * functions. The constructor fills two function pointers by name; if loading fails they stay null,
 * so callers must test isLoaded() before malloc() or free().
 */
#include "PrivateMimalloc.h"

#include <dlfcn.h>

namespace tesk_bench {
namespace {

// The file that defines `symbol` in the process's global lookup, or "?".
std::string definingObject(const char *symbol) {
  // dlsym finds the definition that the global search order picks, and dladdr maps that address
  // back to its file.
  void *address = dlsym(RTLD_DEFAULT, symbol);
  Dl_info info;
  if (!address || !dladdr(address, &info) || !info.dli_fname) return "?";
  return info.dli_fname;
}

// Matches anywhere in the path, so that libc.so also accepts libc.so.6.
bool endsWithObject(const std::string &path, const char *object) {
  return path.find(object) != std::string::npos;
}

}  // namespace

PrivateMimalloc::PrivateMimalloc() {
  void *handle = dlopen("libmimalloc.so.2", RTLD_LOCAL | RTLD_NOW);
  if (!handle) {
    const char *error = dlerror();
    description = std::string("not loaded: ") + (error ? error : "dlopen failed");
    return;
  }
  // The handle is never closed, which keeps these pointers valid.
  allocate = reinterpret_cast<void *(*)(size_t)>(dlsym(handle, "mi_malloc"));
  release = reinterpret_cast<void (*)(void *)>(dlsym(handle, "mi_free"));
  auto version = reinterpret_cast<int (*)()>(dlsym(handle, "mi_version"));
  Dl_info info;
  std::string file = allocate && dladdr(reinterpret_cast<void *>(allocate), &info) && info.dli_fname
                         ? info.dli_fname
                         : "libmimalloc.so.2";
  description = "mimalloc " + (version ? std::to_string(version()) : std::string("?")) + " from " +
                file + " (RTLD_LOCAL; mi_malloc/mi_free only)";
}

const PrivateMimalloc &PrivateMimalloc::get() {
  // Built once; a failed load is not retried.
  static const PrivateMimalloc instance;
  return instance;
}

std::string describeProcessAllocator() {
  return "malloc from " + definingObject("malloc") + ", operator new from " +
         definingObject("_Znwm");
}

bool processAllocatorIsGlibc() {
  return endsWithObject(definingObject("malloc"), "libc.so") &&
         endsWithObject(definingObject("_Znwm"), "libstdc++.so");
}

}  // namespace tesk_bench
