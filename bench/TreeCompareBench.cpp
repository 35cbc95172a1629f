// Comparing, hashing and cloning whole trees, on the module of about 10^5 nodes and the graph
// with heavy sharing that the walk benchmarks use. Comparison and hashing are measured against
// walks of the same trees (a comparison walks two trees, a hash one); cloning against building
// the same tree through the creates, as the fixture's builder does.
#include <functional>
#include <map>
#include <memory>

#include "Benchmarks.h"
#include "Harness.h"
#include "Trees.h"
#include "ast/TreeClone.h"
#include "ast/TreeCompare.h"

namespace tesk_bench {
namespace {

enum class Shape { Module, SharedGraph };

BuiltTree build(Context &context, Shape shape) {
  return shape == Shape::Module ? buildModule(context, 100000)
                                : buildSharedGraph(context, 100, 100, 3);
}

// The same tree built twice, each in its own context, so that a comparison meets two copies.
struct TreePair {
  explicit TreePair(Shape shape) : first(build(a.ast, shape)), second(build(b.ast, shape)) {}

  static const TreePair &get(Shape shape) {
    static std::map<Shape, std::unique_ptr<TreePair>> cache;
    std::unique_ptr<TreePair> &entry = cache[shape];
    if (!entry) entry = std::make_unique<TreePair>(shape);
    return *entry;
  }

  BenchContext a, b;
  BuiltTree first, second;
};

const char *suffixOf(Shape shape) { return shape == Shape::Module ? "/module" : "/shared"; }

// Times `work` once per batch; a batch handles every node of the tree once.
void benchTree(benchmark::State &state, uint64_t numNodes, const std::function<void()> &work) {
  BatchTimer timer(state, numNodes);
  for (auto _ : state) timer.time(work);
}

uint64_t walkCount(const Node *root) {
  uint64_t count = 0;
  root->walk([&count](const Node *) { ++count; });
  return count;
}

void registerCompare(Shape shape) {
  std::string suffix = suffixOf(shape);
  addBenchmark("Compare/Equal" + suffix, [shape](benchmark::State &s) {
    const TreePair &trees = TreePair::get(shape);
    if (!check(s, isStructurallyEqual(trees.first.root, trees.second.root), "equal trees")) return;
    benchTree(s, trees.first.numNodes, [&] {
      benchmark::DoNotOptimize(isStructurallyEqual(trees.first.root, trees.second.root));
    });
  });
  addBenchmark("Compare/WalkBoth" + suffix, [shape](benchmark::State &s) {
    const TreePair &trees = TreePair::get(shape);
    benchTree(s, trees.first.numNodes, [&] {
      benchmark::DoNotOptimize(walkCount(trees.first.root) + walkCount(trees.second.root));
    });
  });
  addBenchmark("Compare/Hash" + suffix, [shape](benchmark::State &s) {
    const TreePair &trees = TreePair::get(shape);
    if (!check(s, structuralHash(trees.first.root) == structuralHash(trees.second.root),
               "equal hashes of equal trees"))
      return;
    benchTree(s, trees.first.numNodes,
              [&] { benchmark::DoNotOptimize(structuralHash(trees.first.root)); });
  });
  addBenchmark("Compare/WalkOne" + suffix, [shape](benchmark::State &s) {
    const TreePair &trees = TreePair::get(shape);
    benchTree(s, trees.first.numNodes,
              [&] { benchmark::DoNotOptimize(walkCount(trees.first.root)); });
  });

  // Each batch fills a fresh context, made and destroyed outside the timed part.
  addBenchmark("Compare/Clone" + suffix, [shape](benchmark::State &s) {
    const TreePair &trees = TreePair::get(shape);
    {
      BenchContext dest;
      if (!check(s, isStructurallyEqual(trees.first.root, cloneTree(dest.ast, trees.first.root)),
                 "a clone equal to its source"))
        return;
    }
    BatchTimer timer(s, trees.first.numNodes);
    for (auto _ : s) {
      BenchContext dest;
      timer.time([&] { benchmark::DoNotOptimize(cloneTree(dest.ast, trees.first.root)); });
    }
  });
  addBenchmark("Compare/Build" + suffix, [shape](benchmark::State &s) {
    uint64_t numNodes = TreePair::get(shape).first.numNodes;
    BatchTimer timer(s, numNodes);
    for (auto _ : s) {
      BenchContext dest;
      timer.time([&] { benchmark::DoNotOptimize(build(dest.ast, shape).root); });
    }
  });

  std::string nodes = std::to_string(TreePair::get(shape).first.numNodes);
  std::string tree = shape == Shape::Module ? "module (" + nodes + " nodes)"
                                            : "shared graph (" + nodes + " nodes, 4 parents each)";
  std::string memory = "pre-touched; both sides build their visited sets per run";
  addComparison(
      {14, "isStructurallyEqual, equal trees from two contexts, " + tree + ", vs walking both",
       "Compare/Equal" + suffix, "Compare/WalkBoth" + suffix, 2.0, "<= 2.00", memory});
  addComparison({14,
                 "structuralHash telling which earlier node each node met again is, " + tree +
                     ", vs one walk",
                 "Compare/Hash" + suffix, "Compare/WalkOne" + suffix, 1.5, "<= 1.50", memory});
  addComparison({14, "cloneTree into a fresh context, " + tree + ", vs building it",
                 "Compare/Clone" + suffix, "Compare/Build" + suffix, 3.0, "<= 3.00",
                 "each batch fills a fresh context; the clone also reads its source"});
  // Not a goal: a clone must find out whether it met each node before, as a walk does; this is
  // what that costs next to building the tree.
  addComparison({14, "(where the time goes) one walk of the " + tree + " vs building it",
                 "Compare/WalkOne" + suffix, "Compare/Build" + suffix, 0, "",
                 "the walk on pre-touched memory; each build fills a fresh context"});
}

}  // namespace

void registerTreeCompareBenchmarks() {
  registerCompare(Shape::Module);
  registerCompare(Shape::SharedGraph);
}

}  // namespace tesk_bench
