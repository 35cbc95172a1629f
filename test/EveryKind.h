// One node of every kind, the one such fixture of the tests: the kind tests, the visitor tests,
// the passes over every kind and both sides of the two-library test take their nodes from here.
// A test that needs a particular shape (the smallest node of each kind, a golden dump, shared
// subtrees) builds its own. Everything here has internal linkage, so the two-library test's
// plugin and executable each run their own compiled copy.
#ifndef TESK_AST_TEST_EVERYKIND_H
#define TESK_AST_TEST_EVERYKIND_H

#include <optional>
#include <vector>

#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/Types.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace testing {
namespace {

// One node of every kind, in the order of the kinds table. The nodes that hold children hold
// others of the list (the reference its variable, the module the pattern).
inline std::vector<const Node *> makeOneOfEachKind(Context &context) {
  auto name = [&](StringRef text) -> const Name & { return Name::create(context, text, {}); };
  Type value = ValueType::get(context);
  Expr *attr = AttributeExpr::create(context, {}, "1");
  OpNameDecl *opName = OpNameDecl::create(context, name("test.op"));
  VariableDecl *var = VariableDecl::create(context, name("v"), value, nullptr, {});
  CompoundStmt *body = CompoundStmt::create(context, {}, {});
  NamedAttributeDecl *namedAttr = NamedAttributeDecl::create(context, name("a"), attr);
  PatternDecl *pattern = PatternDecl::create(context, {}, &name("P"), std::nullopt, false, body);
  Expr *ref = DeclRefExpr::create(context, {}, var, value);
  return {
      body,
      EraseStmt::create(context, {}, ref),
      LetStmt::create(context, {}, var),
      ReplaceStmt::create(context, {}, ref, {ref}),
      ReturnStmt::create(context, {}, ref),
      RewriteStmt::create(context, {}, ref, body),
      attr,
      CallExpr::create(context, {}, ref, {ref}, value),
      ref,
      MemberAccessExpr::create(context, {}, ref, "0", value),
      OperationExpr::create(context, {}, nullptr, opName, {ref}, {}, {namedAttr}),
      RangeExpr::create(context, {}, {ref}, ValueRangeType::get(context)),
      TupleExpr::create(context, {}, {ref}, {"x"}),
      TypeExpr::create(context, {}, "i32"),
      AttrConstraintDecl::create(context, {}),
      OpConstraintDecl::create(context, {}, opName),
      TypeConstraintDecl::create(context, {}),
      TypeRangeConstraintDecl::create(context, {}),
      UserConstraintDecl::createImpl(context, name("C"), {var}, {}, {}, std::nullopt, nullptr,
                                     value),
      ValueConstraintDecl::create(context, {}),
      ValueRangeConstraintDecl::create(context, {}),
      namedAttr,
      opName,
      pattern,
      UserRewriteDecl::createImpl(context, name("R"), {}, {}, std::nullopt, body, value),
      var,
      Module::create(context, SMLoc(), {pattern}),
  };
}

}  // namespace
}  // namespace testing
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_TEST_EVERYKIND_H
