#include "NodeAllocation.h"

namespace vorn {
namespace tesk {
namespace ast {

// Each create makes the node inline when the kind's identity is memoized, its arrays are short and
// the current slab has room; otherwise its cold out-of-line path makes the whole node.

CompoundStmt *CompoundStmt::create(Context &context, SMRange loc, ArrayRef<Stmt *> children) {
  struct OutOfLine {
    static VORN_COLD CompoundStmt *make(Context &context, SMRange loc, ArrayRef<Stmt *> children) {
      uint32_t numChildren = detail::checkedCount<CompoundStmt>(children.size());
      void *memory =
          detail::allocateNode<CompoundStmt>(context, uint64_t(numChildren) * sizeof(Stmt *));
      auto *node =
          new (memory) CompoundStmt(detail::resolveKindIdentity<CompoundStmt>(), loc, numChildren);
      detail::copyElements(children, detail::trailingArray<Stmt *>(node));
      return node;
    }
  };
  size_t numChildren = children.size();
  TypeID identity;
  void *memory;
  if (VORN_UNLIKELY(numChildren > detail::kInlineElements<Stmt *>) ||
      VORN_UNLIKELY(!(memory = detail::allocateNodeFast<CompoundStmt>(
                          context, identity, numChildren * sizeof(Stmt *)))))
    return OutOfLine::make(context, loc, children);
  auto *node = new (memory) CompoundStmt(identity, loc, uint32_t(numChildren));
  detail::copyShort(children, detail::trailingArray<Stmt *>(node));
  return node;
}

LetStmt *LetStmt::create(Context &context, SMRange loc, VariableDecl *varDecl) {
  struct OutOfLine {
    static VORN_COLD LetStmt *make(Context &context, SMRange loc, VariableDecl *varDecl) {
      return new (detail::allocateNode<LetStmt>(context))
          LetStmt(detail::resolveKindIdentity<LetStmt>(), loc, varDecl);
    }
  };
  TypeID identity;
  void *memory = detail::allocateNodeFast<LetStmt>(context, identity);
  if (VORN_UNLIKELY(!memory)) return OutOfLine::make(context, loc, varDecl);
  return new (memory) LetStmt(identity, loc, varDecl);
}

EraseStmt *EraseStmt::create(Context &context, SMRange loc, Expr *rootOp) {
  struct OutOfLine {
    static VORN_COLD EraseStmt *make(Context &context, SMRange loc, Expr *rootOp) {
      return new (detail::allocateNode<EraseStmt>(context))
          EraseStmt(detail::resolveKindIdentity<EraseStmt>(), loc, rootOp);
    }
  };
  TypeID identity;
  void *memory = detail::allocateNodeFast<EraseStmt>(context, identity);
  if (VORN_UNLIKELY(!memory)) return OutOfLine::make(context, loc, rootOp);
  return new (memory) EraseStmt(identity, loc, rootOp);
}

ReplaceStmt *ReplaceStmt::create(Context &context, SMRange loc, Expr *rootOp,
                                 ArrayRef<Expr *> replValues) {
  struct OutOfLine {
    static VORN_COLD ReplaceStmt *make(Context &context, SMRange loc, Expr *rootOp,
                                       ArrayRef<Expr *> replValues) {
      uint32_t numReplValues = detail::checkedCount<ReplaceStmt>(replValues.size());
      void *memory =
          detail::allocateNode<ReplaceStmt>(context, uint64_t(numReplValues) * sizeof(Expr *));
      auto *node = new (memory)
          ReplaceStmt(detail::resolveKindIdentity<ReplaceStmt>(), loc, rootOp, numReplValues);
      detail::copyElements(replValues, detail::trailingArray<Expr *>(node));
      return node;
    }
  };
  size_t numReplValues = replValues.size();
  TypeID identity;
  void *memory;
  if (VORN_UNLIKELY(numReplValues > detail::kInlineElements<Expr *>) ||
      VORN_UNLIKELY(!(memory = detail::allocateNodeFast<ReplaceStmt>(
                          context, identity, numReplValues * sizeof(Expr *)))))
    return OutOfLine::make(context, loc, rootOp, replValues);
  auto *node = new (memory) ReplaceStmt(identity, loc, rootOp, uint32_t(numReplValues));
  detail::copyShort(replValues, detail::trailingArray<Expr *>(node));
  return node;
}

RewriteStmt *RewriteStmt::create(Context &context, SMRange loc, Expr *rootOp, CompoundStmt *body) {
  struct OutOfLine {
    static VORN_COLD RewriteStmt *make(Context &context, SMRange loc, Expr *rootOp,
                                       CompoundStmt *body) {
      return new (detail::allocateNode<RewriteStmt>(context))
          RewriteStmt(detail::resolveKindIdentity<RewriteStmt>(), loc, rootOp, body);
    }
  };
  TypeID identity;
  void *memory = detail::allocateNodeFast<RewriteStmt>(context, identity);
  if (VORN_UNLIKELY(!memory)) return OutOfLine::make(context, loc, rootOp, body);
  return new (memory) RewriteStmt(identity, loc, rootOp, body);
}

ReturnStmt *ReturnStmt::create(Context &context, SMRange loc, Expr *resultExpr) {
  struct OutOfLine {
    static VORN_COLD ReturnStmt *make(Context &context, SMRange loc, Expr *resultExpr) {
      return new (detail::allocateNode<ReturnStmt>(context))
          ReturnStmt(detail::resolveKindIdentity<ReturnStmt>(), loc, resultExpr);
    }
  };
  TypeID identity;
  void *memory = detail::allocateNodeFast<ReturnStmt>(context, identity);
  if (VORN_UNLIKELY(!memory)) return OutOfLine::make(context, loc, resultExpr);
  return new (memory) ReturnStmt(identity, loc, resultExpr);
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
