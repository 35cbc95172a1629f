// Deep copies of trees, made through the public creates into any context.
#ifndef TESK_AST_TREECLONE_H
#define TESK_AST_TREECLONE_H

#include "support/Compiler.h"
#include "support/FunctionRef.h"

namespace qorv {
class Operation;
}  // namespace qorv

namespace vorn {
namespace tesk {
namespace ast {
class Context;
class Node;

/// How cloneTree copies a tree.
struct CloneOptions {
  /// False: every range of the copy (of nodes, names and constraint uses) is empty.
  bool keepLocations = true;
  /// The operation definition the copy refers to in place of each one the source refers to, in
  /// operation expressions and operation types; unset keeps the same pointer.
  function_ref<qorv::Operation *(const qorv::Operation *)> mapOperation;
};

/// A copy of everything reachable from `root`, made in `dest` (another context or the same one):
/// each source node is copied once, so the copy shares exactly where the source does; types are
/// obtained again in `dest`; names, texts and documentation comments are copied into its arena.
/// The copy lives as long as `dest`, independently of the source's context. Null for a null root.
/// Iterative: any depth fits the caller's stack.
VORN_EXPORT Node *cloneTree(Context &dest, const Node *root, const CloneOptions &options = {});

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_TREECLONE_H
