// The table the core's passes over whole trees (the structural hash, the clone, the picture)
// number their nodes in: every node kind is at least a cell long, so no two nodes start in one
// cell.
#ifndef TESK_AST_NODENUMBERS_H
#define TESK_AST_NODENUMBERS_H

#include "ast/Nodes.h"
#include "support/AddressNumbers.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace detail {

using NodeNumbers = vorn::detail::AddressNumbers<>;

#define NODE(Class, Base)                                 \
  static_assert(sizeof(Class) >= NodeNumbers::kCellBytes, \
                #Class " is too small to have a number of its own in a NodeNumbers table");
#include "ast/NodeKinds.def"

}  // namespace detail
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_NODENUMBERS_H
