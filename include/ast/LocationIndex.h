// What is at a source position: the chain of nodes from a root down to the innermost node whose
// range holds the position, as an editor asks on every cursor move.
//
// The rule, the same for the one-off query and for the index:
//  - A node's range is its own getLoc(). The range of a declaration's name (or of an operation's
//    name) does not count on its own: where a name lies outside its node's range, a position in
//    the name finds whatever holds it otherwise.
//  - A range holds the positions from its start up to but not including its end. An empty range,
//    one whose end lies before its start, and a range without a start hold none.
//  - Each node counts once, at its first place in walking order (Node::walk), with the depth of
//    that place; a node shared by several parents is found only under the parent it is first
//    reached from.
//  - The innermost node is the deepest node holding the position; among equally deep ones, the
//    first in walking order.
//  - The path is the chain of first places from the root down to that node, root first; the
//    ancestors are on it whether or not their own ranges hold the position. When no node holds
//    the position the path is empty.
#ifndef TESK_AST_LOCATIONINDEX_H
#define TESK_AST_LOCATIONINDEX_H

#include <cstddef>
#include <cstdint>

#include "support/ArrayRef.h"
#include "support/Compiler.h"
#include "support/SMLoc.h"
#include "support/SmallVector.h"

namespace vorn {
class SourceManager;
class raw_ostream;

namespace tesk {
namespace ast {
class Node;

/// Nodes from a root down to the node found; trees nest a few levels deep, which stay inline.
using NodePath = SmallVector<const Node *, 8>;

/// The path from `root` to the innermost node holding `loc`, by the rule above. Walks the whole
/// tree once, and again up to the node found, so it suits a single question; LocationIndex
/// answers many. Iterative: any depth fits. A null root or a null `loc` gives an empty path.
/// Besides the result it uses only what a walk of the tree uses.
VORN_EXPORT NodePath findNodesAt(const Node *root, SMLoc loc);

/// The answers of findNodesAt for every position of one tree, prepared by a single walk. A query
/// is a binary search over the tree's range boundaries and a climb up the path found: logarithmic
/// in the size of the tree, linear in the length of the path.
///
/// The index keeps pointers to the nodes: it is valid as long as they are (their context lives),
/// and since nodes never change after they are made, it never goes stale.
class VORN_EXPORT LocationIndex {
 public:
  /// An index of no tree: every query gives an empty path.
  LocationIndex() = default;
  /// Indexes everything reachable from `root` (nothing when it is null). Iterative: any depth.
  explicit LocationIndex(const Node *root);

  /// Exactly what findNodesAt(root, loc) returns.
  NodePath findNodesAt(SMLoc loc) const;
  /// The same path into `path`, which is cleared first: a caller that asks often keeps one
  /// vector and allocates only when a path is longer than any before.
  void findNodesAt(SMLoc loc, SmallVectorImpl<const Node *> &path) const;
  /// The last node of that path, or null when it is empty.
  const Node *findInnermost(SMLoc loc) const;

  /// How many distinct nodes the tree has.
  size_t getNumNodes() const { return nodes.size(); }

 private:
  static constexpr uint32_t kNoNode = UINT32_MAX;

  /// Every node in walking order, at its first place, and the index of its parent there
  /// (kNoNode for the root).
  SmallVector<const Node *, 0> nodes;
  SmallVector<uint32_t, 0> parents;
  /// The positions split into segments with one answer each: segment i starts at bounds[i] and
  /// ends where segment i + 1 starts; its innermost node is winners[i] (kNoNode for none). Before
  /// the first bound and from the last one on there is no node.
  SmallVector<uintptr_t, 0> bounds;
  SmallVector<uint32_t, 0> winners;
};

/// Writes `path` one node per line: the kind, the declared name when the node is a declaration
/// with one, and the range as LINE:COLUMN-LINE:COLUMN, the second position being the one just
/// past the range (so a one-byte range at 3:7 reads 3:7-3:8). A node without a range reads
/// "(no location)" instead, and one whose range lies outside every buffer of `sources` "(outside
/// the sources)". Bytes of a name that are not printable ASCII, and backslashes, are written as
/// \xHH, so a name cannot break the line or reach a terminal as a control sequence.
VORN_EXPORT void printNodePath(raw_ostream &os, ArrayRef<const Node *> path,
                               const SourceManager &sources);

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_LOCATIONINDEX_H
