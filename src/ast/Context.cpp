#include "ast/Context.h"

#include "TypeDetail.h"

namespace vorn {
namespace tesk {
namespace ast {

Context::Context(qorv::Context &qorvContext) : qorvContext(qorvContext) {
  // A kind not registered cannot be handed out.
#define SINGLETON_TYPE(Name, DumpText)                                 \
  typeUniquer.registerSingletonStorageType<detail::Name##TypeStorage>( \
      TypeID::get<detail::Name##TypeStorage>());
#define PARAMETRIC_TYPE(Name)                                           \
  typeUniquer.registerParametricStorageType<detail::Name##TypeStorage>( \
      TypeID::get<detail::Name##TypeStorage>());
#define TYPE_KIND(Name)
#include "ast/TypeKinds.def"
}

Context::~Context() = default;

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
