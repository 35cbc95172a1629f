// The position query, one-off and indexed.
//
// The index lays the tree's ranges out as segments of positions that share one answer. The
// ranges are swept in order of their starts with a heap of the ranges begun so far, ordered by
// how strongly they claim a position (deeper first, then earlier in walking order). A range that
// has ended is dropped only when it comes to the top: ranges below the top do not decide
// anything, so the answer changes only where a range starts or where the top one ends. Ranges
// of a front end's tree nest and come in walking order by their starts, so the heap stays as
// small as the nesting is deep and the starts need no sorting.
#include "ast/LocationIndex.h"

#include <algorithm>
#include <cassert>
#include <functional>

#include "NodeChildren.h"
#include "ast/NodeKind.h"
#include "ast/Nodes.h"
#include "ast/Traversal.h"
#include "support/SmallPtrSet.h"
#include "support/SourceManager.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

uintptr_t positionOf(SMLoc loc) { return reinterpret_cast<uintptr_t>(loc.getPointer()); }

bool holds(SMRange range, uintptr_t position) {
  uintptr_t start = positionOf(range.Start);
  return start != 0 && start <= position && position < positionOf(range.End);
}

// A range that holds at least one position, with the place of its node.
struct Claim {
  uintptr_t start, end;
  uint32_t depth;
  uint32_t node;  // index in walking order
};

// True when `a` gives way to `b` at a position both hold.
bool weaker(const Claim &a, const Claim &b) {
  return a.depth != b.depth ? a.depth < b.depth : a.node > b.node;
}

}  // namespace

NodePath findNodesAt(const Node *root, SMLoc loc) {
  NodePath path;
  uintptr_t position = positionOf(loc);
  if (!root || position == 0) return path;

  // First walk: the innermost node. Pre-order meets equally deep nodes in walking order, so
  // only a strictly deeper one replaces the one found.
  const Node *found = nullptr;
  size_t depth = 0, foundDepth = 0;
  traverse(
      root,
      [&](const Node *node) {
        if (holds(node->getLoc(), position) && (!found || depth > foundDepth)) {
          found = node;
          foundDepth = depth;
        }
        ++depth;
        return WalkAction::Advance;
      },
      [&](const Node *) {
        --depth;
        return WalkAction::Advance;
      });
  if (!found) return path;

  // Second walk, up to that node: the nodes open around it are its path.
  traverse(
      root,
      [&](const Node *node) {
        path.push_back(node);
        return node == found ? WalkAction::Stop : WalkAction::Advance;
      },
      [&](const Node *) {
        path.pop_back();
        return WalkAction::Advance;
      });
  assert(!path.empty() && path.back() == found && "the second walk did not reach the node");
  return path;
}

namespace {

using detail::ChildList;

// The children of one node still to visit, with the node's index and depth.
struct OpenNode {
  ChildList rest;
  uint32_t index, depth;
};

bool isEmpty(const ChildList &list) { return !list.first && list.begin == list.end && !list.last; }

// Takes the next child out of a list that is not empty; null children come out as null.
const Node *takeNext(ChildList &list) {
  if (const Node *first = list.first) {
    list.first = nullptr;
    return first;
  }
  if (list.begin != list.end) {
    const Node *child = detail::loadChild(list.begin);
    list.begin += list.stride;
    return child;
  }
  const Node *last = list.last;
  list.last = nullptr;
  return last;
}

}  // namespace

// The walk is the library's walking order written out here rather than run through traverse,
// so that each node is recorded with its parent and depth as it is met. A node's frame goes as
// soon as its last child is taken, so a chain of single children needs one frame, not one per
// level.
LocationIndex::LocationIndex(const Node *root) {
  if (!root) return;

  const detail::NodeKindTable &kinds = detail::NodeKindTable::get();
  SmallPtrSet<const Node *, 16> visited;
  SmallVector<OpenNode, 16> open;
  SmallVector<Claim, 0> claims;
  auto enter = [&](const Node *node, uint32_t parent, uint32_t depth) {
    assert(nodes.size() < kNoNode && "more nodes than an index can number");
    uint32_t index = uint32_t(nodes.size());
    nodes.push_back(node);
    parents.push_back(parent);
    SMRange range = node->getLoc();
    uintptr_t start = positionOf(range.Start), end = positionOf(range.End);
    if (start != 0 && start < end) claims.push_back(Claim{start, end, depth, index});
    ChildList children = detail::childrenOf(node, kinds.lookup(node->getTypeID()));
    if (!isEmpty(children)) open.push_back(OpenNode{children, index, depth});
  };
  visited.insert(root);
  enter(root, kNoNode, 0);
  while (!open.empty()) {
    OpenNode &top = open.back();
    const Node *child = takeNext(top.rest);
    uint32_t parent = top.index, depth = top.depth + 1;
    if (isEmpty(top.rest)) open.pop_back();
    if (child && visited.insert(child).second) enter(child, parent, depth);
  }

  // Claims come in walking order; ties in start keep it.
  auto byStart = [](const Claim &a, const Claim &b) {
    return a.start != b.start ? a.start < b.start : a.node < b.node;
  };
  if (!std::is_sorted(claims.begin(), claims.end(), byStart))
    std::sort(claims.begin(), claims.end(), byStart);

  // Starts a segment at `position`. A segment of no width is replaced, and one with the answer
  // of the segment before is not started at all.
  auto startSegment = [this](uintptr_t position, uint32_t winner) {
    if (!bounds.empty() && bounds.back() == position) {
      bounds.pop_back();
      winners.pop_back();
    }
    if ((winners.empty() ? kNoNode : winners.back()) == winner) return;
    bounds.push_back(position);
    winners.push_back(winner);
  };

  SmallVector<Claim, 0> heap;
  auto heapOrder = [](const Claim &a, const Claim &b) { return weaker(a, b); };
  const Claim *next = claims.begin(), *last = claims.end();
  while (next != last || !heap.empty()) {
    uintptr_t position = heap.empty() ? next->start : heap.front().end;
    if (next != last) position = std::min(position, next->start);
    for (; next != last && next->start == position; ++next) {
      heap.push_back(*next);
      std::push_heap(heap.begin(), heap.end(), heapOrder);
    }
    while (!heap.empty() && heap.front().end <= position) {
      std::pop_heap(heap.begin(), heap.end(), heapOrder);
      heap.pop_back();
    }
    startSegment(position, heap.empty() ? kNoNode : heap.front().node);
  }
}

uint32_t LocationIndex::findInnermostIndex(SMLoc loc) const {
  uintptr_t position = positionOf(loc);
  const uintptr_t *after = std::upper_bound(bounds.begin(), bounds.end(), position);
  if (after == bounds.begin()) return kNoNode;
  return winners[size_t(after - bounds.begin()) - 1];
}

void LocationIndex::findNodesAt(SMLoc loc, SmallVectorImpl<const Node *> &path) const {
  path.clear();
  for (uint32_t index = findInnermostIndex(loc); index != kNoNode; index = parents[index])
    path.push_back(nodes[index]);
  std::reverse(path.begin(), path.end());
}

NodePath LocationIndex::findNodesAt(SMLoc loc) const {
  NodePath path;
  findNodesAt(loc, path);
  return path;
}

const Node *LocationIndex::findInnermost(SMLoc loc) const {
  uint32_t index = findInnermostIndex(loc);
  return index == kNoNode ? nullptr : nodes[index];
}

namespace {

const char *kindName(const Node *node) {
  using detail::NodeKind;
  switch (detail::NodeKindTable::get().lookup(node->getTypeID())) {
#define NODE(Class, Base) \
  case NodeKind::Class:   \
    return #Class;
#include "ast/NodeKinds.def"
    case NodeKind::Unknown:
      break;
  }
  return "<unknown kind>";
}

void printEscaped(raw_ostream &os, StringRef text) {
  static const char digits[] = "0123456789abcdef";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      os << c;
    } else {
      os << '\\' << 'x' << digits[byte >> 4] << digits[byte & 15];
    }
  }
}

void printRange(raw_ostream &os, SMRange range, const SourceManager &sources) {
  if (!range.isValid()) {
    os << "(no location)";
    return;
  }
  LineColumn start = sources.getLineColumn(range.Start);
  LineColumn end = sources.getLineColumn(range.End);
  if (start.line == 0 || end.line == 0) {
    os << "(outside the sources)";
    return;
  }
  os << start.line << ':' << start.column << '-' << end.line << ':' << end.column;
}

}  // namespace

void printNodePath(raw_ostream &os, ArrayRef<const Node *> path, const SourceManager &sources) {
  for (const Node *node : path) {
    os << kindName(node) << ' ';
    if (auto *decl = dyn_cast<Decl>(node)) {
      if (const Name *name = decl->getName()) {
        printEscaped(os, name->getName());
        os << ' ';
      }
    }
    printRange(os, node->getLoc(), sources);
    os << '\n';
  }
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
