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
  Registry &reg = registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  auto inserted = reg.identities.try_emplace(SafeString(name.data(), name.size()), 0);
  return TypeID::getFromOpaquePointer(&inserted.first->second);
}

uint8_t FallbackTypeIDResolver::tagImplicitTypeID(TypeID id, uint8_t tag) noexcept {
  // The identity is the tag's own storage; the first tag given stays.
  auto *held = static_cast<std::atomic<uint8_t> *>(const_cast<void *>(id.getAsOpaquePointer()));
  uint8_t untagged = 0;
  return held->compare_exchange_strong(untagged, tag, std::memory_order_relaxed) ? tag : untagged;
}

}  // namespace detail
}  // namespace vorn
