// What a user would write instead of Node::walk: the children of each kind, in the order the
// library walks them, and the two plain traversals the walk is measured against.
#ifndef TESK_AST_BENCH_TRAVERSAL_H
#define TESK_AST_BENCH_TRAVERSAL_H

#include "ast/Nodes.h"
#include "support/FunctionRef.h"

namespace tesk_bench {

using namespace vorn;
using namespace vorn::tesk::ast;

namespace detail {

template <typename F>
void one(const Node *child, F &fn) {
  if (child) fn(child);
}
template <typename T, typename F>
void each(ArrayRef<T *> children, F &fn) {
  for (const Node *child : children)
    if (child) fn(child);
}
template <typename F>
void each(ArrayRef<ConstraintRef> refs, F &fn) {
  for (const ConstraintRef &ref : refs)
    if (ref.constraint) fn(ref.constraint);
}

template <typename F>
void childrenOf(const CompoundStmt *n, F &fn) {
  each(n->getChildren(), fn);
}
template <typename F>
void childrenOf(const EraseStmt *n, F &fn) {
  one(n->getRootOp(), fn);
}
template <typename F>
void childrenOf(const LetStmt *n, F &fn) {
  one(n->getVarDecl(), fn);
}
template <typename F>
void childrenOf(const ReplaceStmt *n, F &fn) {
  one(n->getRootOp(), fn);
  each(n->getReplValues(), fn);
}
template <typename F>
void childrenOf(const ReturnStmt *n, F &fn) {
  one(n->getResultExpr(), fn);
}
template <typename F>
void childrenOf(const RewriteStmt *n, F &fn) {
  one(n->getRootOp(), fn);
  one(n->getBody(), fn);
}
template <typename F>
void childrenOf(const AttributeExpr *, F &) {}
template <typename F>
void childrenOf(const CallExpr *n, F &fn) {
  one(n->getCallable(), fn);
  each(n->getArguments(), fn);
}
template <typename F>
void childrenOf(const DeclRefExpr *n, F &fn) {
  one(n->getDecl(), fn);
}
template <typename F>
void childrenOf(const MemberAccessExpr *n, F &fn) {
  one(n->getParentExpr(), fn);
}
template <typename F>
void childrenOf(const OperationExpr *n, F &fn) {
  one(n->getNameDecl(), fn);
  each(n->getOperands(), fn);
  each(n->getResultTypes(), fn);
  each(n->getAttributes(), fn);
}
template <typename F>
void childrenOf(const RangeExpr *n, F &fn) {
  each(n->getElements(), fn);
}
template <typename F>
void childrenOf(const TupleExpr *n, F &fn) {
  each(n->getElements(), fn);
}
template <typename F>
void childrenOf(const TypeExpr *, F &) {}
template <typename F>
void childrenOf(const AttrConstraintDecl *n, F &fn) {
  one(n->getTypeExpr(), fn);
}
template <typename F>
void childrenOf(const OpConstraintDecl *n, F &fn) {
  one(n->getNameDecl(), fn);
}
template <typename F>
void childrenOf(const TypeConstraintDecl *, F &) {}
template <typename F>
void childrenOf(const TypeRangeConstraintDecl *, F &) {}
template <typename F>
void childrenOf(const UserConstraintDecl *n, F &fn) {
  each(n->getInputs(), fn);
  each(n->getResults(), fn);
  one(n->getBody(), fn);
}
template <typename F>
void childrenOf(const ValueConstraintDecl *n, F &fn) {
  one(n->getTypeExpr(), fn);
}
template <typename F>
void childrenOf(const ValueRangeConstraintDecl *n, F &fn) {
  one(n->getTypeExpr(), fn);
}
template <typename F>
void childrenOf(const NamedAttributeDecl *n, F &fn) {
  one(n->getValue(), fn);
}
template <typename F>
void childrenOf(const OpNameDecl *, F &) {}
template <typename F>
void childrenOf(const PatternDecl *n, F &fn) {
  one(n->getBody(), fn);
}
template <typename F>
void childrenOf(const UserRewriteDecl *n, F &fn) {
  each(n->getInputs(), fn);
  each(n->getResults(), fn);
  one(n->getBody(), fn);
}
template <typename F>
void childrenOf(const VariableDecl *n, F &fn) {
  one(n->getInitExpr(), fn);
  each(n->getConstraints(), fn);
}
template <typename F>
void childrenOf(const Module *n, F &fn) {
  each(n->getChildren(), fn);
}

}  // namespace detail

// Calls fn on each non-null child of `node`, in walk order. The kind is found the way a user's
// code finds it: a chain of kind tests generated from the kinds table.
template <typename F>
void forEachChild(const Node *node, F &&fn) {
#define NODE(Class, Base) \
  if (const auto *n = dyn_cast<Class>(node)) return detail::childrenOf(n, fn);
#include "ast/NodeKinds.def"
}

// Pre-order on the call stack with no visited set: a shared node is visited once per path.
inline void recursivePreorder(const Node *node, function_ref<void(const Node *)> fn) {
  fn(node);
  forEachChild(node, [&](const Node *child) { recursivePreorder(child, fn); });
}

// Pre-order on the call stack that skips nodes already in `visited` (any set with insert
// returning a pair whose second says the element is new).
template <typename Set>
void visitedPreorder(const Node *node, Set &visited, function_ref<void(const Node *)> fn) {
  if (!visited.insert(node).second) return;
  fn(node);
  forEachChild(node, [&](const Node *child) { visitedPreorder(child, visited, fn); });
}

}  // namespace tesk_bench

#endif  // TESK_AST_BENCH_TRAVERSAL_H
