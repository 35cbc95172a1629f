#include "ast/NodeKind.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace detail {

const NodeKindTable &NodeKindTable::get() {
  static const NodeKindTable table;
  return table;
}

}  // namespace detail
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
