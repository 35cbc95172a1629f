// The position query, one-off and indexed.
//
// The index lays the tree's ranges out as segments of positions that share one answer. The
// ranges are swept in order of their starts with a heap of the ranges begun so far, ordered by
// how strongly they claim a position (deeper first, then earlier in walking order). A range that
// has ended is dropped only when it comes to the top: ranges below the top decide nothing, so the
// answer changes only where a range starts or where the top one ends. While each range comes
// stronger than the one on top, as a tree's nested ranges do (a child is deeper than its
// ancestors), the open ranges are a stack sorted by strength, whose last range is the top, and
// they are kept as one, without the heap's steps; the first weaker range turns the stack into the
// heap for the rest of the sweep. The ranges of a front
// end's tree come in walking order by their starts, so the sweep runs during the walk itself and
// keeps no list of ranges; only a tree whose starts go backwards somewhere is swept again
// afterwards, over its ranges sorted.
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

// No node: no parent, no innermost node.
constexpr uint32_t kNone = UINT32_MAX;

// How strongly a range claims the positions it holds: the depth of its node's place above, the
// node's index in walking order below, inverted so that an earlier node is stronger.
uint64_t strengthOf(uint32_t depth, uint32_t index) {
  return uint64_t(depth) << 32 | (UINT32_MAX - index);
}
uint32_t indexOf(uint64_t strength) { return UINT32_MAX - uint32_t(strength); }

// Turns ranges, given in order of their starts, into segments with one answer each.
class SegmentSweep {
 public:
  SegmentSweep(SmallVectorImpl<uintptr_t> &bounds, SmallVectorImpl<uint32_t> &winners)
      : bounds(bounds), winners(winners) {}

  // A range holding at least one position. Starts may not go backwards; ranges with equal
  // starts may come in any order, since the strongest of them decides there.
  void add(uintptr_t start, uintptr_t end, uint64_t strength) {
    assert(start < end && "a range that holds nothing");
    advanceTo(start);
    if (isStack) {
      if (open.empty() || strength > open.back().strength) {
        open.emplace_back(strength, end);
        startSegment(start);
        return;
      }
      std::make_heap(open.begin(), open.end(), Weaker());
      isStack = false;
    }
    open.emplace_back(strength, end);
    std::push_heap(open.begin(), open.end(), Weaker());
    startSegment(start);
  }

  // Ends the segments of the ranges still open.
  void finish() {
    while (!open.empty()) retireTopAt(top().end);
  }

 private:
  struct Active {
    // Made in place: copying a range built on the stack would read it back before its stores
    // have landed.
    Active(uint64_t strength, uintptr_t end) : strength(strength), end(end) {}
    uint64_t strength;
    uintptr_t end;
  };
  // A function object rather than a function, so that the heap's steps inline it.
  struct Weaker {
    bool operator()(const Active &a, const Active &b) const { return a.strength < b.strength; }
  };

  // The strongest open range: the last of the stack, the first of the heap.
  const Active &top() const { return isStack ? open.back() : open.front(); }
  void dropTop() {
    if (!isStack) std::pop_heap(open.begin(), open.end(), Weaker());
    open.pop_back();
  }

  // Retires every range that ends at or before `position`, starting a segment where the answer
  // changes on the way.
  void advanceTo(uintptr_t position) {
    while (!open.empty() && top().end <= position) retireTopAt(top().end);
  }

  // The top ends at `position`: drops it and every range under it that has ended too.
  void retireTopAt(uintptr_t position) {
    while (!open.empty() && top().end <= position) dropTop();
    startSegment(position);
  }

  // Starts a segment at `position` with the top's answer. A segment of no width is replaced,
  // and one with the answer of the segment before is not started at all.
  void startSegment(uintptr_t position) {
    uint32_t winner = open.empty() ? kNone : indexOf(top().strength);
    if (!bounds.empty() && bounds.back() == position) {
      bounds.pop_back();
      winners.pop_back();
    }
    if ((winners.empty() ? kNone : winners.back()) == winner) return;
    bounds.push_back(position);
    winners.push_back(winner);
  }

  SmallVectorImpl<uintptr_t> &bounds;
  SmallVectorImpl<uint32_t> &winners;
  SmallVector<Active, 16> open;
  bool isStack = true;
};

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

// The segments made afresh from the ranges of every node, sorted by start, for a tree whose
// starts go backwards somewhere in walking order.
void sweepSorted(ArrayRef<const Node *> nodes, ArrayRef<uint32_t> parents,
                 SmallVectorImpl<uintptr_t> &bounds, SmallVectorImpl<uint32_t> &winners) {
  struct Claim {
    uintptr_t start, end;
    uint64_t strength;
  };
  SmallVector<Claim, 0> claims;
  // A parent comes before its children in walking order, so depths fill in one pass.
  SmallVector<uint32_t, 0> depths;
  depths.reserve(nodes.size());
  for (uint32_t index = 0; index != nodes.size(); ++index) {
    uint32_t depth = parents[index] == kNone ? 0 : depths[parents[index]] + 1;
    depths.push_back(depth);
    SMRange range = nodes[index]->getLoc();
    uintptr_t start = positionOf(range.Start), end = positionOf(range.End);
    if (start != 0 && start < end) claims.push_back(Claim{start, end, strengthOf(depth, index)});
  }
  // Among equal starts the weaker first, as a tree's walk meets a parent before its children,
  // so that the sweep keeps its stack.
  std::sort(claims.begin(), claims.end(), [](const Claim &a, const Claim &b) {
    return a.start != b.start ? a.start < b.start : a.strength < b.strength;
  });
  bounds.clear();
  winners.clear();
  SegmentSweep sweep(bounds, winners);
  for (const Claim &claim : claims) sweep.add(claim.start, claim.end, claim.strength);
  sweep.finish();
}

// The index of the innermost node at `loc`, or kNone.
uint32_t findInnermostIndex(ArrayRef<uintptr_t> bounds, ArrayRef<uint32_t> winners, SMLoc loc) {
  uintptr_t position = positionOf(loc);
  const uintptr_t *after = std::upper_bound(bounds.begin(), bounds.end(), position);
  if (after == bounds.begin()) return kNone;
  return winners[size_t(after - bounds.begin()) - 1];
}

}  // namespace

// The walk is the library's walking order written out here rather than run through traverse,
// so that each node is recorded with its parent and depth as it is met. A node's frame goes as
// soon as its last child is taken, so a chain of single children needs one frame, not one per
// level.
LocationIndex::LocationIndex(const Node *root) {
  static_assert(kNoNode == kNone, "the index and its sweep mean the same by no node");
  if (!root) return;

  const detail::NodeKindTable &kinds = detail::NodeKindTable::get();
  SmallPtrSet<const Node *, 16> visited;
  SmallVector<OpenNode, 16> open;
  SegmentSweep sweep(bounds, winners);
  uintptr_t lastStart = 0;
  bool startsInOrder = true;
  auto enter = [&](const Node *node, uint32_t parent, uint32_t depth) {
    assert(nodes.size() < kNoNode && "more nodes than an index can number");
    uint32_t index = uint32_t(nodes.size());
    nodes.push_back(node);
    parents.push_back(parent);
    SMRange range = node->getLoc();
    uintptr_t start = positionOf(range.Start), end = positionOf(range.End);
    if (start != 0 && start < end && startsInOrder) {
      startsInOrder = start >= lastStart;
      lastStart = start;
      if (startsInOrder) sweep.add(start, end, strengthOf(depth, index));
    }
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
  if (startsInOrder) {
    sweep.finish();
    return;
  }
  sweepSorted(nodes, parents, bounds, winners);
}

void LocationIndex::findNodesAt(SMLoc loc, SmallVectorImpl<const Node *> &path) const {
  path.clear();
  for (uint32_t index = findInnermostIndex(bounds, winners, loc); index != kNoNode;
       index = parents[index])
    path.push_back(nodes[index]);
  std::reverse(path.begin(), path.end());
}

NodePath LocationIndex::findNodesAt(SMLoc loc) const {
  NodePath path;
  findNodesAt(loc, path);
  return path;
}

const Node *LocationIndex::findInnermost(SMLoc loc) const {
  uint32_t index = findInnermostIndex(bounds, winners, loc);
  return index == kNoNode ? nullptr : nodes[index];
}

namespace {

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
    os << getKindName(node) << ' ';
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
