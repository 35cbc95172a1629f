#include "support/TypeID.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

#include "support/MemAlloc.h"
#include "support/SafeAllocator.h"

namespace vorn {
namespace detail {

namespace {
struct NameHash {
  size_t operator()(const SafeString &name) const {
    return std::hash<std::string_view>()(std::string_view(name.data(), name.size()));
  }
};

struct Registry {
  std::mutex mutex;
  // Node-based: the address of each mapped byte, the name's tag, is stable and serves as the
  // identity.
  std::unordered_map<SafeString, std::atomic<uint8_t>, NameHash, std::equal_to<SafeString>,
                     SafeAllocator<std::pair<const SafeString, std::atomic<uint8_t>>>>
      identities;
};

Registry &registry() {
  // Never destroyed: identities must stay valid while other libraries run their destructors.
  static Registry *instance = [] {
    Registry *made = new (std::nothrow) Registry;
    if (!made) reportOutOfMemory(sizeof(Registry));
    return made;
  }();
  return *instance;
}
}  // namespace

TypeID FallbackTypeIDResolver::registerImplicitTypeID(StringRef name) noexcept {
  return registerImplicitTypeID(name, 0);
}

TypeID FallbackTypeIDResolver::registerImplicitTypeID(StringRef name, uint8_t tag) noexcept {
  Registry &reg = registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  auto inserted = reg.identities.try_emplace(SafeString(name.data(), name.size()), 0);
  std::atomic<uint8_t> &held = inserted.first->second;
  if (held.load(std::memory_order_relaxed) == 0) held.store(tag, std::memory_order_relaxed);
  return TypeID::getFromOpaquePointer(&held);
}

}  // namespace detail
}  // namespace vorn
