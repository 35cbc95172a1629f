/*
 * Writes trees as JSON, reads them back and compares the two sides by bytes, dump, locations and
 * node counts. Most tests build a tree in one context, turn it into text with toJSON, read it into
 * the same or another context and write the copy again, so a loss in either direction shows as a
 * difference. The fixture supplies the sample's source buffer, which must be registered for
 * locations to survive. Other tests cover the reader's callbacks, invalid UTF-8, type definitions
 * the text cannot express, and very deep trees.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "DumpTestUtil.h"
#include "SampleTree.h"
#include "TwoContexts.h"
#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/TreeJSON.h"
#include "qorv/Context.h"
#include "qorv/Operation.h"
#include "support/SourceManager.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

using testing::buildSampleModule;
using testing::dump;
using testing::kSampleSource;

// With null `sources` no ranges are written, which tests use to compare trees without their
// locations.
std::string toJSON(const Node *root, const SourceManager *sources, bool pretty = false) {
  std::string text;
  raw_string_ostream os(text);
  JSONWriteOptions options;
  options.sources = sources;
  options.pretty = pretty;
  writeTreeJSON(os, root, options);
  return text;
}

// The contexts come from TwoContexts; this class adds the sources and the list of error messages
// reported to `context`.
class TreeJSONTest : public ::testing::Test, protected testing::TwoContexts {
 protected:
  // The sample text is registered first and so takes buffer id 1; a test that adds a buffer gets
  // id 2.
  TreeJSONTest() {
    sources.addBufferView("sample.tesk", kSampleSource);
    context.getDiagnosticEngine().setHandlerFn(
        [this](Diagnostic &diag) { errors.push_back(diag.getMessage().str()); });
  }

  // `resolve` is a reference to a callable, not a copy. It is used for this one call, so a lambda
  // in the calling test lives long enough. Left empty, operation names are read with no definition
  // to attach.
  Node *read(StringRef text, Context &into,
             function_ref<qorv::Operation *(StringRef)> resolve = {}) {
    JSONReadOptions options;
    options.sources = &sources;
    options.resolveOperation = resolve;
    return readTreeJSON(into, text, options);
  }

  SourceManager sources;
  std::vector<std::string> errors;
};

// Fixes the exact text of the format. Any change to field order, spacing or numbering shows up
// here first.
TEST_F(TreeJSONTest, PrettyTextOfASmallPattern) {
  // let root = op<calc.add>; erase root; in a pattern with a benefit, a comment and locations.
  const char source[] = "let root = op<calc.add>;\nerase root;";
  unsigned buffer = sources.addBufferView("tour.tesk", source);
  auto at = [&](size_t begin, size_t end) {
    return SMRange(SMLoc::getFromPointer(source + begin), SMLoc::getFromPointer(source + end));
  };
  const Name &opName = Name::create(context, "calc.add", at(14, 22));
  Expr *op = OperationExpr::create(context, at(11, 23), nullptr,
                                   OpNameDecl::create(context, opName), {}, {}, {});
  // Takes its type from the initializer, which is why the types table below has a single entry
  // shared by three nodes.
  VariableDecl *root =
      VariableDecl::create(context, Name::create(context, "root", at(4, 8)), op->getType(), op, {});
  Expr *use = DeclRefExpr::create(context, at(31, 35), root, root->getType());
  Stmt *body[] = {LetStmt::create(context, at(0, 24), root),
                  EraseStmt::create(context, at(25, 36), use)};
  // The empty SMRange leaves "range" out of the entry altogether, while the null name is written
  // as null.
  auto *pattern = PatternDecl::create(context, SMRange(), nullptr, uint16_t(1), false,
                                      CompoundStmt::create(context, SMRange(), body));
  pattern->setDocComment(context, "Erases \"root\".\n");
  // The source manager knows this buffer as 2, but the file calls it 0: its own table lists just
  // the buffer its ranges use, and sample.tesk is not in it.
  ASSERT_EQ(buffer, 2u);

  // Children come before the nodes that refer to them. The variable is stored once, as node 2, and
  // both the let statement and the reference name it by that id.
  EXPECT_EQ(toJSON(pattern, &sources, /*pretty=*/true), R"({
  "format": "tesk-ast",
  "version": 1,
  "buffers": ["tour.tesk"],
  "types": [
    {"id": 0, "kind": "Operation", "name": "calc.add"}
  ],
  "nodes": [
    {"id": 0, "kind": "OpNameDecl", "range": {"buffer": 0, "begin": 14, "end": 22, "line": 1, "column": 15}, "name": {"text": "calc.add", "range": {"buffer": 0, "begin": 14, "end": 22, "line": 1, "column": 15}}},
    {"id": 1, "kind": "OperationExpr", "range": {"buffer": 0, "begin": 11, "end": 23, "line": 1, "column": 12}, "type": 0, "nameDecl": 0, "operands": [], "resultTypes": [], "attributes": []},
    {"id": 2, "kind": "VariableDecl", "range": {"buffer": 0, "begin": 4, "end": 8, "line": 1, "column": 5}, "name": {"text": "root", "range": {"buffer": 0, "begin": 4, "end": 8, "line": 1, "column": 5}}, "type": 0, "initExpr": 1, "constraints": []},
    {"id": 3, "kind": "LetStmt", "range": {"buffer": 0, "begin": 0, "end": 24, "line": 1, "column": 1}, "varDecl": 2},
    {"id": 4, "kind": "DeclRefExpr", "range": {"buffer": 0, "begin": 31, "end": 35, "line": 2, "column": 7}, "type": 0, "decl": 2},
    {"id": 5, "kind": "EraseStmt", "range": {"buffer": 0, "begin": 25, "end": 36, "line": 2, "column": 1}, "rootOp": 4},
    {"id": 6, "kind": "CompoundStmt", "children": [3, 5]},
    {"id": 7, "kind": "PatternDecl", "name": null, "docComment": "Erases \"root\".\n", "benefit": 1, "recursion": false, "body": 6}
  ],
  "root": 7
}
)");
  // Without a source manager no range is written, and the compact form has no white space.
  EXPECT_EQ(
      toJSON(root, nullptr),
      R"({"format":"tesk-ast","version":1,"buffers":[],"types":[{"id":0,"kind":"Operation","name":"calc.add"}],"nodes":[{"id":0,"kind":"OpNameDecl","name":{"text":"calc.add"}},{"id":1,"kind":"OperationExpr","type":0,"nameDecl":0,"operands":[],"resultTypes":[],"attributes":[]},{"id":2,"kind":"VariableDecl","name":{"text":"root"},"type":0,"initExpr":1,"constraints":[]}],"root":2}
)");
}

// The nodes reachable from `root`, each once, and the distinct types they hold.
struct Census {
  std::vector<const Node *> nodes;
  // Type identity is the pointer, so two types that print alike but differ in memory count as two.
  std::set<const void *> types;
};

// The order of `nodes` is that of the walk, so two trees of the same shape can be compared index
// by index.
Census census(const Node *root) {
  Census result;
  root->walk([&](const Node *node) {
    result.nodes.push_back(node);
    if (auto *expr = dyn_cast<Expr>(node))
      result.types.insert(expr->getType().getAsOpaquePointer());
    // A variable declaration is not an expression, so its type needs a case of its own.
    if (auto *var = dyn_cast<VariableDecl>(node))
      result.types.insert(var->getType().getAsOpaquePointer());
  });
  return result;
}

// Runs the round trip for both layouts, since pretty and compact text must carry the same tree.
TEST_F(TreeJSONTest, EveryKindRoundTripsToTheSameBytesDumpLocationsAndCounts) {
  Module *original = buildSampleModule(context);
  for (bool pretty : {false, true}) {
    SCOPED_TRACE(pretty ? "pretty" : "compact");
    std::string written = toJSON(original, &sources, pretty);
    Node *copy = read(written, fresh());
    ASSERT_NE(copy, nullptr) << (errors.empty() ? "" : errors[0]);
    EXPECT_EQ(toJSON(copy, &sources, pretty), written);
    EXPECT_EQ(dump(copy), dump(original));

    // The same buffer text is registered, so every location comes back as the same pointer.
    Census before = census(original), after = census(copy);
    std::set<const void *> kinds;
    for (const Node *node : before.nodes) kinds.insert(node->getTypeID().getAsOpaquePointer());
    // Each NODE entry in the included list expands to +1, so the sum is the number of node kinds.
    // A kind added to the list fails the check below until the sample tree contains it.
    constexpr size_t kNumKinds = 0
#define NODE(Class, Base) +1
#include "ast/NodeKinds.def"
        ;
    EXPECT_EQ(kinds.size(), kNumKinds) << "the sample tree misses a kind";
    // Fatal, because the loop below uses one index for both lists.
    ASSERT_EQ(after.nodes.size(), before.nodes.size());
    EXPECT_EQ(after.types.size(), before.types.size());
    for (size_t i = 0; i != before.nodes.size(); ++i) {
      EXPECT_EQ(after.nodes[i]->getTypeID(), before.nodes[i]->getTypeID()) << i;
      EXPECT_TRUE(after.nodes[i]->getLoc() == before.nodes[i]->getLoc()) << i;
      auto *beforeDecl = dyn_cast<Decl>(before.nodes[i]);
      if (!beforeDecl) continue;
      auto *afterDecl = cast<Decl>(after.nodes[i]);
      // Compares presence alone; the comment's text is already covered by the byte comparison
      // above.
      EXPECT_EQ(afterDecl->getDocComment().has_value(), beforeDecl->getDocComment().has_value());
      if (beforeDecl->getName()) {
        // A name has its own range, separate from the declaration's, so it is checked on its own.
        EXPECT_TRUE(afterDecl->getName()->getLoc() == beforeDecl->getName()->getLoc()) << i;
      }
    }
  }
  EXPECT_TRUE(errors.empty());
}

// The reader names each node it builds by its index in the nodes table: the entry of that id in
// the text has the node's kind, every node of the tree is named once, the root last. A read that
// fails has named the nodes before the faulty entry.
TEST_F(TreeJSONTest, NodeBuiltNamesEachNodeByItsTableIndex) {
  std::string written = toJSON(buildSampleModule(context), &sources);
  std::vector<const Node *> built;
  // Comparing the id with the number of nodes seen so far proves that ids arrive as 0, 1, 2 and so
  // on, with no gap.
  auto noteBuilt = [&](const Node *node, size_t id) {
    EXPECT_EQ(id, built.size());
    built.push_back(node);
  };
  JSONReadOptions options;
  options.sources = &sources;
  options.nodeBuilt = noteBuilt;
  Node *copy = readTreeJSON(other, written, options);
  ASSERT_NE(copy, nullptr);
  ASSERT_FALSE(built.empty());
  EXPECT_EQ(built.back(), copy);
  // Entries in the types table also start with an id and a kind, so searches must begin after this
  // point.
  size_t nodesTable = written.find("\"nodes\":[");
  ASSERT_NE(nodesTable, std::string::npos);
  std::set<const Node *> reachable;
  copy->walk([&](const Node *node) { reachable.insert(node); });
  EXPECT_EQ(std::set<const Node *>(built.begin(), built.end()), reachable);
  // The sets above would hide a node named twice; equal sizes rule that out.
  EXPECT_EQ(built.size(), reachable.size());
  for (size_t id = 0; id != built.size(); ++id) {
    std::string line = dump(built[id]);
    // Drops the first character of the dump and stops before its first space, which leaves the
    // kind.
    std::string kind = line.substr(1, line.find(' ') - 1);
    std::string entry = "{\"id\":" + std::to_string(id) + ",\"kind\":\"" + kind + "\"";
    EXPECT_NE(written.find(entry, nodesTable), std::string::npos) << entry;
  }

  std::string broken = written;
  std::string entry = "{\"id\":5,";
  size_t at = broken.find(entry, nodesTable);
  ASSERT_NE(at, std::string::npos);
  // The unknown field makes entry 5 fail, after entries 0 to 4 have been built.
  broken.replace(at, entry.size(), "{\"id\":5,\"extra\":0,");
  // The callback compares ids with the size of this list, so a second read must start from an
  // empty one.
  built.clear();
  EXPECT_EQ(readTreeJSON(other, broken, options), nullptr);
  EXPECT_EQ(built.size(), 5u);
}

// The other source manager holds the same text under another name. Buffers are matched by name, so
// the ranges are dropped, and this is not an error.
TEST_F(TreeJSONTest, RangesIntoAnUnknownBufferBecomeNull) {
  Module *original = buildSampleModule(context);
  std::string written = toJSON(original, &sources);
  SourceManager otherSources;
  otherSources.addBuffer("elsewhere.tesk", kSampleSource);
  JSONReadOptions options;
  options.sources = &otherSources;
  Node *copy = readTreeJSON(context, written, options);
  ASSERT_NE(copy, nullptr);
  for (const Node *node : census(copy).nodes) EXPECT_FALSE(node->getLoc().isValid());
  // Even with `sources` given, a copy without locations is written like the original without them,
  // buffers table included.
  EXPECT_EQ(toJSON(copy, &sources), toJSON(original, nullptr));
  EXPECT_EQ(dump(copy), dump(original));
}

TEST_F(TreeJSONTest, OperationDefinitionsComeFromTheCallback) {
  // Just its address matters: the test checks that this pointer ends up in the type.
  qorv::Operation add;
  std::vector<std::string> asked;
  auto resolve = [&](StringRef name) -> qorv::Operation * {
    asked.push_back(name.str());
    return name == "calc.add" ? &add : nullptr;
  };
  Module *original = buildSampleModule(context);
  Node *copy = read(toJSON(original, nullptr), context, resolve);
  ASSERT_NE(copy, nullptr);
  const OperationExpr *op = nullptr;
  copy->walk([&](const Node *node) {
    if (auto *found = dyn_cast<OperationExpr>(node)) op = found;
  });
  ASSERT_NE(op, nullptr);
  // The type is taken from the expression, so this shows that the resolved definition reaches the
  // nodes and not just the types table.
  EXPECT_EQ(OperationType(op->getType().getImpl()).getQORVOperation(), &add);
  // Once for the type table's entry and once for the expression.
  EXPECT_EQ(asked, (std::vector<std::string>{"calc.add", "calc.add"}));
}

// The file cannot tell operation definitions apart, so types that differ only in theirs are
// one entry, and the text read back is written the same way.
TEST_F(TreeJSONTest, TypesThatDifferOnlyInTheirDefinitionAreOneEntry) {
  qorv::Operation first, second;
  // Same name, different definition pointers, so the context holds two distinct range types.
  Type types[] = {RangeType::get(context, OperationType::get(context, "calc.add", &first)),
                  RangeType::get(context, OperationType::get(context, "calc.add", &second))};
  ASSERT_NE(types[0], types[1]);
  Expr *elements[] = {TypeExpr::create(context, SMRange(), "a"),
                      TypeExpr::create(context, SMRange(), "b")};
  Expr *call = CallExpr::create(context, SMRange(), elements[0], {elements[1]}, types[1]);
  // One expression uses each of the two types, so the writer meets both. Expressions can stand as
  // statements here.
  Stmt *body[] = {MemberAccessExpr::create(context, SMRange(), elements[0], "m", types[0]), call};
  std::string written = toJSON(CompoundStmt::create(context, SMRange(), body), nullptr);
  // One Operation and one Range remain, and the Range refers to its element by an earlier id. The
  // third entry is the type of the two type expressions.
  EXPECT_NE(
      written.find(
          R"("types":[{"id":0,"kind":"Operation","name":"calc.add"},{"id":1,"kind":"Range","element":0},{"id":2,"kind":"Type"}],)"),
      std::string::npos)
      << written;
  Node *copy = read(written, context);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(toJSON(copy, nullptr), written);
}

TEST_F(TreeJSONTest, TextsAreEscapedAndInvalidUTF8IsReplaced) {
  // Hex escapes take as many hex digits as follow, so the space after \xff is needed: without it
  // the e of "end" would be read as part of the escape.
  std::string awkward = "q\"b\\n\n\t\x01 \xc3\xa9 \xff end";
  auto *literal = AttributeExpr::create(context, SMRange(), awkward);
  std::string written = toJSON(literal, nullptr);
  EXPECT_NE(written.find(R"("value":"q\"b\\n\n\t\u0001 )"), std::string::npos) << written;
  EXPECT_EQ(written.find('\xff'), std::string::npos);
  Node *copy = read(written, context);
  ASSERT_NE(copy, nullptr);
  // The invalid byte comes back as U+FFFD, three bytes. The loss happens once: the replacement is
  // valid UTF-8, so the next write gives the same text.
  EXPECT_EQ(cast<AttributeExpr>(copy)->getValue().str(),
            "q\"b\\n\n\t\x01 \xc3\xa9 \xef\xbf\xbd end");
  EXPECT_EQ(toJSON(copy, nullptr), written);
}

// A chain of a million member accesses is written and read with no recursion: the default
// stack of the test's thread would not hold a frame per level.
TEST_F(TreeJSONTest, MillionDeepMemberAccessChainOnTheDefaultStack) {
  constexpr size_t kDepth = 1000000;
  Type value = ValueType::get(context);
  const Expr *chain = AttributeExpr::create(context, SMRange(), "base");
  // Each step wraps the chain so far as its parent expression, so `chain` ends as the outermost
  // access and "base" lies a million levels down.
  for (size_t i = 0; i != kDepth; ++i)
    chain = MemberAccessExpr::create(context, SMRange(), chain, "m", value);
  std::string written = toJSON(chain, nullptr);
  Node *copy = read(written, other);
  ASSERT_NE(copy, nullptr);
  size_t depth = 0;
  const Expr *cursor = cast<Expr>(copy);
  // Goes down with a loop for the same reason: a recursive check could overflow the stack by
  // itself.
  while (auto *access = dyn_cast<MemberAccessExpr>(cursor)) {
    cursor = access->getParentExpr();
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
  EXPECT_EQ(cast<AttributeExpr>(cursor)->getValue(), "base");
  EXPECT_EQ(toJSON(copy, nullptr), written);
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
