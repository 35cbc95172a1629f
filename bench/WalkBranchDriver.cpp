// Walks the DAG of the walk benchmarks a given number of times with Node::walk and with the
// absl-set recursion, each inside a function of its own, for
//   valgrind --tool=cachegrind --branch-sim=yes build/bench/bench/tesk_ast_walk_branch_driver 5
// whose per-function counts (cg_annotate) give instructions and mispredicted branches per walk.
// Exits non-zero if a walk missed a node.
#include <absl/container/flat_hash_set.h>

#include <cstdio>
#include <cstdlib>

#include "Traversal.h"
#include "Trees.h"

using namespace tesk_bench;

extern "C" {
VORN_NOINLINE void walk_library(const Node *root, uint64_t &count, int walks) {
  for (int i = 0; i < walks; ++i) root->walk([&](const Node *) { ++count; });
}
VORN_NOINLINE void walk_absl(const Node *root, uint64_t &count, int walks) {
  for (int i = 0; i < walks; ++i) {
    absl::flat_hash_set<const Node *> visited;
    visitedPreorder(root, visited, [&](const Node *) { ++count; });
  }
}
}

int main(int argc, char **argv) {
  int walks = argc > 1 ? std::atoi(argv[1]) : 5;
  BenchContext context;
  BuiltTree dag = buildLayeredDag(context.ast, 10, 1000, 250, 8);
  uint64_t library = 0, absl = 0;
  walk_library(dag.root, library, walks);
  walk_absl(dag.root, absl, walks);
  std::printf("%d walks of %llu nodes each way\n", walks, (unsigned long long)dag.numNodes);
  return library == dag.numNodes * walks && absl == library ? 0 : 1;
}
