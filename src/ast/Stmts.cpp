/*
 * Builds statement nodes inside a Context through one shared path: a create checks its single
 * child pointers, then gives detail::createNode a lambda that constructs the node in the memory it
 * is handed. Child lists travel beside the lambda as a separate argument. The ownership asserts
 * vanish under NDEBUG, so callers must keep a tree within one context themselves.
 */
#include "NodeAllocation.h"

namespace vorn {
namespace tesk {
namespace ast {

CompoundStmt *CompoundStmt::createOutOfLine(Context &context, SMRange loc,
                                            ArrayRef<Stmt *> children) {
  return detail::createNode<CompoundStmt>(
      context,
      [=](TypeID identity, void *memory) {
        // The constructor learns only how many children there are, 3 for a list of three, and
        // never sees the array, which a caller such as the tree copier reuses for its next node.
        return new (memory) CompoundStmt(identity, loc, uint32_t(children.size()));
      },
      children);
}

LetStmt *LetStmt::create(Context &context, SMRange loc, VariableDecl *varDecl) {
  assert(detail::ownsAll(context, varDecl) && "a child node from another context");
  return detail::createNode<LetStmt>(context, [=](TypeID identity, void *memory) {
    return new (memory) LetStmt(identity, loc, varDecl);
  });
}

EraseStmt *EraseStmt::create(Context &context, SMRange loc, Expr *rootOp) {
  assert(detail::ownsAll(context, rootOp) && "a child node from another context");
  return detail::createNode<EraseStmt>(context, [=](TypeID identity, void *memory) {
    return new (memory) EraseStmt(identity, loc, rootOp);
  });
}

ReplaceStmt *ReplaceStmt::create(Context &context, SMRange loc, Expr *rootOp,
                                 ArrayRef<Expr *> replValues) {
  // Covers rootOp alone; replValues goes to createNode unchecked here.
  assert(detail::ownsAll(context, rootOp) && "a child node from another context");
  return detail::createNode<ReplaceStmt>(
      context,
      [=](TypeID identity, void *memory) {
        return new (memory) ReplaceStmt(identity, loc, rootOp, uint32_t(replValues.size()));
      },
      replValues);
}

RewriteStmt *RewriteStmt::create(Context &context, SMRange loc, Expr *rootOp, CompoundStmt *body) {
  // Both children go into one check, so a body from another context fails it even when rootOp
  // belongs.
  assert(detail::ownsAll(context, rootOp, body) && "a child node from another context");
  return detail::createNode<RewriteStmt>(context, [=](TypeID identity, void *memory) {
    return new (memory) RewriteStmt(identity, loc, rootOp, body);
  });
}

ReturnStmt *ReturnStmt::create(Context &context, SMRange loc, Expr *resultExpr) {
  assert(detail::ownsAll(context, resultExpr) && "a child node from another context");
  return detail::createNode<ReturnStmt>(context, [=](TypeID identity, void *memory) {
    return new (memory) ReturnStmt(identity, loc, resultExpr);
  });
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
