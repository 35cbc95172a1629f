// Comparing trees by what they hold rather than where they are: the same kinds, fields and
// sharing at corresponding positions, whichever context each tree lives in.
#ifndef TESK_AST_TREECOMPARE_H
#define TESK_AST_TREECOMPARE_H

#include <cstdint>
#include <string>

#include "support/Compiler.h"

namespace vorn {
namespace tesk {
namespace ast {
class Node;

/// What the comparison, the hash and the first-difference path take into account.
struct CompareOptions {
  /// Whether source ranges (of nodes, names, operation names and constraint uses) take part.
  bool compareLocations = false;
};

/// True when `a` and `b` have the same kind at every position and the same fields: texts byte for
/// byte (an absent optional text differs from an empty one), names by their text, benefits,
/// flags, types by structure, the same number of children in every list, and children pairwise.
/// Sharing takes part too: where one tree reaches a node from two positions, the other reaches
/// one node from the same two positions, and the other way round. Operation definitions compare
/// by address. Two nulls are equal. Iterative: any depth fits the caller's stack.
VORN_EXPORT bool isStructurallyEqual(const Node *a, const Node *b,
                                     const CompareOptions &options = {});

/// Empty when the trees are structurally equal; otherwise one line naming the first difference in
/// walking order: the path from the roots, each step `Kind.field` or `Kind.field[index]`, and
/// what differs, e.g.
///   Module.children[2] PatternDecl.body CompoundStmt.children[0]: LetStmt vs EraseStmt
///   Module.children[0] VariableDecl.name: "lhs" vs "rhs"
VORN_EXPORT std::string describeFirstDifference(const Node *a, const Node *b,
                                                const CompareOptions &options = {});

/// A hash of everything isStructurallyEqual compares: equal trees hash equal. Sharing takes part
/// as the positions at which a node is met again and which earlier node each is (by the order in
/// which the walk first met them), so trees that share different nodes at the same positions
/// hash apart like any other unequal trees, but for collisions of the hash itself. Ranges
/// take part only when compared. Operation definitions take part by address, so values are
/// stable within one process only.
VORN_EXPORT uint64_t structuralHash(const Node *root, const CompareOptions &options = {});

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_TREECOMPARE_H
