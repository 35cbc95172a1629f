// Short builders of test trees over one context, shared by the walker and traversal tests.
#ifndef TESK_AST_TEST_TESTTREEBUILDER_H
#define TESK_AST_TEST_TESTTREEBUILDER_H

#include <optional>
#include <vector>

#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/Types.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace testing {

// Short builders over one context; every node is distinct unless a test shares it on purpose.
class Builder {
 public:
  // A reference rather than a value, so the builder owns nothing: the context must outlive both
  // the builder and the nodes made through it. As the struct has no constructor, callers bind it
  // with braces, as in Builder b{context}.
  Context &context;

  const Name &name(StringRef text) { return Name::create(context, text, SMRange()); }
  Type value() { return ValueType::get(context); }
  AttributeExpr *attr() { return AttributeExpr::create(context, {}, "0"); }
  TypeExpr *typeExpr() { return TypeExpr::create(context, {}, "i32"); }
  // The expression is given the plain value type whatever kind of declaration it refers to, so use
  // it where the tree's shape matters and the type does not.
  DeclRefExpr *ref(Decl *decl) { return DeclRefExpr::create(context, {}, decl, value()); }
  OpNameDecl *opName() { return OpNameDecl::create(context, name("test.op")); }
  // The lists may hold null entries; child iteration passes over them, so operands {o1, nullptr}
  // give one child.
  OperationExpr *op(const OpNameDecl *nameDecl, std::vector<Expr *> operands = {},
                    std::vector<Expr *> resultTypes = {},
                    std::vector<NamedAttributeDecl *> attributes = {}) {
    return OperationExpr::create(context, {}, nullptr, nameDecl, operands, resultTypes, attributes);
  }
  // Each variable is named "v", so tell variables apart by address, not by name. Without arguments
  // the node is a leaf, which tests of a single level of children rely on.
  VariableDecl *var(Expr *init = nullptr, std::vector<ConstraintRef> constraints = {}) {
    return VariableDecl::create(context, name("v"), value(), init, constraints);
  }
  CompoundStmt *block(std::vector<Stmt *> children) {
    return CompoundStmt::create(context, {}, children);
  }
  EraseStmt *erase(Expr *rootOp) { return EraseStmt::create(context, {}, rootOp); }
  LetStmt *let(VariableDecl *varDecl) { return LetStmt::create(context, {}, varDecl); }
  // Makes an unnamed pattern. The body may be null, which leaves the pattern without children.
  PatternDecl *pattern(const CompoundStmt *body) {
    return PatternDecl::create(context, {}, nullptr, std::nullopt, false, body);
  }
  // Children are reached in the order inputs, results, body, whatever order the nodes were created
  // in.
  UserConstraintDecl *userConstraint(std::vector<VariableDecl *> inputs,
                                     std::vector<VariableDecl *> results,
                                     const CompoundStmt *body) {
    return UserConstraintDecl::createImpl(context, name("C"), inputs, {}, results, std::nullopt,
                                          body, ConstraintType::get(context));
  }
  // Takes the same kind of lists as userConstraint, but the node carries the rewrite type.
  UserRewriteDecl *userRewrite(std::vector<VariableDecl *> inputs,
                               std::vector<VariableDecl *> results, const CompoundStmt *body) {
    return UserRewriteDecl::createImpl(context, name("R"), inputs, results, std::nullopt, body,
                                       RewriteType::get(context));
  }
};

}  // namespace testing
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_TEST_TESTTREEBUILDER_H
