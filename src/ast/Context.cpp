#include "ast/Context.h"

#include "TypeDetail.h"

namespace vorn {
namespace tesk {
namespace ast {

Context::Context(qorv::Context &qorvContext) : qorvContext(qorvContext) {
  // Singletons first, then the parametric kinds; a kind not registered cannot be handed out.
  typeUniquer.registerSingletonStorageType<detail::AttributeTypeStorage>(
      TypeID::get<detail::AttributeTypeStorage>());
  typeUniquer.registerSingletonStorageType<detail::ConstraintTypeStorage>(
      TypeID::get<detail::ConstraintTypeStorage>());
  typeUniquer.registerSingletonStorageType<detail::RewriteTypeStorage>(
      TypeID::get<detail::RewriteTypeStorage>());
  typeUniquer.registerSingletonStorageType<detail::TypeTypeStorage>(
      TypeID::get<detail::TypeTypeStorage>());
  typeUniquer.registerSingletonStorageType<detail::ValueTypeStorage>(
      TypeID::get<detail::ValueTypeStorage>());
  typeUniquer.registerParametricStorageType<detail::OperationTypeStorage>(
      TypeID::get<detail::OperationTypeStorage>());
  typeUniquer.registerParametricStorageType<detail::RangeTypeStorage>(
      TypeID::get<detail::RangeTypeStorage>());
  typeUniquer.registerParametricStorageType<detail::TupleTypeStorage>(
      TypeID::get<detail::TupleTypeStorage>());
}

Context::~Context() = default;

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
