// A picture of a tree: its nodes and child edges in Graphviz's DOT language, for `dot -Tsvg` and
// the other Graphviz layouts.
#ifndef TESK_AST_TREEDOT_H
#define TESK_AST_TREEDOT_H

#include <cstddef>
#include <limits>

#include "support/Compiler.h"
#include "support/StringRef.h"

namespace vorn {
class raw_ostream;
class SourceManager;

namespace tesk {
namespace ast {
class Node;

/// What writeTreeDOT shows and how much of it.
struct DOTWriteOptions {
  /// Where the tree's locations point: each label then shows its ranges as
  /// buffer:line:column-line:column. Without it, or for a location in no buffer of it, none is
  /// shown.
  const SourceManager *sources = nullptr;
  /// The number of vertices for nodes. The nodes past it, in walking order, are left out and
  /// counted by one vertex of their own, which the shown nodes with left-out children point to.
  size_t maxNodes = std::numeric_limits<size_t>::max();
  /// The digraph's name.
  StringRef graphName = "tree";
  /// Each text in a label is cut to its first line and to about this many bytes (never inside a
  /// UTF-8 sequence); a cut text ends in "...".
  size_t maxTextBytes = 40;
};

/// Writes the tree reachable from `root` (not null) as one digraph: a vertex per node, labelled
/// with its kind and its key fields (name, type, texts, benefit, the flags that are set), and an
/// edge per child labelled with its field ("body", "operands[1]"), the children of a node in
/// order. A node shared by several parents is one vertex with an edge from each. Every text is
/// escaped, so it is shown as it is and never read as DOT, markup or an escape. Iterative: any
/// depth fits the caller's stack.
VORN_EXPORT void writeTreeDOT(raw_ostream &os, const Node *root,
                              const DOTWriteOptions &options = {});

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_TREEDOT_H
