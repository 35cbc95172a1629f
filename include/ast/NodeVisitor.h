// Dispatch by kind without a chain of dyn_casts: a visitor with one method per kind of the kinds
// table, each falling back to its category.
//
//   class ExprCounter : public NodeVisitor<ExprCounter> {
//    public:
//     using NodeVisitor::visitExpr;  // fails to compile if the name is not a visit method
//     void visitExpr(const Expr *) { ++count; }
//     unsigned count = 0;
//   };
//
// visit(node, args...) calls the Derived class's visitCompoundStmt(const CompoundStmt *,
// args...), visitOpNameDecl(...), ..., one per kind. A kind Derived does not handle goes to its
// category: statements to visitStmt, expressions to visitExpr and then visitStmt, constraint
// declarations to visitConstraintDecl and then visitDecl, other declarations to visitDecl, and
// the module and every category to visitNode, which returns RetT(). The calls are resolved at
// compile time (no virtual functions).
//
// Catching a misspelt method. A visit method of Derived is found by name, so one whose name
// matches no kind would silently never be called. Precede each with a using-declaration of the
// same name, as above: a using-declaration must name a member of the base, so a misspelt name
// fails to compile there, and Derived's own method then replaces the base's. A method with the
// right name but the wrong parameters fails to compile at the call in visit.
#ifndef TESK_AST_NODEVISITOR_H
#define TESK_AST_NODEVISITOR_H

#include <cassert>
#include <utility>

#include "ast/NodeKind.h"
#include "ast/Nodes.h"

namespace vorn {
namespace tesk {
namespace ast {

template <typename Derived, typename RetT = void, typename... Args>
/// Dispatches on a node's kind to `Derived::visit<Kind>`; a kind `Derived` does not handle
/// goes to its base's method, up to visitNode, which returns `RetT()`. `Args` are passed on.
class NodeVisitor {
 public:
  /// `node` must not be null and must be of a kind of the table.
  RetT visit(const Node *node, Args... args) {
    assert(node && "visiting a null node");
    switch (kinds->lookupKnown(node->getTypeID())) {
#define NODE(Class, Base)       \
  case detail::NodeKind::Class: \
    return derived().visit##Class(static_cast<const Class *>(node), std::forward<Args>(args)...);
#include "ast/NodeKinds.def"
      case detail::NodeKind::Unknown:
        break;
    }
    assert(false && "visiting a node of a kind outside the table");
    return derived().visitNode(node, std::forward<Args>(args)...);
  }

  // Each kind's default goes to its base in the table: Stmt, Expr, ConstraintDecl, Decl or Node.
#define NODE(Class, Base)                                            \
  RetT visit##Class(const Class *node, Args... args) {               \
    return derived().visit##Base(node, std::forward<Args>(args)...); \
  }
#include "ast/NodeKinds.def"

  /// Where expressions without their own method go; passes them on to visitStmt.
  RetT visitExpr(const Expr *node, Args... args) {
    return derived().visitStmt(node, std::forward<Args>(args)...);
  }
  /// Where statements without their own method go; passes them on to visitNode.
  RetT visitStmt(const Stmt *node, Args... args) {
    return derived().visitNode(node, std::forward<Args>(args)...);
  }
  /// Where constraint declarations go; passes them on to visitDecl.
  RetT visitConstraintDecl(const ConstraintDecl *node, Args... args) {
    return derived().visitDecl(node, std::forward<Args>(args)...);
  }
  /// Where declarations without their own method go; passes them on to visitNode.
  RetT visitDecl(const Decl *node, Args... args) {
    return derived().visitNode(node, std::forward<Args>(args)...);
  }
  /// The last fallback: does nothing and returns `RetT()`.
  RetT visitNode(const Node *, Args...) { return RetT(); }

 protected:
  NodeVisitor() : kinds(&detail::NodeKindTable::get()) {}

 private:
  Derived &derived() { return static_cast<Derived &>(*this); }

  const detail::NodeKindTable *kinds;
};

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_NODEVISITOR_H
