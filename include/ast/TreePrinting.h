// The indented dump with choices Node::print does not offer: a label of the caller's in place of
// each node's address, a node met again as one line, and a bound on the text's size. With the
// default options the text is exactly that of Node::print.
#ifndef TESK_AST_TREEPRINTING_H
#define TESK_AST_TREEPRINTING_H

#include <cstdint>

#include "support/Compiler.h"
#include "support/FunctionRef.h"

namespace vorn {
class raw_ostream;

namespace tesk {
namespace ast {
class Node;

/// How printTree writes the dump.
struct TreePrintOptions {
  /// Writes what stands after each node's kind in place of its address, such as "#62" for a
  /// node's index in a table of the caller's. Unset, the address is written.
  function_ref<void(raw_ostream &os, const Node *node)> writeLabel;
  /// A node met again anywhere in this dump, after the line that showed it first, is one line
  /// of its kind and label followed by " (shown above)": neither its fields nor its children
  /// are repeated, so the text grows with the number of distinct nodes, not of paths to them.
  bool collapseRepeats = false;
  /// At most this many bytes reach the stream, and the printing stops soon after; 0 is no bound.
  uint64_t maxBytes = 0;
};

enum class TreePrintStatus {
  Complete,
  /// The dump is longer than maxBytes: the stream holds its first maxBytes bytes.
  StoppedAtMaxBytes,
};

/// Writes the dump of the tree reachable from `root` (may be null: one marker line). Like
/// Node::print it keeps its own stack, so any depth fits the caller's stack.
VORN_EXPORT TreePrintStatus printTree(raw_ostream &os, const Node *root,
                                      const TreePrintOptions &options = {});

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_TREEPRINTING_H
