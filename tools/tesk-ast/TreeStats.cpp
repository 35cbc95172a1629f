/*
 * Summarises a tree in two walks: one tallies nodes by kind, the other collects the types that
 * nodes carry and then expands them into their element types. The arena figures come from the
 * context, not from either walk.
 */
#include "TreeStats.h"

#include <set>
#include <vector>

#include "ast/Context.h"
#include "ast/NodeKind.h"
#include "ast/Nodes.h"
#include "ast/Types.h"
#include "support/raw_ostream.h"

using namespace vorn;
using namespace vorn::tesk::ast;

namespace tesk_ast_tool {
namespace {

// The distinct types the tree holds, their components included.
size_t countTypes(const Node *root) {
  // Two types count as one exactly when their opaque pointers are equal.
  std::set<const void *> seen;
  std::vector<Type> pending;
  auto add = [&](Type type) {
    // Null types are skipped, and a type is queued only on first sight, so shared components are
    // expanded once and the loop below ends.
    if (type && seen.insert(type.getAsOpaquePointer()).second) pending.push_back(type);
  };
  root->walk([&](const Node *node) {
    if (auto *expr = dyn_cast<Expr>(node)) add(expr->getType());
    if (auto *var = dyn_cast<VariableDecl>(node)) add(var->getType());
    if (auto *constraint = dyn_cast<UserConstraintDecl>(node)) add(constraint->getResultType());
    if (auto *rewrite = dyn_cast<UserRewriteDecl>(node)) add(rewrite->getResultType());
  });
  while (!pending.empty()) {
    Type type = pending.back();
    pending.pop_back();
    // For a tuple of a range of T and T itself, the tuple, the range and T are counted: three,
    // since the second T is already in `seen`.
    if (RangeType::classof(type)) add(RangeType(type.getImpl()).getElementType());
    if (TupleType::classof(type))
      for (Type element : TupleType(type.getImpl()).getElementTypes()) add(element);
  }
  return seen.size();
}

}  // namespace

void printStats(raw_ostream &os, Context &context, const Node *root) {
  // Indexed by kind, with a slot for Unknown too, so the kinds must not be numbered beyond it.
  unsigned counts[size_t(NodeKind::Unknown) + 1] = {};
  size_t total = 0;
  root->walk([&](const Node *node) {
    ++counts[unsigned(getNodeKind(node))];
    ++total;
  });
  os << "nodes: " << (unsigned long)total << "\n";
  for (unsigned kind = 0; kind != unsigned(NodeKind::Unknown); ++kind)
    if (counts[kind]) os << "  " << getKindName(NodeKind(kind)) << ": " << counts[kind] << "\n";
  os << "types: " << (unsigned long)countTypes(root) << "\n";
  os << "arena bytes: " << (unsigned long)context.getArena().getBytesRequested() << " requested, "
     << (unsigned long)context.getArena().getTotalMemory() << " in slabs\n";
}

}  // namespace tesk_ast_tool
