// Trees the benchmarks and checks share: a module shaped like a front end's output, a graph
// with heavy sharing, and single-path chains of a chosen depth. Every builder reports how many
// distinct nodes it created, which is what a walk must visit.
#ifndef TESK_AST_BENCH_TREES_H
#define TESK_AST_BENCH_TREES_H

#include <cstdint>
#include <vector>

#include "ast/Context.h"
#include "ast/Nodes.h"
#include "qorv/Context.h"

namespace tesk_bench {

using namespace vorn;
using namespace vorn::tesk::ast;

// A syntax-tree context with the operation context it refers to, made and destroyed as one.
struct BenchContext {
  BenchContext() : ast(qorv) {}
  BenchContext(const BenchContext &) = delete;
  BenchContext &operator=(const BenchContext &) = delete;

  qorv::Context qorv;
  Context ast;
};

struct BuiltTree {
  const Node *root = nullptr;
  uint64_t numNodes = 0;
};

// Patterns of eight statements each, cycling through lets, replaces, erases, rewrites, calls and
// returns, until at least `minNodes` nodes exist. No node has two parents, so every traversal,
// with or without a visited set, meets each node once.
BuiltTree buildModule(Context &context, uint64_t minNodes);

// `depth` layers of `width` calls above a layer of attribute leaves. Each call's callee and
// `fanIn` arguments are picked from the layer below, so most nodes have several parents.
BuiltTree buildSharedGraph(Context &context, unsigned width, unsigned depth, unsigned fanIn);

// `layers` layers of `width` CompoundStmts above `width` DeclRefExprs to `numVariables`
// variables (each with an attribute initialiser), under one root block. Each block's `fanIn`
// children come from the layer below: its own column's node, then `fanIn - 1` random ones, so
// nearly every node has several parents.
BuiltTree buildLayeredDag(Context &context, unsigned layers, unsigned width, unsigned numVariables,
                          unsigned fanIn);

// The edge a chain is made of, each with a different way of drawing it in a dump.
enum class ChainEdge {
  Block,    // nested CompoundStmts: an unlabelled child run
  Member,   // MemberAccessExprs on their parent: a single required child
  Operand,  // OperationExprs with one operand: a labelled child list
};
// `depth` levels, each level's node the only child of its kind in the level above (an operation
// also has its name declaration beside its one operand).
BuiltTree buildChain(Context &context, ChainEdge edge, unsigned depth);

// A statement block of exactly `numNodes` nodes (at least 1): a CompoundStmt over returns.
BuiltTree buildFlatBlock(Context &context, unsigned numNodes);

}  // namespace tesk_bench

#endif  // TESK_AST_BENCH_TREES_H
