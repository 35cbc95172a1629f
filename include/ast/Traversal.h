// Walks the client steers: skip a subtree, stop early, act after a node's children; and a node's
// direct children one by one.
#ifndef TESK_AST_TRAVERSAL_H
#define TESK_AST_TRAVERSAL_H

#include "support/Compiler.h"
#include "support/FunctionRef.h"

namespace vorn {
namespace tesk {
namespace ast {
class Node;

/// What a traversal does after a callback.
enum class WalkAction {
  Advance,       // go on: into the node's children after `pre`, to the next node after `post`
  SkipChildren,  // from `pre`: do not enter the node's children from here; its `post` still runs.
                 /// From `post`, the same as Advance.
  Stop,          // no further callback runs
};

enum class WalkStatus { Completed, Stopped };

/// Visits everything reachable from `root` in the order of Node::walk, each node once: `pre`
/// before the node's children, `post` (when given) after all of them, entered or skipped. A node
/// reached again through sharing gets neither callback again; children skipped at one node are
/// still visited when reached later through another path. Null children are skipped. Returns
/// Stopped when a callback returned Stop, else Completed; a null root calls nothing. The
/// traversal keeps its own stack, so its depth is bounded by memory, not by the thread's stack.
/// Callbacks may create nodes in the same context while it runs.
VORN_EXPORT WalkStatus traverse(const Node *root, function_ref<WalkAction(const Node *)> pre,
                                function_ref<WalkAction(const Node *)> post = {});

/// Calls fn for each direct child of `node` in walking order (the declaration a reference names,
/// the constraint declarations of a variable, ...), nulls skipped, shared children every time they
/// appear. `node` must not be null.
VORN_EXPORT void forEachChild(const Node *node, function_ref<void(const Node *)> fn);

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_TRAVERSAL_H
