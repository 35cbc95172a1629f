/*
 * Gives each node kind its printable class name and holds the single kind table that callers
 * share, built on first use.
 */
#include "ast/NodeKind.h"

namespace vorn {
namespace tesk {
namespace ast {

const char *getKindName(NodeKind kind) {
  static constexpr const char *kNames[] = {
#define NODE(Class, Base) #Class,
#include "ast/NodeKinds.def"
      "<unknown>"};
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == size_t(NodeKind::Unknown) + 1,
                "one name per kind and one for Unknown");
  unsigned index = unsigned(kind);
  // Clamping sends any value past the last kind to the final entry, "<unknown>".
  return kNames[index < unsigned(NodeKind::Unknown) ? index : unsigned(NodeKind::Unknown)];
}

namespace detail {

const NodeKindTable &NodeKindTable::get() {
  static const NodeKindTable table;
  return table;
}

}  // namespace detail
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
