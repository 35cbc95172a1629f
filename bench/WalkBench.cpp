// Goal 4: Node::walk. On trees without sharing it is measured against a recursive pre-order with
// no visited set; on a graph with heavy sharing against a recursive pre-order that skips nodes
// already in an absl set. Every side calls the same callback through the same function_ref.
#include <absl/container/flat_hash_set.h>

#include <map>
#include <memory>

#include "Benchmarks.h"
#include "Harness.h"
#include "Traversal.h"
#include "Trees.h"

namespace tesk_bench {
namespace {

enum class Shape { Unshared, Shared };

struct WalkTree {
  WalkTree(Shape shape, uint64_t size) {
    if (shape == Shape::Shared)
      tree = buildSharedGraph(context.ast, 100, unsigned(size / 100), 3);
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

std::vector<const Node *> libraryOrder(const Node *root) {
  std::vector<const Node *> order;
  root->walk([&](const Node *node) { order.push_back(node); });
  return order;
}

// The library visits each distinct node once, in the order of the reference traversal.
template <typename Traverse>
bool sameVisits(const BuiltTree &tree, Traverse &&traverse) {
  std::vector<const Node *> expected;
  traverse(tree.root, [&](const Node *node) { expected.push_back(node); });
  return expected.size() == tree.numNodes && libraryOrder(tree.root) == expected;
}

void recursive(const Node *root, function_ref<void(const Node *)> fn) {
  recursivePreorder(root, fn);
}

void withAbslSet(const Node *root, function_ref<void(const Node *)> fn) {
  absl::flat_hash_set<const Node *> visited;
  visitedPreorder(root, visited, fn);
}

// Times walks of one tree with `traverse`; checks each traversal met every node exactly once.
template <typename Traverse>
void benchWalk(benchmark::State &state, const WalkTree &fixture, Traverse &&traverse) {
  const BuiltTree &tree = fixture.tree;
  uint64_t count = 0;
  auto callback = [&count](const Node *) { ++count; };
  traverse(tree.root, callback);
  if (!check(state, count == tree.numNodes, "one visit per node")) return;
  // Small trees are walked many times per batch, so the clock is read rarely against the walk.
  uint64_t walksPerBatch = tree.numNodes < 1000 ? 1000 / tree.numNodes + 1 : 1;
  BatchTimer timer(state, walksPerBatch * tree.numNodes);
  for (auto _ : state) {
    timer.time([&] {
      for (uint64_t i = 0; i != walksPerBatch; ++i) traverse(tree.root, callback);
    });
  }
  benchmark::DoNotOptimize(count);
}

void registerShape(Shape shape, uint64_t size, double maxRatio) {
  bool shared = shape == Shape::Shared;
  std::string suffix = std::string(shared ? "/shared" : "/unshared") + "/n" + std::to_string(size);
  std::string tesk = "Walk/Tesk" + suffix;
  std::string base = (shared ? "Walk/AbslVisitedSet" : "Walk/Recursive") + suffix;
  auto library = [](const Node *root, function_ref<void(const Node *)> fn) { root->walk(fn); };
  auto reference = shared ? withAbslSet : recursive;
  addBenchmark(tesk, [=](benchmark::State &s) {
    const WalkTree &fixture = WalkTree::get(shape, size);
    if (check(s, sameVisits(fixture.tree, reference), "walk order and count"))
      benchWalk(s, fixture, library);
  });
  addBenchmark(base,
               [=](benchmark::State &s) { benchWalk(s, WalkTree::get(shape, size), reference); });
  std::string nodes = std::to_string(WalkTree::get(shape, size).tree.numNodes);
  std::string what =
      shared ? "walk, heavy sharing (" + nodes + " nodes, 4 parents each) vs absl visited set"
             : "walk, no sharing (" + nodes + " nodes) vs plain recursion";
  addComparison({4, what, tesk, base, maxRatio, shared ? "<= 1.50" : "<= 2.00",
                 shared ? "pre-touched both; both build their visited sets per walk"
                        : "pre-touched; the walk builds its visited set per walk"});
}

// Not a goal: what the cheapest visited set costs on a tree that needs none, which bounds how
// close any walk that reports shared nodes once can come to plain recursion.
void registerVisitedSetCost(uint64_t size) {
  std::string suffix = "/unshared/n" + std::to_string(size);
  addBenchmark("Walk/AbslVisitedSet" + suffix, [size](benchmark::State &s) {
    benchWalk(s, WalkTree::get(Shape::Unshared, size), withAbslSet);
  });
  std::string nodes = std::to_string(WalkTree::get(Shape::Unshared, size).tree.numNodes);
  addComparison({4,
                 "(what a visited set costs) absl visited set, no sharing (" + nodes +
                     " nodes), vs plain recursion",
                 "Walk/AbslVisitedSet" + suffix, "Walk/Recursive" + suffix, 0, "",
                 "pre-touched; the absl side builds its set per walk"});
}

}  // namespace

void registerWalkBenchmarks() {
  for (uint64_t size : {16, 1000, 100000}) registerShape(Shape::Unshared, size, 2.0);
  for (uint64_t size : {1000, 100000}) registerVisitedSetCost(size);
  registerShape(Shape::Shared, 10000, 1.5);
}

}  // namespace tesk_bench
