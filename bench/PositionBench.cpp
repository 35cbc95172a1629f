// What is at a source position. A module of about 10^5 nodes is built over a source text of its
// own, every node ranged over its text as a front end ranges it (a declaration over its name,
// references sharing the declaration they name). A query through LocationIndex is measured
// against findNodesAt walking the tree for the same position, and building the index against
// one Node::walk of the tree. A second tree holds the same ranges in reverse order of walking,
// so the index must sort its ranges: how much that costs is shown, as no goal.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Benchmarks.h"
#include "Harness.h"
#include "Random.h"
#include "Trees.h"
#include "ast/LocationIndex.h"

namespace tesk_bench {
namespace {

constexpr uint64_t kNodes = 100000;
constexpr unsigned kQueries = 4096;
// findNodesAt walks the whole tree for each position: a few make a batch.
constexpr unsigned kWalkQueries = 8;
// Room for the text of the tree, and where the reversed tree's ranges are mirrored from.
constexpr size_t kTextCapacity = 40 * kNodes;

// A source text written as the tree is built, in storage that never moves, so that ranges can
// point into it from the start.
class SourceText {
 public:
  explicit SourceText(size_t capacity) : storage(new char[capacity]), capacity(capacity) {}

  size_t size() const { return length; }
  const char *data() const { return storage.get(); }
  // Appends `text` and returns its range.
  SMRange add(const std::string &text) {
    if (length + text.size() > capacity) std::abort();  // the builder's estimate is wrong
    char *start = storage.get() + length;
    std::memcpy(start, text.data(), text.size());
    length += text.size();
    return range(start - storage.get(), length);
  }
  SMRange range(size_t begin, size_t end) const {
    return SMRange(SMLoc::getFromPointer(data() + begin), SMLoc::getFromPointer(data() + end));
  }

 private:
  std::unique_ptr<char[]> storage;
  size_t capacity;
  size_t length = 0;
};

// Patterns of lines `let vI = op<calc.add>(vJ, vK) {tag = attr<"1">};` and `erase vI;`, the
// operands naming earlier variables of the same pattern.
class RangedModuleBuilder {
 public:
  RangedModuleBuilder(Context &context, SourceText &text, bool reversed)
      : context(context), text(text), reversed(reversed) {}

  const Node *build(uint64_t minNodes) {
    std::vector<Decl *> patterns;
    for (unsigned index = 0; numNodes < minNodes; ++index) patterns.push_back(pattern(index));
    ++numNodes;
    return Module::create(context, SMLoc::getFromPointer(text.data()), patterns);
  }
  uint64_t getNumNodes() const { return numNodes; }

 private:
  // A range as built, or its mirror across the text's expected end, which reverses the order of
  // every start while keeping each range as wide.
  SMRange place(SMRange range) const {
    if (!reversed) return range;
    size_t begin = size_t(range.Start.getPointer() - text.data());
    size_t end = size_t(range.End.getPointer() - text.data());
    return text.range(kTextCapacity - end, kTextCapacity - begin);
  }

  PatternDecl *pattern(unsigned index) {
    size_t start = text.size();
    const Name &name = Name::create(context, "P" + std::to_string(index),
                                    place(text.add("Pattern P" + std::to_string(index))));
    size_t bodyStart = text.size();
    text.add(" {\n");
    std::vector<Stmt *> statements;
    std::vector<VariableDecl *> vars;
    for (unsigned line = 0; line != 8; ++line) {
      if (line % 4 == 3)
        statements.push_back(erase(vars.back()));
      else
        statements.push_back(let(vars));
    }
    text.add("}\n");
    auto *body = CompoundStmt::create(context, place(text.range(bodyStart + 1, text.size() - 1)),
                                      statements);
    numNodes += 2;
    return PatternDecl::create(context, place(text.range(start, text.size() - 1)), &name,
                               std::nullopt, false, body);
  }

  LetStmt *let(std::vector<VariableDecl *> &vars) {
    size_t start = text.size() + 2;
    text.add("  let ");
    std::string varName = "v" + std::to_string(vars.size());
    const Name &name = Name::create(context, varName, place(text.add(varName)));
    text.add(" = ");
    size_t opStart = text.size();
    text.add("op<");
    auto *opName =
        OpNameDecl::create(context, Name::create(context, "calc.add", place(text.add("calc.add"))));
    text.add(">(");
    std::vector<Expr *> operands;
    for (size_t back = 1; back <= 2 && back <= vars.size(); ++back) {
      if (back == 2) text.add(", ");
      VariableDecl *operand = vars[vars.size() - back];
      operands.push_back(ref(operand));
    }
    text.add(") {");
    const Name &tag = Name::create(context, "tag", place(text.add("tag")));
    text.add(" = ");
    auto *value = AttributeExpr::create(context, place(text.add("attr<\"1\">")), "1");
    NamedAttributeDecl *attributes[] = {NamedAttributeDecl::create(context, tag, value)};
    text.add("}");
    auto *op = OperationExpr::create(context, place(text.range(opStart, text.size())), nullptr,
                                     opName, operands, {}, attributes);
    text.add(";");
    VariableDecl *var = VariableDecl::create(context, name, op->getType(), op, {});
    vars.push_back(var);
    auto *let = LetStmt::create(context, place(text.range(start, text.size())), var);
    text.add("\n");
    numNodes += 6;
    return let;
  }

  EraseStmt *erase(VariableDecl *var) {
    size_t start = text.size() + 2;
    text.add("  erase ");
    DeclRefExpr *target = ref(var);
    text.add(";");
    auto *erase = EraseStmt::create(context, place(text.range(start, text.size())), target);
    text.add("\n");
    numNodes += 1;
    return erase;
  }

  DeclRefExpr *ref(VariableDecl *var) {
    ++numNodes;
    return DeclRefExpr::create(context, place(text.add(var->getName()->getName().str())), var,
                               var->getType());
  }

  Context &context;
  SourceText &text;
  bool reversed;
  uint64_t numNodes = 0;
};

struct PositionTree {
  explicit PositionTree(bool reversed) : text(kTextCapacity) {
    RangedModuleBuilder builder(context.ast, text, reversed);
    root = builder.build(kNodes);
    numNodes = builder.getNumNodes();
    Lcg random(reversed ? 21 : 20);
    // The reversed tree's ranges lie at the far end of the storage, where its positions are too.
    size_t base = reversed ? kTextCapacity - text.size() : 0;
    for (unsigned i = 0; i != kQueries; ++i) {
      size_t offset = base + random.below(unsigned(text.size()));
      positions.push_back(SMLoc::getFromPointer(text.data() + offset));
    }
  }

  static const PositionTree &get(bool reversed) {
    static std::unique_ptr<PositionTree> trees[2];
    std::unique_ptr<PositionTree> &tree = trees[reversed];
    if (!tree) tree = std::make_unique<PositionTree>(reversed);
    return *tree;
  }

  BenchContext context;
  SourceText text;
  const Node *root = nullptr;
  uint64_t numNodes = 0;
  std::vector<SMLoc> positions;
};

uint64_t walkCount(const Node *root) {
  uint64_t count = 0;
  root->walk([&count](const Node *) { ++count; });
  return count;
}

// The index answers as findNodesAt does at the first `count` positions, the tree has as many
// nodes as were built, and most positions find a node.
bool indexAgrees(const PositionTree &tree, const LocationIndex &index, unsigned count) {
  bool ok = index.getNumNodes() == tree.numNodes && walkCount(tree.root) == tree.numNodes;
  unsigned found = 0;
  for (unsigned i = 0; i != count; ++i) {
    NodePath expected = findNodesAt(tree.root, tree.positions[i]);
    NodePath path = index.findNodesAt(tree.positions[i]);
    ok &= std::equal(path.begin(), path.end(), expected.begin(), expected.end());
    found += !expected.empty();
  }
  return ok && found * 2 > count;
}

const char *suffixOf(bool reversed) { return reversed ? "/reversed" : "/module"; }

void registerPosition(bool reversed) {
  std::string suffix = suffixOf(reversed);
  addBenchmark("Position/IndexQuery" + suffix, [reversed](benchmark::State &s) {
    const PositionTree &tree = PositionTree::get(reversed);
    LocationIndex index(tree.root);
    if (!check(s, indexAgrees(tree, index, 32), "the index agrees with findNodesAt")) return;
    BatchTimer timer(s, kQueries);
    for (auto _ : s) {
      timer.time([&] {
        for (SMLoc position : tree.positions)
          benchmark::DoNotOptimize(index.findNodesAt(position).size());
      });
    }
  });
  addBenchmark("Position/WalkQuery" + suffix, [reversed](benchmark::State &s) {
    const PositionTree &tree = PositionTree::get(reversed);
    BatchTimer timer(s, kWalkQueries);
    unsigned next = 0;
    for (auto _ : s) {
      timer.time([&] {
        for (unsigned i = 0; i != kWalkQueries; ++i, next = (next + 1) % kQueries)
          benchmark::DoNotOptimize(findNodesAt(tree.root, tree.positions[next]).size());
      });
    }
  });
  addBenchmark("Position/IndexBuild" + suffix, [reversed](benchmark::State &s) {
    const PositionTree &tree = PositionTree::get(reversed);
    if (!check(s, indexAgrees(tree, LocationIndex(tree.root), 32),
               "the index agrees with findNodesAt"))
      return;
    BatchTimer timer(s, tree.numNodes);
    for (auto _ : s) timer.time([&] { benchmark::DoNotOptimize(LocationIndex(tree.root)); });
  });
  addBenchmark("Position/Walk" + suffix, [reversed](benchmark::State &s) {
    const PositionTree &tree = PositionTree::get(reversed);
    BatchTimer timer(s, tree.numNodes);
    for (auto _ : s) timer.time([&] { benchmark::DoNotOptimize(walkCount(tree.root)); });
  });
}

}  // namespace

void registerPositionBenchmarks() {
  registerPosition(false);
  registerPosition(true);
  std::string nodes = std::to_string(PositionTree::get(false).numNodes);
  std::string tree = "module (" + nodes + " nodes, ranged over its own text)";
  std::string memory = "pre-touched; both sides make their walk's visited set per run";
  addComparison({15, "LocationIndex query vs findNodesAt walking the tree, " + tree,
                 "Position/IndexQuery/module", "Position/WalkQuery/module", 0.001,
                 "<= 0.001 (1000x faster)", "the index built outside the clock"});
  addComparison({15, "LocationIndex build vs one Node::walk, " + tree, "Position/IndexBuild/module",
                 "Position/Walk/module", 3.0, "<= 3.00", memory});
  addComparison({15,
                 "(where the time goes) LocationIndex build, ranges in reverse walking order, "
                 "vs one Node::walk",
                 "Position/IndexBuild/reversed", "Position/Walk/reversed", 0, "", memory});
}

}  // namespace tesk_bench
