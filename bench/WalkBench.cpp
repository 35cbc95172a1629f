// Walks. Node::walk on trees without sharing is measured against a recursive pre-order with no
// visited set; on a DAG with heavy sharing against a recursive pre-order that skips nodes already
// in an absl set. traverse, with a `pre` alone and with `pre` and `post`, is measured against
// Node::walk on the same trees, and NodeVisitor dispatch against a switch over kinds found
// beforehand. Every traversal counts its visits in a callback called through a function_ref.
#include <absl/container/flat_hash_set.h>

#include <map>
#include <memory>
#include <vector>

#include "Benchmarks.h"
#include "Harness.h"
#include "Traversal.h"
#include "Trees.h"
#include "ast/NodeKind.h"
#include "ast/NodeVisitor.h"
#include "ast/Traversal.h"

namespace tesk_bench {
namespace {

using vorn::tesk::ast::detail::NodeKind;
using vorn::tesk::ast::detail::NodeKindTable;

enum class Shape { Unshared, Dag };

struct WalkTree {
  WalkTree(Shape shape, uint64_t size) {
    if (shape == Shape::Dag)
      tree = buildLayeredDag(context.ast, 10, 1000, 250, 8);
    else if (size <= 16)
      tree = buildChain(context.ast, ChainEdge::Operand, unsigned(size / 2));
    else
      tree = buildModule(context.ast, size);
  }

  static const WalkTree &get(Shape shape, uint64_t size) {
    static std::map<std::pair<Shape, uint64_t>, std::unique_ptr<WalkTree>> cache;
    std::unique_ptr<WalkTree> &entry = cache[{shape, size}];
    if (!entry) entry = std::make_unique<WalkTree>(shape, size);
    return *entry;
  }

  BenchContext context;
  BuiltTree tree;
};

// The traversals, each called as traversal(root, fn) with fn a void(const Node *) callable.
auto libraryWalk = [](const Node *root, auto &fn) { root->walk(fn); };
auto traversePre = [](const Node *root, auto &fn) {
  traverse(root, [&fn](const Node *node) {
    fn(node);
    return WalkAction::Advance;
  });
};
auto traversePrePost = [](const Node *root, auto &fn) {
  traverse(
      root,
      [&fn](const Node *node) {
        fn(node);
        return WalkAction::Advance;
      },
      [](const Node *) { return WalkAction::Advance; });
};
auto recursive = [](const Node *root, auto &fn) { recursivePreorder(root, fn); };
auto withAbslSet = [](const Node *root, auto &fn) {
  absl::flat_hash_set<const Node *> visited;
  visitedPreorder(root, visited, fn);
};

template <typename Traversal>
std::vector<const Node *> orderOf(const Node *root, Traversal &&traversal) {
  std::vector<const Node *> order;
  auto record = [&order](const Node *node) { order.push_back(node); };
  traversal(root, record);
  return order;
}

// `traversal` visits each distinct node once, in the order of the reference traversal.
template <typename Traversal, typename Reference>
bool sameVisits(const BuiltTree &tree, Traversal &&traversal, Reference &&reference) {
  std::vector<const Node *> expected = orderOf(tree.root, reference);
  return expected.size() == tree.numNodes && orderOf(tree.root, traversal) == expected;
}

// Times walks of one tree with `traversal`; checks it met every node exactly once.
template <typename Traversal>
void benchWalk(benchmark::State &state, const WalkTree &fixture, Traversal &&traversal) {
  const BuiltTree &tree = fixture.tree;
  uint64_t count = 0;
  auto callback = [&count](const Node *) { ++count; };
  traversal(tree.root, callback);
  if (!check(state, count == tree.numNodes, "one visit per node")) return;
  // Small trees are walked many times per batch, so the clock is read rarely against the walk.
  uint64_t walksPerBatch = tree.numNodes < 1000 ? 1000 / tree.numNodes + 1 : 1;
  BatchTimer timer(state, walksPerBatch * tree.numNodes);
  for (auto _ : state) {
    timer.time([&] {
      for (uint64_t i = 0; i != walksPerBatch; ++i) traversal(tree.root, callback);
    });
  }
  benchmark::DoNotOptimize(count);
}

std::string suffixOf(Shape shape, uint64_t size) {
  return shape == Shape::Dag ? "/dag" : "/unshared/n" + std::to_string(size);
}

std::string describe(Shape shape, uint64_t size) {
  std::string nodes = std::to_string(WalkTree::get(shape, size).tree.numNodes);
  return shape == Shape::Dag
             ? "DAG (" + nodes + " nodes, 10 layers of 1000 blocks of 8 from the layer below)"
             : "no sharing (" + nodes + " nodes)";
}

template <typename Traversal, typename Reference>
void addWalkBenchmark(const std::string &name, Shape shape, uint64_t size, Traversal traversal,
                      Reference reference) {
  addBenchmark(name, [=](benchmark::State &s) {
    const WalkTree &fixture = WalkTree::get(shape, size);
    if (check(s, sameVisits(fixture.tree, traversal, reference), "walk order and count"))
      benchWalk(s, fixture, traversal);
  });
}

void registerShape(Shape shape, uint64_t size, double maxRatio) {
  bool dag = shape == Shape::Dag;
  std::string suffix = suffixOf(shape, size);
  std::string tesk = "Walk/Tesk" + suffix;
  std::string base = (dag ? "Walk/AbslVisitedSet" : "Walk/Recursive") + suffix;
  if (dag) {
    addWalkBenchmark(tesk, shape, size, libraryWalk, withAbslSet);
    addBenchmark(
        base, [=](benchmark::State &s) { benchWalk(s, WalkTree::get(shape, size), withAbslSet); });
  } else {
    addWalkBenchmark(tesk, shape, size, libraryWalk, recursive);
    addBenchmark(base,
                 [=](benchmark::State &s) { benchWalk(s, WalkTree::get(shape, size), recursive); });
  }
  char goal[16];
  std::snprintf(goal, sizeof goal, "<= %.2f", maxRatio);
  addComparison(
      {4, "walk, " + describe(shape, size) + (dag ? " vs absl visited set" : " vs plain recursion"),
       tesk, base, maxRatio, goal,
       dag ? "pre-touched both; both build their visited sets per walk"
           : "pre-touched; the walk builds its visited set per walk"});
}

// traverse against Node::walk on the same tree: what the steering and the post callback cost.
void registerTraverse(Shape shape, uint64_t size) {
  std::string suffix = suffixOf(shape, size);
  addWalkBenchmark("Walk/TraversePre" + suffix, shape, size, traversePre, libraryWalk);
  addWalkBenchmark("Walk/TraversePrePost" + suffix, shape, size, traversePrePost, libraryWalk);
  addComparison({4, "traverse, pre only, " + describe(shape, size) + " vs Node::walk",
                 "Walk/TraversePre" + suffix, "Walk/Tesk" + suffix, 1.1, "<= 1.10",
                 "pre-touched; both build their visited sets per walk"});
  addComparison({4, "traverse, pre and post, " + describe(shape, size) + " vs Node::walk",
                 "Walk/TraversePrePost" + suffix, "Walk/Tesk" + suffix, 1.3, "<= 1.30",
                 "pre-touched; both build their visited sets per walk"});
}

// Not a goal: what the cheapest visited set costs on a tree that needs none, which bounds how
// close any walk that reports shared nodes once can come to plain recursion.
void registerVisitedSetCost(uint64_t size) {
  std::string suffix = "/unshared/n" + std::to_string(size);
  addBenchmark("Walk/AbslVisitedSet" + suffix, [size](benchmark::State &s) {
    benchWalk(s, WalkTree::get(Shape::Unshared, size), withAbslSet);
  });
  addComparison({4,
                 "(what a visited set costs) absl visited set, " + describe(Shape::Unshared, size) +
                     ", vs plain recursion",
                 "Walk/AbslVisitedSet" + suffix, "Walk/Recursive" + suffix, 0, "",
                 "pre-touched; the absl side builds its set per walk"});
}

constexpr unsigned kNumKinds = unsigned(NodeKind::Unknown);

// A trivial visit method per kind: count it.
class KindCounter : public NodeVisitor<KindCounter> {
 public:
#define NODE(Class, Base) \
  void visit##Class(const Class *) { ++counts[unsigned(NodeKind::Class)]; }
#include "ast/NodeKinds.def"
  uint64_t counts[kNumKinds] = {};
};

// The nodes of the 10^5-node tree in walk order, with their kinds found beforehand.
struct KindedNodes {
  KindedNodes() {
    const WalkTree &fixture = WalkTree::get(Shape::Unshared, 100000);
    nodes = orderOf(fixture.tree.root, libraryWalk);
    for (const Node *node : nodes) kinds.push_back(NodeKindTable::get().lookup(node->getTypeID()));
  }
  static const KindedNodes &get() {
    static const KindedNodes instance;
    return instance;
  }
  std::vector<const Node *> nodes;
  std::vector<NodeKind> kinds;
};

bool countsMatch(const uint64_t (&counts)[kNumKinds], const KindedNodes &kinded, uint64_t rounds) {
  uint64_t expected[kNumKinds] = {};
  for (NodeKind kind : kinded.kinds) ++expected[unsigned(kind)];
  for (unsigned k = 0; k != kNumKinds; ++k)
    if (counts[k] != expected[k] * rounds) return false;
  return true;
}

template <typename Visit>
void benchVisit(benchmark::State &state, Visit &&visitAll, const uint64_t (&counts)[kNumKinds]) {
  const KindedNodes &kinded = KindedNodes::get();
  visitAll(kinded);
  if (!check(state, countsMatch(counts, kinded, 1), "one count per node of its kind")) return;
  BatchTimer timer(state, kinded.nodes.size());
  for (auto _ : state) timer.time([&] { visitAll(kinded); });
  benchmark::DoNotOptimize(counts);
}

void registerVisitor() {
  addBenchmark("Walk/NodeVisitor/unshared/n100000", [](benchmark::State &s) {
    KindCounter counter;
    benchVisit(
        s,
        [&counter](const KindedNodes &k) {
          for (const Node *node : k.nodes) counter.visit(node);
        },
        counter.counts);
  });
  addBenchmark("Walk/KindSwitch/unshared/n100000", [](benchmark::State &s) {
    uint64_t counts[kNumKinds] = {};
    benchVisit(
        s,
        [&counts](const KindedNodes &k) {
          for (size_t i = 0, e = k.nodes.size(); i != e; ++i) {
            switch (k.kinds[i]) {
#define NODE(Class, Base)                \
  case NodeKind::Class:                  \
    ++counts[unsigned(NodeKind::Class)]; \
    break;
#include "ast/NodeKinds.def"
              case NodeKind::Unknown:
                break;
            }
          }
        },
        counts);
  });
  // Not a goal: the same switch, also reading each node's identity as the visitor must.
  addBenchmark("Walk/KindSwitchReadingIds/unshared/n100000", [](benchmark::State &s) {
    uint64_t counts[kNumKinds] = {};
    uintptr_t ids = 0;
    benchVisit(
        s,
        [&counts, &ids](const KindedNodes &k) {
          for (size_t i = 0, e = k.nodes.size(); i != e; ++i) {
            ids += reinterpret_cast<uintptr_t>(k.nodes[i]->getTypeID().getAsOpaquePointer());
            switch (k.kinds[i]) {
#define NODE(Class, Base)                \
  case NodeKind::Class:                  \
    ++counts[unsigned(NodeKind::Class)]; \
    break;
#include "ast/NodeKinds.def"
              case NodeKind::Unknown:
                break;
            }
          }
        },
        counts);
    benchmark::DoNotOptimize(ids);
  });
  addComparison({4,
                 "(where the time goes) the switch also reading each node's identity, vs the "
                 "switch alone",
                 "Walk/KindSwitchReadingIds/unshared/n100000", "Walk/KindSwitch/unshared/n100000",
                 0, "", "pre-touched; the same node list, in walk order"});
  addComparison({4,
                 "NodeVisitor::visit over every node (" +
                     std::to_string(KindedNodes::get().nodes.size()) +
                     " nodes) vs a switch over kinds found beforehand",
                 "Walk/NodeVisitor/unshared/n100000", "Walk/KindSwitch/unshared/n100000", 1.2,
                 "<= 1.20", "pre-touched; the same node list, in walk order"});
}

}  // namespace

void registerWalkBenchmarks() {
  for (uint64_t size : {16, 1000, 100000}) registerShape(Shape::Unshared, size, 2.0);
  for (uint64_t size : {1000, 100000}) registerVisitedSetCost(size);
  registerShape(Shape::Dag, 0, 1.2);
  registerTraverse(Shape::Unshared, 100000);
  registerTraverse(Shape::Dag, 0);
  registerVisitor();
}

}  // namespace tesk_bench
