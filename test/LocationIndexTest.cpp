#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "EightMiBStack.h"
#include "ast/Context.h"
#include "ast/LocationIndex.h"
#include "ast/Nodes.h"
#include "ast/Traversal.h"
#include "ast/Types.h"
#include "qorv/Context.h"
#include "support/SourceManager.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

using Path = std::vector<const Node *>;

Path toPath(ArrayRef<const Node *> nodes) { return Path(nodes.begin(), nodes.end()); }

// The answer worked out the plain way: a recursive walk that records every node's first place
// with the whole chain above it, then the deepest place whose range holds the position, the
// first one winning a tie.
class BruteForce {
 public:
  explicit BruteForce(const Node *root) {
    if (root) collect(root);
  }

  Path at(const char *position) const {
    const Path *best = nullptr;
    for (const Path &place : places) {
      SMRange range = place.back()->getLoc();
      std::less<const char *> before;
      bool holds = range.Start.isValid() && !before(position, range.Start.getPointer()) &&
                   before(position, range.End.getPointer());
      if (holds && (!best || place.size() > best->size())) best = &place;
    }
    return best ? *best : Path();
  }

 private:
  void collect(const Node *node) {
    if (!seen.insert(node).second) return;
    open.push_back(node);
    places.push_back(open);
    forEachChild(node, [&](const Node *child) { collect(child); });
    open.pop_back();
  }

  std::set<const Node *> seen;
  Path open;
  std::vector<Path> places;
};

// Every position of `text`: the brute force, the one-off query and the index agree on each.
void expectAgreementEverywhere(const Node *root, const std::string &text) {
  BruteForce expected(root);
  LocationIndex index(root);
  NodePath reused;
  for (size_t offset = 0; offset != text.size(); ++offset) {
    const char *position = text.data() + offset;
    SMLoc loc = SMLoc::getFromPointer(position);
    Path want = expected.at(position);
    Path found = toPath(findNodesAt(root, loc));
    ASSERT_EQ(found, want) << "findNodesAt at offset " << offset;
    ASSERT_EQ(toPath(index.findNodesAt(loc)), want) << "the index at offset " << offset;
    index.findNodesAt(loc, reused);
    ASSERT_EQ(toPath(reused), want) << "the index, into a reused path, at offset " << offset;
    ASSERT_EQ(index.findInnermost(loc), want.empty() ? nullptr : want.back());
  }
}

class LocationIndexTest : public ::testing::Test {
 protected:
  LocationIndexTest() : context(qorvContext) {}

  // The range of `token` at its `occurrence`-th appearance (from 0) in `text`.
  static SMRange rangeOf(const std::string &text, const char *token, unsigned occurrence = 0) {
    size_t at = text.find(token);
    while (occurrence-- != 0) at = text.find(token, at + 1);
    EXPECT_NE(at, std::string::npos) << token;
    const char *start = text.data() + at;
    return SMRange(SMLoc::getFromPointer(start), SMLoc::getFromPointer(start + std::strlen(token)));
  }
  SMRange span(size_t begin, size_t end) const {
    return SMRange(SMLoc::getFromPointer(buffer.data() + begin),
                   SMLoc::getFromPointer(buffer.data() + end));
  }
  SMLoc at(size_t offset) const { return SMLoc::getFromPointer(buffer.data() + offset); }

  Type value() { return ValueType::get(context); }

  qorv::Context qorvContext;
  Context context;
  std::string buffer = std::string(64, '.');
};

// A module as a front end builds it: the variable is shared by its let and its three uses, the
// second pattern has neither name nor range, the module's own range is empty, a declaration's
// range is its name's, and one replacement value has an empty range.
class ModuleFixture : public LocationIndexTest {
 protected:
  ModuleFixture() {
    sources.addBufferView("module.tesk", source);
    const Name &varName = Name::create(context, "x", rangeOf(source, "x"));
    auto *opName =
        OpNameDecl::create(context, Name::create(context, "calc.add", rangeOf(source, "calc.add")));
    auto *op = OperationExpr::create(context, rangeOf(source, "op<calc.add>"), nullptr, opName, {},
                                     {}, {});
    VariableDecl *var = VariableDecl::create(context, varName, op->getType(), op, {});
    auto *let = LetStmt::create(context, rangeOf(source, "let x = op<calc.add>;"), var);
    auto ref = [&](unsigned occurrence) {
      return DeclRefExpr::create(context, rangeOf(source, "x", occurrence), var, var->getType());
    };
    auto *erase = EraseStmt::create(context, rangeOf(source, "erase x;"), ref(1));
    auto *first = PatternDecl::create(
        context, rangeOf(source, "Pattern P {\n  let x = op<calc.add>;\n  erase x;\n}"),
        &Name::create(context, "P", nameOfFirstPattern()), std::nullopt, false,
        CompoundStmt::create(context, rangeOf(source, "{\n  let x = op<calc.add>;\n  erase x;\n}"),
                             {let, erase}));
    Expr *values[] = {ref(3), AttributeExpr::create(context, emptyAt("with"), "0")};
    auto *replace =
        ReplaceStmt::create(context, rangeOf(source, "replace x with (x);"), ref(2), values);
    auto *second = PatternDecl::create(
        context, SMRange(), nullptr, std::nullopt, false,
        CompoundStmt::create(context, rangeOf(source, "{\n  replace x with (x);\n}"), {replace}));
    Decl *decls[] = {first, second};
    module = Module::create(context, SMLoc::getFromPointer(source.data()), decls);
  }

  SMRange nameOfFirstPattern() const {
    const char *name = source.data() + source.find("P {");
    return SMRange(SMLoc::getFromPointer(name), SMLoc::getFromPointer(name + 1));
  }
  SMRange emptyAt(const char *token) const {
    SMLoc start = rangeOf(source, token).Start;
    return SMRange(start, start);
  }
  std::string pathText(size_t offset) {
    std::string text;
    raw_string_ostream os(text);
    printNodePath(os, findNodesAt(module, SMLoc::getFromPointer(source.data() + offset)), sources);
    os.flush();
    return text;
  }

  std::string source =
      "Pattern P {\n"
      "  let x = op<calc.add>;\n"
      "  erase x;\n"
      "}\n"
      "Pattern {\n"
      "  replace x with (x);\n"
      "}\n";
  SourceManager sources;
  Module *module = nullptr;
};

TEST_F(ModuleFixture, AgreesWithTheBruteForceOnEveryOffset) {
  expectAgreementEverywhere(module, source);
}

TEST_F(ModuleFixture, PathsReadAsTheCommandPrintsThem) {
  struct Case {
    const char *what;
    size_t offset;
    const char *path;
  };
  size_t letName = source.find("x");
  size_t use = source.find("x", source.find("erase"));
  size_t secondUse = source.find("x", source.find("replace"));
  const Case cases[] = {
      {"the first byte: the module's range is empty, the pattern's holds it", 0,
       "Module 1:1-1:1\n"
       "PatternDecl P 1:1-4:2\n"},
      {"a declaration's range is its name", letName,
       "Module 1:1-1:1\n"
       "PatternDecl P 1:1-4:2\n"
       "CompoundStmt 1:11-4:2\n"
       "LetStmt 2:3-2:24\n"
       "VariableDecl x 2:7-2:8\n"},
      {"the operation's name declaration lies inside the operation", source.find("calc"),
       "Module 1:1-1:1\n"
       "PatternDecl P 1:1-4:2\n"
       "CompoundStmt 1:11-4:2\n"
       "LetStmt 2:3-2:24\n"
       "VariableDecl x 2:7-2:8\n"
       "OperationExpr 2:11-2:23\n"
       "OpNameDecl calc.add 2:14-2:22\n"},
      {"a use finds the reference, not the shared declaration", use,
       "Module 1:1-1:1\n"
       "PatternDecl P 1:1-4:2\n"
       "CompoundStmt 1:11-4:2\n"
       "EraseStmt 3:3-3:11\n"
       "DeclRefExpr 3:9-3:10\n"},
      {"a pattern without a range stays on the path", secondUse,
       "Module 1:1-1:1\n"
       "PatternDecl (no location)\n"
       "CompoundStmt 5:9-7:2\n"
       "ReplaceStmt 6:3-6:22\n"
       "DeclRefExpr 6:11-6:12\n"},
      {"an empty range holds nothing", source.find("with"),
       "Module 1:1-1:1\n"
       "PatternDecl (no location)\n"
       "CompoundStmt 5:9-7:2\n"
       "ReplaceStmt 6:3-6:22\n"},
      {"the newline after the last brace is in no range", source.size() - 1, ""},
  };
  for (const Case &c : cases) EXPECT_EQ(pathText(c.offset), c.path) << c.what;
}

TEST_F(LocationIndexTest, NothingToFind) {
  CompoundStmt *leaf = CompoundStmt::create(context, span(10, 20), {});
  LocationIndex empty;
  LocationIndex ofNull(nullptr);
  LocationIndex ofLeaf(leaf);
  EXPECT_EQ(ofLeaf.getNumNodes(), 1u);
  for (SMLoc loc : {SMLoc(), at(0), at(9), at(20), at(63)}) {
    EXPECT_TRUE(findNodesAt(leaf, loc).empty());
    EXPECT_TRUE(findNodesAt(nullptr, loc).empty());
    EXPECT_TRUE(empty.findNodesAt(loc).empty());
    EXPECT_TRUE(ofNull.findNodesAt(loc).empty());
    EXPECT_TRUE(ofLeaf.findNodesAt(loc).empty());
    EXPECT_EQ(ofLeaf.findInnermost(loc), nullptr);
  }
  EXPECT_EQ(toPath(ofLeaf.findNodesAt(at(10))), Path{leaf});
  EXPECT_EQ(toPath(ofLeaf.findNodesAt(at(19))), Path{leaf});
}

// Which range holds a position: the ends are exclusive, and a range that is empty, reversed or
// without a start holds nothing, even when a child below it holds the position.
TEST_F(LocationIndexTest, WhichRangesHoldAPosition) {
  struct Case {
    const char *what;
    SMRange range;
    size_t offset;
    bool holds;
  };
  const Case cases[] = {
      {"the start", span(10, 12), 10, true},
      {"inside", span(10, 12), 11, true},
      {"the end", span(10, 12), 12, false},
      {"before", span(10, 12), 9, false},
      {"empty", span(10, 10), 10, false},
      {"reversed", span(12, 10), 11, false},
      {"no start", SMRange(SMLoc(), at(12)), 5, false},
      {"none", SMRange(), 5, false},
  };
  for (const Case &c : cases) {
    auto *node = AttributeExpr::create(context, c.range, "0");
    auto *root = CompoundStmt::create(context, SMRange(), {node});
    Path want = c.holds ? Path{root, node} : Path();
    EXPECT_EQ(toPath(findNodesAt(root, at(c.offset))), want) << c.what;
    EXPECT_EQ(toPath(LocationIndex(root).findNodesAt(at(c.offset))), want) << c.what;
  }
}

// Deeper wins over a wider or earlier range; at equal depth the first in walking order wins; a
// shared node counts at its first place only, deep under `inner`, even though it is also a
// direct child of the root and `middle`, one level deeper than that second place, holds the
// same positions.
TEST_F(LocationIndexTest, DepthTiesAndFirstPlaces) {
  auto *shared = AttributeExpr::create(context, span(30, 34), "0");
  auto *inner = CompoundStmt::create(context, SMRange(), {shared});
  auto *outer = CompoundStmt::create(context, SMRange(), {inner});
  auto *middle = CompoundStmt::create(context, span(28, 40), {});
  auto *left = AttributeExpr::create(context, span(10, 16), "0");
  auto *right = AttributeExpr::create(context, span(12, 20), "0");
  auto *wide = CompoundStmt::create(context, span(8, 24), {left, right});
  auto *root = CompoundStmt::create(context, span(0, 50), {wide, outer, shared, middle});

  struct Case {
    size_t offset;
    Path path;
  };
  const Case cases[] = {
      {5, {root}},
      {9, {root, wide}},
      {12, {root, wide, left}},   // left and right tie; left comes first
      {16, {root, wide, right}},  // left has ended
      {22, {root, wide}},
      {29, {root, middle}},
      {31, {root, outer, inner, shared}},  // the first place, three deep, beats middle
      {36, {root, middle}},
      {45, {root}},
      {50, {}},
  };
  LocationIndex index(root);
  EXPECT_EQ(index.getNumNodes(), 8u);
  for (const Case &c : cases) {
    EXPECT_EQ(toPath(findNodesAt(root, at(c.offset))), c.path) << "offset " << c.offset;
    EXPECT_EQ(toPath(index.findNodesAt(at(c.offset))), c.path) << "offset " << c.offset;
  }
  expectAgreementEverywhere(root, buffer);
}

// A child that reaches past its parent's end: the deeper child still holds the positions past
// the parent, and ties with a later node of its depth, which it precedes in walking order.
TEST_F(LocationIndexTest, ChildReachingPastItsParent) {
  auto *b = AttributeExpr::create(context, span(10, 35), "0");
  auto *a = CompoundStmt::create(context, span(5, 30), {b});
  auto *d = AttributeExpr::create(context, span(33, 36), "0");
  auto *c = CompoundStmt::create(context, span(32, 38), {d});
  auto *root = CompoundStmt::create(context, span(0, 40), {a, c});

  struct Case {
    size_t offset;
    Path path;
  };
  const Case cases[] = {
      {7, {root, a}},     {12, {root, a, b}}, {31, {root, a, b}}, {34, {root, a, b}},
      {35, {root, c, d}}, {36, {root, c}},    {38, {root}},       {40, {}},
  };
  LocationIndex index(root);
  for (const Case &c : cases) {
    EXPECT_EQ(toPath(findNodesAt(root, at(c.offset))), c.path) << "offset " << c.offset;
    EXPECT_EQ(toPath(index.findNodesAt(at(c.offset))), c.path) << "offset " << c.offset;
  }
  expectAgreementEverywhere(root, buffer);
}

// Random graphs of blocks over shared leaves and blocks, with ranges of every sort: missing,
// empty, reversed, nested, overlapping, out of walking order. Many of them make the starts
// unsorted, which the index must sort.
TEST_F(LocationIndexTest, RandomGraphsAgreeWithTheBruteForce) {
  std::mt19937 random(20240611);
  auto pick = [&](unsigned below) { return unsigned(random() % below); };
  for (unsigned round = 0; round != 300; ++round) {
    auto randomRange = [&]() -> SMRange {
      switch (pick(10)) {
        case 0:
          return SMRange();
        case 1: {
          size_t at = 4 + pick(56);
          return span(at, at);
        }
        case 2:
          return span(30 + pick(30), 4 + pick(26));
        default: {
          size_t start = 4 + pick(56);
          return span(start, start + 1 + pick(unsigned(60 - start)));
        }
      }
    };
    std::vector<Stmt *> made;
    unsigned count = 1 + pick(40);
    for (unsigned i = 0; i != count; ++i) {
      if (made.empty() || pick(3) == 0) {
        made.push_back(AttributeExpr::create(context, randomRange(), "0"));
        continue;
      }
      std::vector<Stmt *> children;
      for (unsigned n = pick(4); n != 0; --n) children.push_back(made[pick(unsigned(made.size()))]);
      made.push_back(CompoundStmt::create(context, randomRange(), children));
    }
    std::vector<Stmt *> top(made.end() - std::min<size_t>(made.size(), 3), made.end());
    auto *root = CompoundStmt::create(context, randomRange(), top);
    expectAgreementEverywhere(root, buffer);
    if (::testing::Test::HasFatalFailure()) {
      ADD_FAILURE() << "round " << round;
      return;
    }
  }
}

// A chain a million blocks deep, each range inside the one above: the middle position is held
// by every level, so the path is the whole chain; near the edges only the outer levels hold it.
TEST_F(LocationIndexTest, MillionDeepChain) {
  testing::runOnEightMiBStack([&] {
    constexpr size_t kDepth = 1000000;
    std::string text(2 * kDepth + 2, '.');
    auto spanOf = [&](size_t begin, size_t end) {
      return SMRange(SMLoc::getFromPointer(text.data() + begin),
                     SMLoc::getFromPointer(text.data() + end));
    };
    Stmt *node = AttributeExpr::create(context, spanOf(kDepth, kDepth + 1), "0");
    for (size_t level = kDepth; level-- != 0;)
      node = CompoundStmt::create(context, spanOf(level, 2 * kDepth + 1 - level), {node});
    const Node *root = node;

    LocationIndex index(root);
    EXPECT_EQ(index.getNumNodes(), kDepth + 1);
    struct Case {
      size_t offset, pathSize;
    };
    for (Case c : {Case{kDepth, kDepth + 1}, Case{0, 1}, Case{3, 4}, Case{2 * kDepth, 1},
                   Case{2 * kDepth - 2, 3}, Case{2 * kDepth + 1, 0}}) {
      SMLoc loc = SMLoc::getFromPointer(text.data() + c.offset);
      NodePath path = findNodesAt(root, loc);
      ASSERT_EQ(path.size(), c.pathSize) << "offset " << c.offset;
      for (size_t level = 0; level != path.size(); ++level)
        ASSERT_EQ(path[level]->getLoc().Start.getPointer(), text.data() + level)
            << "level " << level;
      EXPECT_EQ(toPath(index.findNodesAt(loc)), toPath(path)) << "offset " << c.offset;
    }
  });
}

// The command's lines: kind, name when there is one, and range; names that could break the line
// or reach the terminal as control bytes are escaped.
TEST_F(LocationIndexTest, PrintsAPathOneNodePerLine) {
  SourceManager sources;
  std::string text = "let a = op<calc.sub>;\nerase a;\n";
  sources.addBufferView("input.tesk", text);
  std::string elsewhere = "outside";
  auto *hostile = OpNameDecl::create(
      context, Name::create(context, "calc.\n\x1b[31mred\\", rangeOf(text, "calc.sub")));
  auto *var = VariableDecl::create(context, Name::create(context, "a", rangeOf(text, "a")), value(),
                                   nullptr, {});
  auto *nowhere = AttributeExpr::create(context, rangeOf(elsewhere, "side"), "0");
  auto *erase = EraseStmt::create(context, rangeOf(text, "erase a;"),
                                  AttributeExpr::create(context, SMRange(), "0"));
  auto *block = CompoundStmt::create(context, SMRange(), {});
  const Node *path[] = {block, erase, var, hostile, nowhere};

  std::string out;
  raw_string_ostream os(out);
  printNodePath(os, path, sources);
  os.flush();
  EXPECT_EQ(out,
            "CompoundStmt (no location)\n"
            "EraseStmt 2:1-2:9\n"
            "VariableDecl a 1:5-1:6\n"
            "OpNameDecl calc.\\x0a\\x1b[31mred\\x5c 1:12-1:20\n"
            "AttributeExpr (outside the sources)\n");
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
