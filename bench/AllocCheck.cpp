// Counts the heap allocations the goals allow none of, or a known few of: walks of up to 16
// nodes, dumps of trees up to 40 levels deep, type lookups, new types, scope lookups and node
// creation. Prints one row per count; exits non-zero only when the work itself went wrong (a
// walk missed a node, a dump came out different), never for a goal that is not met.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CountingMalloc.h"
#include "Fixtures.h"
#include "Trees.h"
#include "ast/Traversal.h"
#include "support/raw_ostream.h"

namespace tesk_bench {
namespace {

class Report {
 public:
  Report() {
    std::printf("| allocation check | heap allocations | goal | met |\n|---|---|---|---|\n");
  }

  void row(const std::string &what, uint64_t count, const std::string &goal, bool met) {
    std::printf("| %s | %llu | %s | %s |\n", what.c_str(), (unsigned long long)count, goal.c_str(),
                goal == "-" ? "-"
                : met       ? "met"
                            : "NOT met");
  }
  // The counted code did not do its work: the count means nothing.
  void workFailed(const std::string &what) {
    std::printf("| %s | WORK CHECK FAILED | | |\n", what.c_str());
    ok = false;
  }
  bool allWorkRight() const { return ok; }

 private:
  bool ok = true;
};

// The heap blocks an arena takes for `slabs` ordinary slabs: the slabs, and the growths of the
// list that holds them (4 inline, then 2n + 1).
size_t arenaBlocks(size_t slabs) {
  size_t blocks = slabs;
  for (size_t capacity = 4; capacity < slabs; capacity = 2 * capacity + 1) ++blocks;
  return blocks;
}

// Kind identities are registered by name the first time a kind is tested, which allocates: the
// first walk of a process pays that once. Reported apart; the other checks warm up first.
void checkFirstUse(Report &report) {
  BenchContext context;
  BuiltTree tree = buildModule(context.ast, 50);
  uint64_t count = countAllocations([&] { tree.root->walk([](const Node *) {}); });
  report.row("first walk in the process (" + std::to_string(tree.numNodes) +
                 " nodes): kind identities registered once",
             count, "-", true);
}

void checkWalk(Report &report, const std::string &shape, const BuiltTree &tree, bool allowed) {
  tree.root->walk([](const Node *) {});
  uint64_t visits = 0;
  uint64_t count = countAllocations([&] { tree.root->walk([&](const Node *) { ++visits; }); });
  std::string what = "walk, " + shape + " (" + std::to_string(tree.numNodes) + " nodes)";
  if (visits != tree.numNodes) return report.workFailed(what);
  report.row(what, count, allowed ? "0" : "-", count == 0);
}

// A walk of 10^5 nodes allocates a few times (the visited set's tables as it grows), shown as
// information: seven growths cost nothing measurable next to the walk. The
// steered traversal with an after-children callback is shown beside it, and visiting every
// node's children with forEachChild allocates nothing.
void checkLargeWalks(Report &report, const BuiltTree &tree) {
  const std::string nodes = " (" + std::to_string(tree.numNodes) + " nodes)";
  tree.root->walk([](const Node *) {});
  uint64_t walked = 0;
  uint64_t walkCount = countAllocations([&] { tree.root->walk([&](const Node *) { ++walked; }); });
  if (walked != tree.numNodes) return report.workFailed("walk, module tree" + nodes);
  report.row("walk, module tree" + nodes, walkCount, "-", true);

  uint64_t pres = 0, posts = 0;
  uint64_t traverseCount = countAllocations([&] {
    traverse(
        tree.root,
        [&](const Node *) {
          ++pres;
          return WalkAction::Advance;
        },
        [&](const Node *) {
          ++posts;
          return WalkAction::Advance;
        });
  });
  if (pres != tree.numNodes || posts != tree.numNodes)
    return report.workFailed("traverse with post, module tree" + nodes);
  report.row("traverse with pre and post, module tree" + nodes, traverseCount, "-", true);

  std::vector<const Node *> order;
  tree.root->walk([&](const Node *node) { order.push_back(node); });
  uint64_t children = 0;
  uint64_t childCount = countAllocations([&] {
    for (const Node *node : order) forEachChild(node, [&](const Node *) { ++children; });
  });
  // In a tree every node but the root is the child of exactly one node.
  if (children != tree.numNodes - 1) return report.workFailed("forEachChild, module tree" + nodes);
  report.row("forEachChild of every node, module tree" + nodes, childCount, "0", childCount == 0);
}

void checkWalks(Report &report) {
  BenchContext context;
  Context &c = context.ast;
  checkWalk(report, "flat block", buildFlatBlock(c, 16), true);
  checkWalk(report, "nested blocks", buildChain(c, ChainEdge::Block, 16), true);
  checkWalk(report, "member chain", buildChain(c, ChainEdge::Member, 16), true);
  checkWalk(report, "operand chain", buildChain(c, ChainEdge::Operand, 8), true);
  checkWalk(report, "flat block", buildFlatBlock(c, 17), false);
  checkWalk(report, "nested blocks", buildChain(c, ChainEdge::Block, 17), false);
  checkLargeWalks(report, buildModule(c, 100000));
}

// The dump of `tree` into a descriptor stream whose buffer exists before counting starts, and
// into a string reserved to the dump's size, which is that stream's buffer.
void checkDump(Report &report, const std::string &shape, unsigned depth, const BuiltTree &tree,
               bool allowed) {
  std::string expected;
  raw_string_ostream probe(expected);
  tree.root->print(probe);
  std::string what = "dump, " + shape + ", " + std::to_string(depth) + " levels";

  std::string out;
  out.reserve(expected.size());
  raw_string_ostream toString(out);
  uint64_t stringCount = countAllocations([&] { tree.root->print(toString); });
  if (out != expected) return report.workFailed(what + ", string");
  report.row(what + ", into a reserved string", stringCount, allowed ? "0" : "-", stringCount == 0);

  raw_fd_ostream toFile(::open("/dev/null", O_WRONLY), true);
  uint64_t before = toFile.tell();
  uint64_t fileCount = countAllocations([&] { tree.root->print(toFile); });
  if (toFile.tell() - before != expected.size()) return report.workFailed(what + ", fd");
  report.row(what + ", into raw_fd_ostream", fileCount, allowed ? "0" : "-", fileCount == 0);
}

void checkDumps(Report &report) {
  BenchContext context;
  Context &c = context.ast;
  checkDump(report, "nested blocks", 40, buildChain(c, ChainEdge::Block, 40), true);
  checkDump(report, "member chain", 40, buildChain(c, ChainEdge::Member, 40), true);
  // An operation's name declaration sits one level below it.
  checkDump(report, "operand chain", 40, buildChain(c, ChainEdge::Operand, 39), true);
  checkDump(report, "operand chain", 20, buildChain(c, ChainEdge::Operand, 19), true);
  checkDump(report, "module of 1000 nodes", 9, buildModule(c, 1000), true);
  checkDump(report, "nested blocks", 41, buildChain(c, ChainEdge::Block, 41), false);
}

template <typename Kind>
void checkTypes(Report &report) {
  const size_t count = 1000;
  std::string kind = std::string(Kind::name) + "Type get";
  BenchContext context;
  KeySet<Kind> keys(context.ast, count);
  const BumpPtrAllocator &arena = context.ast.getTypeUniquer().getAllocator();
  std::vector<Type> handles;
  handles.reserve(count);
  size_t slabsBefore = arena.getNumSlabs();
  uint64_t newCount = countAllocations([&] {
    for (const auto &key : keys.keys()) handles.push_back(Kind::get(context.ast, key));
  });
  size_t slabs = arenaBlocks(arena.getNumSlabs()) - arenaBlocks(slabsBefore);
  uint64_t hitCount = countAllocations([&] {
    for (size_t i = 0; i != count; ++i)
      if (Kind::get(context.ast, keys.keys()[i]) != handles[i]) handles[i] = Type();
  });
  for (Type handle : handles)
    if (!handle) return report.workFailed(kind + ", existing keys");
  report.row(kind + ", 1000 existing keys", hitCount, "0", hitCount == 0);
  // A table that doubles from 64 slots at 3/4 load allocates 6 times for 1000 keys.
  uint64_t tableCount = newCount - slabs;
  report.row(kind + ", 1000 new keys, besides " + std::to_string(slabs) + " for the arena",
             tableCount, "table growth only (6)", tableCount <= 6);
}

void checkScopes(Report &report) {
  BenchContext context;
  ScopeChain chain(context.ast, 64);
  bool right = true;
  uint64_t count = countAllocations([&] {
    for (const auto *queries : {&chain.getHits(), &chain.getMisses()})
      for (const ScopeChain::Query &query : *queries)
        right &= chain.getInnermost().lookup(query.name) == query.expected;
  });
  std::string what = "scope lookup through 4 scopes, 256 hits and 256 misses";
  if (!right) return report.workFailed(what);
  report.row(what, count, "0", count == 0);
}

void checkCreation(Report &report) {
  BenchContext context;
  const NodeArena &arena = context.ast.getArena();
  Stmt *kids[] = {nullptr, nullptr};
  CompoundStmt::create(context.ast, SMRange(), kids);
  size_t slabsBefore = arena.getNumSlabs();
  bool right = true;
  uint64_t count = countAllocations([&] {
    for (int i = 0; i != 10000; ++i)
      right &= CompoundStmt::create(context.ast, SMRange(), kids)->getNumChildren() == 2;
  });
  size_t blocks = arenaBlocks(arena.getNumSlabs()) - arenaBlocks(slabsBefore);
  std::string what = "10^4 CompoundStmt creates (2 children), besides the arena's " +
                     std::to_string(arena.getNumSlabs()) + " slabs and its slab list";
  if (!right || arena.getNumLargeSlabs() != 0) return report.workFailed(what);
  report.row(what, count - blocks, "0", count == blocks);
}

}  // namespace
}  // namespace tesk_bench

int main() {
  using namespace tesk_bench;
  Report report;
  checkFirstUse(report);
  checkCreation(report);
  checkTypes<OperationKind>(report);
  checkTypes<RangeKind>(report);
  checkTypes<TupleKind>(report);
  checkScopes(report);
  checkWalks(report);
  checkDumps(report);
  return report.allWorkRight() ? 0 : 1;
}
