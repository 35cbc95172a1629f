#include "NodeAllocation.h"

namespace vorn {
namespace tesk {
namespace ast {

CompoundStmt *CompoundStmt::create(Context &context, SMRange loc, ArrayRef<Stmt *> children) {
  uint32_t numChildren = detail::checkedCount<CompoundStmt>(children.size());
  void *memory =
      detail::allocateNode<CompoundStmt>(context, uint64_t(numChildren) * sizeof(Stmt *));
  auto *node = new (memory) CompoundStmt(TypeID::get<CompoundStmt>(), loc, numChildren);
  detail::copyElements(children, detail::trailingArray<Stmt *>(node));
  return node;
}

LetStmt *LetStmt::create(Context &context, SMRange loc, VariableDecl *varDecl) {
  return new (detail::allocateNode<LetStmt>(context)) LetStmt(TypeID::get<LetStmt>(), loc, varDecl);
}

EraseStmt *EraseStmt::create(Context &context, SMRange loc, Expr *rootOp) {
  return new (detail::allocateNode<EraseStmt>(context))
      EraseStmt(TypeID::get<EraseStmt>(), loc, rootOp);
}

ReplaceStmt *ReplaceStmt::create(Context &context, SMRange loc, Expr *rootOp,
                                 ArrayRef<Expr *> replValues) {
  uint32_t numReplValues = detail::checkedCount<ReplaceStmt>(replValues.size());
  void *memory =
      detail::allocateNode<ReplaceStmt>(context, uint64_t(numReplValues) * sizeof(Expr *));
  auto *node = new (memory) ReplaceStmt(TypeID::get<ReplaceStmt>(), loc, rootOp, numReplValues);
  detail::copyElements(replValues, detail::trailingArray<Expr *>(node));
  return node;
}

RewriteStmt *RewriteStmt::create(Context &context, SMRange loc, Expr *rootOp, CompoundStmt *body) {
  return new (detail::allocateNode<RewriteStmt>(context))
      RewriteStmt(TypeID::get<RewriteStmt>(), loc, rootOp, body);
}

ReturnStmt *ReturnStmt::create(Context &context, SMRange loc, Expr *resultExpr) {
  return new (detail::allocateNode<ReturnStmt>(context))
      ReturnStmt(TypeID::get<ReturnStmt>(), loc, resultExpr);
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
