// What both sides of the two-library test build and ask: one node of every kind (the tests'
// shared fixture), one type of every kind, and the answers of this module's own kind tests.
// Everything here has internal linkage, so the plugin and the test executable each run their own
// compiled copy.
#ifndef TESK_AST_TEST_TWOLIB_EVERYKIND_H
#define TESK_AST_TEST_TWOLIB_EVERYKIND_H

#include <cstddef>
#include <vector>

#include "../EveryKind.h"
#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/Types.h"
#include "support/Casting.h"
#include "support/TypeID.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace twolib {
namespace {

constexpr size_t kNumKinds = 0
#define NODE(Class, Base) +1
#include "ast/NodeKinds.def"
    ;

constexpr unsigned kStmt = 1, kExpr = 2, kDecl = 4, kConstraintDecl = 8;

// The position in the kinds table of the one kind whose test `node` passes, or -1; a dyn_cast to
// any other kind must give null.
inline int classify(const Node *node) {
  int index = 0;
  int found = -1;
#define NODE(Class, Base)                                              \
  if (isa<Class>(node)) {                                              \
    found = found == -1 && dyn_cast<Class>(node) == node ? index : -2; \
  } else if (dyn_cast<Class>(node) != nullptr) {                       \
    found = -2;                                                        \
  }                                                                    \
  ++index;
#include "ast/NodeKinds.def"
  return found < 0 ? -1 : found;
}

inline unsigned categories(const Node *node) {
  return (isa<Stmt>(node) ? kStmt : 0u) | (isa<Expr>(node) ? kExpr : 0u) |
         (isa<Decl>(node) ? kDecl : 0u) | (isa<ConstraintDecl>(node) ? kConstraintDecl : 0u);
}

// The categories a kind has in the table.
inline std::vector<unsigned> tableCategories() {
  return {
#define NODE(Class, Base) 0u,
#define STMT(Class, Base) kStmt,
#define EXPR(Class, Base) kStmt | kExpr,
#define DECL(Class, Base) kDecl,
#define CONSTRAINT_DECL(Class, Base) kDecl | kConstraintDecl,
#include "ast/NodeKinds.def"
  };
}

inline std::vector<TypeID> kindIdentities() {
  return {
#define NODE(Class, Base) TypeID::get<Class>(),
#include "ast/NodeKinds.def"
  };
}

// The storage kinds, in the order of kTypeKindNames.
constexpr size_t kNumTypeKinds = 8;
inline std::vector<TypeID> storageIdentities() {
  return {TypeID::get<detail::AttributeTypeStorage>(), TypeID::get<detail::ConstraintTypeStorage>(),
          TypeID::get<detail::OperationTypeStorage>(), TypeID::get<detail::RangeTypeStorage>(),
          TypeID::get<detail::RewriteTypeStorage>(),   TypeID::get<detail::TupleTypeStorage>(),
          TypeID::get<detail::TypeTypeStorage>(),      TypeID::get<detail::ValueTypeStorage>()};
}
inline std::vector<const void *> storageIdentityAddresses() {
  return {&vorn::detail::TypeIDResolver<detail::AttributeTypeStorage>::id,
          &vorn::detail::TypeIDResolver<detail::ConstraintTypeStorage>::id,
          &vorn::detail::TypeIDResolver<detail::OperationTypeStorage>::id,
          &vorn::detail::TypeIDResolver<detail::RangeTypeStorage>::id,
          &vorn::detail::TypeIDResolver<detail::RewriteTypeStorage>::id,
          &vorn::detail::TypeIDResolver<detail::TupleTypeStorage>::id,
          &vorn::detail::TypeIDResolver<detail::TypeTypeStorage>::id,
          &vorn::detail::TypeIDResolver<detail::ValueTypeStorage>::id};
}

// The storage kind a type passes, or -1 when it passes none or more than one; bit 8 set when it
// is the range of types, bit 9 when it is the range of values.
inline int classifyType(Type type) {
  bool kinds[kNumTypeKinds] = {isa<AttributeType>(type), isa<ConstraintType>(type),
                               isa<OperationType>(type), isa<RangeType>(type),
                               isa<RewriteType>(type),   isa<TupleType>(type),
                               isa<TypeType>(type),      isa<ValueType>(type)};
  int found = -1;
  for (size_t i = 0; i != kNumTypeKinds; ++i)
    if (kinds[i]) found = found == -1 ? int(i) : -2;
  if (found < 0) return -1;
  return found | (isa<TypeRangeType>(type) ? 1 << 8 : 0) | (isa<ValueRangeType>(type) ? 1 << 9 : 0);
}

// One type per storage kind in order, then the two named ranges.
inline std::vector<Type> makeOneOfEachType(Context &context) {
  return {AttributeType::get(context),
          ConstraintType::get(context),
          OperationType::get(context, StringRef("test.op")),
          RangeType::get(context, AttributeType::get(context)),
          RewriteType::get(context),
          TupleType::get(context, {ValueType::get(context)}, {"v"}),
          TypeType::get(context),
          ValueType::get(context),
          TypeRangeType::get(context),
          ValueRangeType::get(context)};
}
inline std::vector<int> expectedTypeKinds() {
  return {0, 1, 2, 3, 4, 5, 6, 7, 3 | 1 << 8, 3 | 1 << 9};
}

// One node of every kind, in the order of the kinds table.
using testing::makeOneOfEachKind;

}  // namespace
}  // namespace twolib
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_TEST_TWOLIB_EVERYKIND_H
