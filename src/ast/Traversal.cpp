// Depth-first walks over everything reachable from a node, each node reported once: the plain
// pre-order walk and the traversal a client steers.
//
// A walk is kept on an explicit stack instead of the call stack: front ends build member-access
// chains and nested blocks a million levels deep, and one native frame per level would overflow
// an ordinary thread stack. The order is exactly that of the recursive visit: a node, then each
// child with everything it reaches before the next child.
//
// When a node is entered its children are resolved once (NodeChildren.h). The first child is
// descended into at once; only the rest goes into a frame, and in a pre-order walk a frame is
// dropped as soon as nothing is left in it, so a chain of single children (member accesses)
// needs no frames at all. A walk with an after-children callback keeps a frame for every node
// on the current path that has children, since it must come back to each of them.
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "NodeChildren.h"
#include "ast/Nodes.h"
#include "ast/Traversal.h"
#include "support/SmallPtrSet.h"
#include "support/SmallVector.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

using detail::ChildList;
using detail::loadChild;
using detail::NodeKindTable;

// The children of a node still to visit after the one being visited. Three words, since a deep
// walk keeps one per level: the slot stride, a node pointer's or a constraint reference's, is the
// low bit of the last child, which nodes' alignment frees.
class Frame {
 public:
  explicit Frame(const ChildList &list)
      : next(list.begin),
        end(list.end),
        lastAndWide(reinterpret_cast<uintptr_t>(list.last) | (list.stride != kNarrow)) {
    assert((list.stride == kNarrow || list.stride == kWide) && "a slot of unknown size");
  }

  bool hasSlots() const { return next != end; }
  bool hasLast() const { return lastAndWide > 1; }
  bool hasMore() const { return hasSlots() || hasLast(); }
  const Node *takeSlot() {
    const Node *child = loadChild(next);
    next += (lastAndWide & 1) ? kWide : kNarrow;
    return child;
  }
  const Node *takeLast() {
    const Node *last = reinterpret_cast<const Node *>(lastAndWide & ~uintptr_t(1));
    lastAndWide &= 1;
    return last;
  }
  // The next child; only while hasMore().
  const Node *take() { return hasSlots() ? takeSlot() : takeLast(); }

 private:
  static constexpr size_t kNarrow = sizeof(const Node *);
  static constexpr size_t kWide = sizeof(ConstraintRef);
  static_assert(alignof(Node) > 1, "the low bit of a node pointer is not free");

  const char *next;
  const char *end;
  uintptr_t lastAndWide;
};
static_assert(sizeof(Frame) == 3 * sizeof(void *), "a frame is three words");

// Takes the first child out of `list` and returns it (null when there is none, or when the
// first slot is null).
const Node *takeFirst(ChildList &list) {
  if (const Node *first = list.first) return first;
  if (list.begin != list.end) {
    const Node *first = loadChild(list.begin);
    list.begin += list.stride;
    return first;
  }
  const Node *last = list.last;
  list.last = nullptr;
  return last;
}

bool isEmpty(const ChildList &list) { return list.begin == list.end && !list.last; }

// A node whose after-children callback is still due, with its children still to visit.
struct PostFrame {
  const Node *node;
  Frame rest;
};

class Walker {
 public:
  Walker() : kinds(NodeKindTable::get()) {}

  // Pre-order only. `pre` returns a WalkAction; a walk that always advances compiles to the
  // plain loop.
  template <typename Pre>
  WalkStatus preOrder(const Node *node, Pre &&pre) {
    while (true) {
      // Down the first children, reporting each new node, until a null child or a repeat.
      while (node && visited.insert(node).second) {
        WalkAction action = pre(node);
        if (action == WalkAction::Stop) return WalkStatus::Stopped;
        if (action == WalkAction::SkipChildren) break;
        node = enter(node);
      }
      if (stack.empty()) return WalkStatus::Completed;
      node = resume();
    }
  }

  template <typename Pre, typename Post>
  WalkStatus prePost(const Node *node, Pre &&pre, Post &&post) {
    while (true) {
      while (node && visited.insert(node).second) {
        WalkAction action = pre(node);
        if (action == WalkAction::Stop) return WalkStatus::Stopped;
        ChildList list;
        if (action != WalkAction::SkipChildren) list = childrenOf(node);
        const Node *first = takeFirst(list);
        if (!first && isEmpty(list)) {
          // Nothing to come back for: the node is done at once.
          if (post(node) == WalkAction::Stop) return WalkStatus::Stopped;
          break;
        }
        postStack.push_back(PostFrame{node, Frame(list)});
        node = first;
      }
      // Finish the nodes whose children are all visited, up to one with a child left.
      while (true) {
        if (postStack.empty()) return WalkStatus::Completed;
        PostFrame &top = postStack.back();
        if (top.rest.hasMore()) {
          node = top.rest.take();
          break;
        }
        const Node *done = top.node;
        postStack.pop_back();
        if (post(done) == WalkAction::Stop) return WalkStatus::Stopped;
      }
    }
  }

 private:
  ChildList childrenOf(const Node *node) const {
    return detail::childrenOf(node, kinds.lookup(node->getTypeID()));
  }

  // Schedules everything after the first child of `node` and returns that child (or null).
  const Node *enter(const Node *node) {
    ChildList list = childrenOf(node);
    const Node *first = takeFirst(list);
    if (!isEmpty(list)) stack.push_back(Frame(list));
    return first;
  }

  // The next child from the top frame, dropping the frame once it has given its last one.
  const Node *resume() {
    Frame &top = stack.back();
    if (!top.hasSlots()) {
      const Node *last = top.takeLast();
      stack.pop_back();
      return last;
    }
    const Node *child = top.takeSlot();
    if (!top.hasMore()) stack.pop_back();
    return child;
  }

  const NodeKindTable &kinds;
  SmallPtrSet<const Node *, 16> visited;
  // At most one frame per node on the current path, so a walk of up to 16 nodes stays off the
  // heap.
  SmallVector<Frame, 16> stack;
  SmallVector<PostFrame, 16> postStack;
};

}  // namespace

void Node::walk(function_ref<void(const Node *)> walkFn) const {
  Walker walker;
  walker.preOrder(this, [walkFn](const Node *node) {
    walkFn(node);
    return WalkAction::Advance;
  });
}

WalkStatus traverse(const Node *root, function_ref<WalkAction(const Node *)> pre,
                    function_ref<WalkAction(const Node *)> post) {
  Walker walker;
  if (!post) return walker.preOrder(root, pre);
  return walker.prePost(root, pre, post);
}

void forEachChild(const Node *node, function_ref<void(const Node *)> fn) {
  assert(node && "forEachChild of a null node");
  detail::childrenOf(node).forEach(fn);
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
