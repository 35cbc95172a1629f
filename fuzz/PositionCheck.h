// Fuzzer check of the position query over the harness's trees: for every byte of the source the
// trees' ranges point into, `findNodesAt` and a `LocationIndex` give the path that a plain walk
// finds by the rule itself (first places in walking order, the deepest holder, the first of equally
// deep ones, its chain of first places from the root).
#ifndef TESK_AST_FUZZ_POSITIONCHECK_H
#define TESK_AST_FUZZ_POSITIONCHECK_H

#include <cstdio>
#include <cstdlib>
#include <unordered_set>
#include <vector>

#include "ast/LocationIndex.h"
#include "ast/Nodes.h"
#include "ast/Traversal.h"

namespace position_check {

using namespace vorn;
using namespace vorn::tesk::ast;

[[noreturn]] inline void fail(const char *what, int line) {
  std::fprintf(stderr, "tesk-ast fuzzer: position check failed at line %d: %s\n", line, what);
  std::abort();
}
#define POSITION_CHECK(cond)                            \
  do {                                                  \
    if (!(cond)) position_check::fail(#cond, __LINE__); \
  } while (0)

// A node at its first place in walking order.
struct Place {
  const Node *node;
  size_t parent;  // index of the parent's place; the root's is its own
  size_t depth;
};

// The first places of everything reachable from `root`, in walking order: pre-order, children
// in their order, a node met again skipped.
inline std::vector<Place> firstPlaces(const Node *root) {
  std::vector<Place> places;
  std::unordered_set<const Node *> seen;
  struct Pending {
    const Node *node;
    size_t parent, depth;
  };
  std::vector<Pending> stack = {{root, 0, 0}};
  std::vector<const Node *> children;
  while (!stack.empty()) {
    Pending top = stack.back();
    stack.pop_back();
    if (!seen.insert(top.node).second) continue;
    size_t self = places.size();
    places.push_back({top.node, top.node == root ? self : top.parent, top.depth});
    children.clear();
    forEachChild(top.node, [&](const Node *child) { children.push_back(child); });
    for (size_t i = children.size(); i-- != 0;) stack.push_back({children[i], self, top.depth + 1});
  }
  return places;
}

inline bool holds(const Node *node, const char *at) {
  SMRange range = node->getLoc();
  return range.Start.isValid() && range.End.isValid() && range.Start.getPointer() <= at &&
         at < range.End.getPointer();
}

inline std::vector<const Node *> expectedPath(const std::vector<Place> &places, const char *at) {
  size_t best = places.size();
  for (size_t i = 0; i != places.size(); ++i)
    if (holds(places[i].node, at) &&
        (best == places.size() || places[i].depth > places[best].depth))
      best = i;
  std::vector<const Node *> path;
  if (best == places.size()) return path;
  for (size_t i = best;; i = places[i].parent) {
    path.insert(path.begin(), places[i].node);
    if (places[i].parent == i) break;
  }
  return path;
}

// Every offset of `source` and one past its end, and a position outside it.
inline void checkPositions(const Node *root, const char *source, size_t size) {
  std::vector<Place> places = firstPlaces(root);
  std::vector<const Node *> walked;
  root->walk([&](const Node *node) { walked.push_back(node); });
  POSITION_CHECK(walked.size() == places.size());
  for (size_t i = 0; i != walked.size(); ++i) POSITION_CHECK(walked[i] == places[i].node);

  LocationIndex index(root);
  NodePath reused;
  for (size_t offset = 0; offset <= size; ++offset) {
    std::vector<const Node *> expected = expectedPath(places, source + offset);
    SMLoc loc = SMLoc::getFromPointer(source + offset);
    NodePath found = findNodesAt(root, loc);
    POSITION_CHECK(std::vector<const Node *>(found.begin(), found.end()) == expected);
    index.findNodesAt(loc, reused);
    POSITION_CHECK(std::vector<const Node *>(reused.begin(), reused.end()) == expected);
    POSITION_CHECK(index.findInnermost(loc) == (expected.empty() ? nullptr : expected.back()));
  }
  POSITION_CHECK(findNodesAt(root, SMLoc()).empty());
}

}  // namespace position_check

#endif  // TESK_AST_FUZZ_POSITIONCHECK_H
