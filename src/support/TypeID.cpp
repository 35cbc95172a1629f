#include "support/TypeID.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace vorn {
namespace detail {

namespace {
struct Registry {
  std::mutex mutex;
  // Node-based: the address of each mapped byte is stable and serves as the identity.
  std::unordered_map<std::string, char> identities;
};

Registry &registry() {
  // Never destroyed: identities must stay valid while other libraries run their destructors.
  static Registry *instance = new Registry;
  return *instance;
}
}  // namespace

TypeID FallbackTypeIDResolver::registerImplicitTypeID(StringRef name) noexcept {
  Registry &reg = registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  auto inserted = reg.identities.try_emplace(name.str(), 0);
  return TypeID::getFromOpaquePointer(&inserted.first->second);
}

}  // namespace detail
}  // namespace vorn
