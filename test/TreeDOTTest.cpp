#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EightMiBStack.h"
#include "TestTreeBuilder.h"
#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/TreeDOT.h"
#include "ast/Types.h"
#include "qorv/Context.h"
#include "support/SourceManager.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

using testing::Builder;
using testing::runOnEightMiBStack;

std::string dot(const Node *root, const DOTWriteOptions &options = {}) {
  std::string text;
  raw_string_ostream os(text);
  writeTreeDOT(os, root, options);
  return text;
}

size_t countOf(const std::string &text, const std::string &needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++count;
  return count;
}

class TreeDOTTest : public ::testing::Test {
 protected:
  qorv::Context qorvContext;
  Context context{qorvContext};
  Builder b{context};

  // Module > pattern > block holding `let v = test.op(0)` and `erase v`: the variable is reached
  // from the let and from the reference.
  const Module *sharedVariableTree() {
    OperationExpr *op = b.op(b.opName(), {b.attr()});
    VariableDecl *var = b.var(op);
    CompoundStmt *body = b.block({b.let(var), b.erase(b.ref(var))});
    PatternDecl *pattern = PatternDecl::create(context, {}, &b.name("P"), 2, true, body);
    return Module::create(context, SMLoc(), {pattern});
  }

  // The label of the one operation name declaration named `name`, as written.
  std::string opNameLabel(StringRef name, const DOTWriteOptions &options = {}) {
    std::string text = dot(OpNameDecl::create(context, b.name(name)), options);
    size_t begin = text.find("n0 [label=\"");
    size_t end = text.find("\"];\n", begin);
    if (begin == std::string::npos || end == std::string::npos) return "<no vertex>: " + text;
    begin += 11;
    return text.substr(begin, end - begin);
  }
};

TEST_F(TreeDOTTest, SharedNodeIsOneVertexWithAnEdgeFromEachParent) {
  EXPECT_EQ(dot(sharedVariableTree()),
            "digraph \"tree\" {\n"
            "  graph [ordering=out, splines=polyline];\n"
            "  node [shape=box];\n"
            "  n0 [label=\"Module\\l\"];\n"
            "  n1 [label=\"PatternDecl P\\lbenefit: 2\\lrecursion\\l\"];\n"
            "  n0 -> n1 [label=\"children[0]\"];\n"
            "  n2 [label=\"CompoundStmt\\l\"];\n"
            "  n1 -> n2 [label=\"body\"];\n"
            "  n3 [label=\"LetStmt\\l\"];\n"
            "  n2 -> n3 [label=\"children[0]\"];\n"
            "  n4 [label=\"VariableDecl v\\ltype: Value\\l\"];\n"
            "  n3 -> n4 [label=\"varDecl\"];\n"
            "  n5 [label=\"OperationExpr\\ltype: Op<test.op>\\l\"];\n"
            "  n4 -> n5 [label=\"initExpr\"];\n"
            "  n6 [label=\"OpNameDecl test.op\\l\"];\n"
            "  n5 -> n6 [label=\"nameDecl\"];\n"
            "  n7 [label=\"AttributeExpr\\ltype: Attr\\lvalue: \\\"0\\\"\\l\"];\n"
            "  n5 -> n7 [label=\"operands[0]\"];\n"
            "  n8 [label=\"EraseStmt\\l\"];\n"
            "  n2 -> n8 [label=\"children[1]\"];\n"
            "  n9 [label=\"DeclRefExpr\\ltype: Value\\l\"];\n"
            "  n8 -> n9 [label=\"rootOp\"];\n"
            "  n9 -> n4 [label=\"decl\", constraint=false];\n"
            "}\n");
}

// Vertices are numbered in walking order.
TEST_F(TreeDOTTest, VerticesFollowTheWalk) {
  const Module *root = sharedVariableTree();
  std::string text = dot(root);
  unsigned vertex = 0;
  root->walk([&](const Node *) {
    EXPECT_NE(text.find("  n" + std::to_string(vertex) + " [label="), std::string::npos) << vertex;
    ++vertex;
  });
  EXPECT_EQ(countOf(text, " [label=\""), vertex + countOf(text, " -> "));
}

TEST_F(TreeDOTTest, TextsAreEscapedAndCut) {
  struct Case {
    std::string name, label;
  };
  const std::string forty(40, 'a');
  const std::vector<Case> cases = {
      {"say \"hi\"", "say \\\"hi\\\""},
      {"back\\slash", "back\\\\slash"},
      {"\\N\\G\\l", "\\\\N\\\\G\\\\l"},
      {"two\nlines", "two..."},
      {"carriage\rreturn", "carriage..."},
      {"<b>bold</b> <br/>", "<b>bold</b> <br/>"},
      {"{a|b} <port>", "{a|b} <port>"},
      {"&lt;tag&gt; &#65;", "&amp;lt;tag&amp;gt; &amp;#65;"},
      {"tab\there\x7f", "tab\\\\09here\\\\7F"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82"},
      {"bad\xff"
       "byte",
       "bad\\\\FFbyte"},
      {"lone\xc3", "lone\\\\C3"},
      {"overlong\xc0\xaf", "overlong\\\\C0\\\\AF"},
      {"surrogate\xed\xa0\x80", "surrogate\\\\ED\\\\A0\\\\80"},
      {"nonchar\xef\xbf\xbe", "nonchar\\\\EF\\\\BF\\\\BE"},
      {forty, forty},
      {forty + "b", forty + "..."},
      // A cut never splits a sequence: the two-byte letter at bytes 39 and 40 goes whole.
      {std::string(39, 'a') + "\xc3\xa9", std::string(39, 'a') + "..."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(opNameLabel(c.name), "OpNameDecl " + c.label + "\\l");
  }
  DOTWriteOptions wide;
  wide.maxTextBytes = 100;
  EXPECT_EQ(opNameLabel(forty + "b", wide), "OpNameDecl " + forty + "b\\l");
}

TEST_F(TreeDOTTest, GraphNameAndLongTypesAreEscapedAndCut) {
  std::vector<Type> elements(100, b.value());
  // A type printed far past the cut is shown by its beginning.
  DeclRefExpr *ref = DeclRefExpr::create(context, {}, b.var(), TupleType::get(context, elements));
  DOTWriteOptions options;
  options.graphName = "my \"graph\"\n";
  std::string text = dot(ref, options);
  EXPECT_EQ(text.substr(0, text.find('{')), "digraph \"my \\\"graph\\\"\\\\0A\" ");
  EXPECT_NE(
      text.find("n0 [label=\"DeclRefExpr\\ltype: Tuple<Value, Value, Value, Value, Value,...\\l"),
      std::string::npos)
      << text;
}

// Sixty levels of a tuple of two copies of one tuple: a text of about 2^63 bytes, shown by its
// beginning without making the rest.
TEST_F(TreeDOTTest, TypeOfSharedTuplesIsCutWithoutPrintingItWhole) {
  Type type = b.value();
  StringRef names[] = {"a", "b"};
  for (int level = 0; level != 60; ++level) type = TupleType::get(context, {type, type}, names);
  std::string text = dot(DeclRefExpr::create(context, {}, b.var(), type));
  EXPECT_NE(
      text.find("n0 [label=\"DeclRefExpr\\ltype: Tuple<a: Tuple<a: Tuple<a: Tuple<a: Tupl...\\l"),
      std::string::npos)
      << text;
}

TEST_F(TreeDOTTest, RangesShowWithSources) {
  SourceManager sources;
  unsigned id = sources.addBuffer("rules.tesk", "let v;\nerase v;\n");
  const char *start = sources.getBufferText(id).data();
  SMRange erase(SMLoc::getFromPointer(start + 7), SMLoc::getFromPointer(start + 15));
  SMRange name(SMLoc::getFromPointer(start + 4), SMLoc::getFromPointer(start + 5));
  VariableDecl *var =
      VariableDecl::create(context, Name::create(context, "v", name), b.value(), nullptr, {});
  EraseStmt *root = EraseStmt::create(context, erase, b.ref(var));
  DOTWriteOptions options;
  options.sources = &sources;
  std::string text = dot(root, options);
  EXPECT_NE(text.find("n0 [label=\"EraseStmt\\lloc: rules.tesk:2:1-2:9\\l\"];"), std::string::npos)
      << text;
  // A node without a range, and any node when no sources are given, shows none.
  EXPECT_NE(text.find("n1 [label=\"DeclRefExpr\\ltype: Value\\l\"];"), std::string::npos) << text;
  EXPECT_EQ(dot(root).find("loc:"), std::string::npos);
}

TEST_F(TreeDOTTest, CutCountsTheNodesLeftOut) {
  // A block of three erases of one shared reference, and a fourth erase of a fresh one.
  DeclRefExpr *shared = b.ref(b.var());
  CompoundStmt *root =
      b.block({b.erase(shared), b.erase(shared), b.erase(shared), b.erase(b.ref(b.var()))});
  DOTWriteOptions options;
  options.maxNodes = 3;
  // Shown: the block, the first erase and the reference. Left out: the variable, three erases,
  // the fresh reference and its variable. The reference stays pointed to from where it is shown.
  EXPECT_EQ(dot(root, options),
            "digraph \"tree\" {\n"
            "  graph [ordering=out, splines=polyline];\n"
            "  node [shape=box];\n"
            "  n0 [label=\"CompoundStmt\\l\"];\n"
            "  n1 [label=\"EraseStmt\\l\"];\n"
            "  n0 -> n1 [label=\"children[0]\"];\n"
            "  n2 [label=\"DeclRefExpr\\ltype: Value\\l\"];\n"
            "  n1 -> n2 [label=\"rootOp\"];\n"
            "  n2 -> omitted [style=dashed];\n"
            "  n0 -> omitted [style=dashed];\n"
            "  omitted [label=\"6 more nodes not shown\", style=dashed];\n"
            "}\n");

  options.maxNodes = 0;
  EXPECT_EQ(dot(root, options),
            "digraph \"tree\" {\n"
            "  graph [ordering=out, splines=polyline];\n"
            "  node [shape=box];\n"
            "  omitted [label=\"9 more nodes not shown\", style=dashed];\n"
            "}\n");
  options.maxNodes = 9;
  EXPECT_EQ(dot(root, options).find("omitted"), std::string::npos);
  options.maxNodes = 8;
  EXPECT_NE(dot(root, options).find("\"1 more node not shown\""), std::string::npos);
}

TEST_F(TreeDOTTest, MillionDeepChain) {
  constexpr int kDepth = 1000000;
  const Expr *top = b.ref(b.var());
  for (int i = 0; i < kDepth; ++i) top = MemberAccessExpr::create(context, {}, top, "m", b.value());
  std::string text;
  runOnEightMiBStack([&] { text = dot(top); });
  // The accesses, the reference and the variable, each pointing to the next.
  EXPECT_EQ(countOf(text, "[label=\"MemberAccessExpr\\l"), size_t(kDepth));
  EXPECT_EQ(countOf(text, " -> "), size_t(kDepth + 1));
  EXPECT_NE(text.find("  n1000000 -> n1000001 [label=\"decl\"];\n}\n"), std::string::npos);
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
