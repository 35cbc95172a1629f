/*
 * Checks that cloneTree copies a syntax tree into a destination context with its fields, source
 * ranges and sharing intact. Small trees from the field cases exercise one field at a time, while
 * buildModule supplies a module whose declarations and references are shared. Copies are judged
 * through isStructurallyEqual, describeFirstDifference, structuralHash and the text of dump, so a
 * failure here may lie in those helpers as well as in the clone. Trees live in the context they
 * were built in, so that context has to exist for as long as they are compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DumpTestUtil.h"
#include "TreeFieldCases.h"
#include "TwoContexts.h"
#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/Traversal.h"
#include "ast/TreeClone.h"
#include "ast/TreeCompare.h"
#include "ast/Types.h"
#include "qorv/Context.h"
#include "support/Casting.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

using testing::dump;
using testing::FieldBuilder;
using testing::FieldCase;
using testing::fieldCases;
using testing::normalizeAddresses;

// Does no filtering of its own: the counts below depend on walk reporting a shared node once,
// however many parents lead to it.
std::vector<const Node *> distinctNodes(const Node *root) {
  std::vector<const Node *> nodes;
  root->walk([&](const Node *node) { nodes.push_back(node); });
  return nodes;
}

CompareOptions withLocations() {
  CompareOptions options;
  options.compareLocations = true;
  return options;
}

// A module with shared declarations: a constraint used by two variables, a variable referred to
// twice, documentation comments and ranges on every node.
const Node *buildModule(Context &c, const qorv::Operation *operation = nullptr) {
  FieldBuilder b{c, false};
  // Both variables below use this node, once with a reference range and once without. The range
  // belongs to the reference rather than to the constraint, so it has to be copied separately.
  auto *constraint = OpConstraintDecl::create(c, FieldBuilder::at(8), b.opName());
  auto *root = VariableDecl::create(c, b.name("root", FieldBuilder::at(9)), OperationType::get(c),
                                    nullptr, {ConstraintRef(constraint, FieldBuilder::at(10))});
  root->setDocComment(c, "the matched operation");
  auto *other = VariableDecl::create(c, b.name("other", FieldBuilder::at(11)),
                                     OperationType::get(c), nullptr, {ConstraintRef(constraint)});
  // The definition is null unless the caller passes one. It enters the tree through this type,
  // which the tuple's type contains as well, and through the operation expression, so a mapping
  // clone has to reach inside types too.
  Type opType = OperationType::get(c, StringRef("calc.add"), operation);
  auto *ref = DeclRefExpr::create(c, FieldBuilder::at(12), root, opType);
  auto *replacement =
      OperationExpr::create(c, FieldBuilder::at(13), operation, b.opName("calc.neg"),
                            {DeclRefExpr::create(c, FieldBuilder::at(14), root, root->getType())},
                            {b.typeExpr()}, {b.namedAttr()});
  auto *tuple = TupleExpr::create(c, FieldBuilder::at(15), {ref, b.attr()}, {"op", ""});
  auto *let = LetStmt::create(c, FieldBuilder::at(16),
                              VariableDecl::create(c, b.name("t"), tuple->getType(), tuple, {}));
  // Reusing `ref` makes the tuple and this statement share one expression, while the operand above
  // is a separate expression for the same variable. In the dump they are A15 and A20, both leading
  // to A7.
  auto *replace = ReplaceStmt::create(c, FieldBuilder::at(17), ref, {replacement});
  auto *body = b.block({LetStmt::create(c, {}, root), LetStmt::create(c, {}, other), let, replace});
  auto *pattern = PatternDecl::create(c, FieldBuilder::at(18), &b.name("P"), 2, true, body);
  pattern->setDocComment(c, "");
  auto *rewrite = b.userRewrite({b.var("in")}, {}, "return in;", nullptr);
  return Module::create(c, FieldBuilder::at(19).Start, {rewrite, pattern});
}

// A fresh context per tree and per copy, so every copy crosses contexts.
using Contexts = testing::TwoContexts;

TEST(TreeCloneTest, CopiesEveryFieldOfEveryKind) {
  for (const FieldCase &c : fieldCases()) {
    SCOPED_TRACE(c.label);
    Contexts contexts;
    FieldBuilder first{contexts.fresh(), false}, second{contexts.fresh(), true};
    const Node *a = c.build(first), *b = c.build(second);
    Context &dest = contexts.fresh();
    const Node *copyA = cloneTree(dest, a), *copyB = cloneTree(dest, b);
    ASSERT_NE(copyA, nullptr);
    EXPECT_NE(copyA, a);
    EXPECT_TRUE(isStructurallyEqual(a, copyA, withLocations()))
        << describeFirstDifference(a, copyA, withLocations());
    EXPECT_EQ(dump(copyA), dump(a));
    // The copies must differ from each other just as the case says the sources do. A clone that
    // dropped the field from both would make them equal and give an empty text. Ranges are
    // compared only for the cases about ranges.
    CompareOptions options;
    options.compareLocations = c.compareLocations;
    EXPECT_EQ(normalizeAddresses(describeFirstDifference(copyA, copyB, options)), c.difference);
  }
}

// The copy keeps what the source shares and nothing more, and lives on once the source's context
// is gone.
TEST(TreeCloneTest, CopyOutlivesTheSourceAndKeepsItsSharing) {
  qorv::Context qorvContext;
  Context dest(qorvContext);
  const Node *copy;
  std::string sourceDump;
  size_t sourceNodes;
  {
    Context source(qorvContext);
    const Node *module = buildModule(source);
    // The text and the count are taken now because the source nodes may not be touched after this
    // block. Reading the copy later can expose a pointer or string that still leads into the
    // source.
    sourceDump = dump(module);
    sourceNodes = distinctNodes(module).size();
    copy = cloneTree(dest, module);
    EXPECT_TRUE(isStructurallyEqual(module, copy, withLocations()));
  }
  EXPECT_EQ(distinctNodes(copy).size(), sourceNodes);
  EXPECT_EQ(dump(copy), sourceDump);
  // A number stands for an address and is given at its first appearance, so a repeated one means
  // the same node: A8 under both A7 and A11 is the shared constraint. Shared nodes are printed in
  // full each time they are reached.
  EXPECT_EQ(dump(copy),
            "-Module A1\n"
            " |-UserRewriteDecl A2 Name<R> ResultType<Rewrite> Code<return in;>\n"
            " | `Inputs`\n"
            " |   `-VariableDecl A3 Name<in> Type<Value>\n"
            " `-PatternDecl A4 Name<P> Benefit<2> Recursion\n"
            "   `-CompoundStmt A5\n"
            "     |-LetStmt A6\n"
            "     | `-VariableDecl A7 Name<root> Type<Op>\n"
            "     |   `Constraints`\n"
            "     |     `-OpConstraintDecl A8\n"
            "     |       `-OpNameDecl A9 Name<calc.add>\n"
            "     |-LetStmt A10\n"
            "     | `-VariableDecl A11 Name<other> Type<Op>\n"
            "     |   `Constraints`\n"
            "     |     `-OpConstraintDecl A8\n"
            "     |       `-OpNameDecl A9 Name<calc.add>\n"
            "     |-LetStmt A12\n"
            "     | `-VariableDecl A13 Name<t> Type<Tuple<op: Op<calc.add>, Attr>>\n"
            "     |   `-TupleExpr A14 Type<Tuple<op: Op<calc.add>, Attr>>\n"
            "     |     |-DeclRefExpr A15 Type<Op<calc.add>>\n"
            "     |     | `-VariableDecl A7 Name<root> Type<Op>\n"
            "     |     |   `Constraints`\n"
            "     |     |     `-OpConstraintDecl A8\n"
            "     |     |       `-OpNameDecl A9 Name<calc.add>\n"
            "     |     `-AttributeExpr A16 Value<\"0\">\n"
            "     `-ReplaceStmt A17\n"
            "       `-DeclRefExpr A15 Type<Op<calc.add>>\n"
            "         `-VariableDecl A7 Name<root> Type<Op>\n"
            "           `Constraints`\n"
            "             `-OpConstraintDecl A8\n"
            "               `-OpNameDecl A9 Name<calc.add>\n"
            "       `ReplValues`\n"
            "         `-OperationExpr A18 Type<Op<calc.neg>>\n"
            "           `-OpNameDecl A19 Name<calc.neg>\n"
            "           `Operands`\n"
            "             `-DeclRefExpr A20 Type<Op>\n"
            "               `-VariableDecl A7 Name<root> Type<Op>\n"
            "                 `Constraints`\n"
            "                   `-OpConstraintDecl A8\n"
            "                     `-OpNameDecl A9 Name<calc.add>\n"
            "           `Result Types`\n"
            "             `-TypeExpr A21 Value<\"i32\">\n"
            "           `Attributes`\n"
            "             `-NamedAttributeDecl A22 Name<value>\n"
            "               `-AttributeExpr A23 Value<\"0\">\n");
  // The copy's shared variable is one node, referred to from both references.
  auto *pattern = cast<PatternDecl>(cast<Module>(copy)->getChildren()[1]);
  auto *replace = cast<ReplaceStmt>(pattern->getBody()->getChildren()[3]);
  auto *let = cast<LetStmt>(pattern->getBody()->getChildren()[0]);
  EXPECT_EQ(cast<DeclRefExpr>(replace->getRootOp())->getDecl(), let->getVarDecl());
  EXPECT_EQ(let->getVarDecl()->getDocComment(), std::optional<StringRef>("the matched operation"));
  EXPECT_EQ(pattern->getDocComment(), std::optional<StringRef>(""));
}

TEST(TreeCloneTest, WithoutLocationsEveryRangeIsEmpty) {
  Contexts contexts;
  const Node *module = buildModule(contexts.fresh());
  CloneOptions options;
  options.keepLocations = false;
  const Node *copy = cloneTree(contexts.fresh(), module, options);
  EXPECT_TRUE(isStructurallyEqual(module, copy));
  EXPECT_FALSE(isStructurallyEqual(module, copy, withLocations()));
  size_t ranges = 0;
  // Names, constraint references and the operation's name hold ranges apart from the node's own,
  // so each is read through the node that has it. A declaration can lack a name, hence the null
  // check.
  copy->walk([&](const Node *node) {
    EXPECT_EQ(node->getLoc(), SMRange());
    if (auto *decl = dyn_cast<Decl>(node); decl && decl->getName()) {
      EXPECT_EQ(decl->getName()->getLoc(), SMRange());
    }
    if (auto *var = dyn_cast<VariableDecl>(node)) {
      for (const ConstraintRef &ref : var->getConstraints()) EXPECT_EQ(ref.refLoc, SMRange());
    }
    if (auto *op = dyn_cast<OperationExpr>(node)) {
      EXPECT_EQ(op->getNameLoc(), SMRange());
    }
    ++ranges;
  });
  // Without this count, a walk that stopped early would let the checks inside it pass unnoticed.
  EXPECT_EQ(ranges, distinctNodes(module).size());
}

TEST(TreeCloneTest, MapsOperationDefinitions) {
  Contexts contexts;
  qorv::Operation source, target;
  const Node *module = buildModule(contexts.fresh(), &source);
  CloneOptions options;
  unsigned calls = 0;
  // `source` is the only definition in the module, so being handed anything else fails, including
  // null for a type built without a definition, such as that of `root`. The exact number of calls
  // is left open.
  auto map = [&](const qorv::Operation *operation) -> qorv::Operation * {
    ++calls;
    EXPECT_EQ(operation, &source);
    return &target;
  };
  options.mapOperation = map;
  const Node *copy = cloneTree(contexts.fresh(), module, options);
  EXPECT_GT(calls, 0u);
  EXPECT_TRUE(isStructurallyEqual(copy, buildModule(contexts.fresh(), &target), withLocations()));
  // The variables of statements 0 and 1 have types without a definition, so the first mismatch is
  // the tuple type in statement 2. Both sides print alike, and only the closing note tells them
  // apart.
  EXPECT_EQ(normalizeAddresses(describeFirstDifference(module, copy)),
            "Module.children[1] PatternDecl.body CompoundStmt.children[2] LetStmt.varDecl "
            "VariableDecl.type: Tuple<op: Op<calc.add>, Attr> vs Tuple<op: Op<calc.add>, Attr> "
            "(different operation definitions)");
  // Without a map the copy refers to the same definitions.
  EXPECT_TRUE(isStructurallyEqual(module, cloneTree(contexts.fresh(), module)));
}

TEST(TreeCloneTest, IntoTheSameContext) {
  Contexts contexts;
  Context &c = contexts.fresh();
  const Node *module = buildModule(c);
  const Node *copy = cloneTree(c, module);
  std::vector<const Node *> original = distinctNodes(module), copied = distinctNodes(copy);
  ASSERT_EQ(copied.size(), original.size());
  for (size_t i = 0; i != copied.size(); ++i) EXPECT_NE(copied[i], original[i]);
  EXPECT_TRUE(isStructurallyEqual(module, copy, withLocations()));
  EXPECT_EQ(cloneTree(c, nullptr), nullptr);
}

TEST(TreeCloneTest, MillionDeepChain) {
  constexpr unsigned kDepth = 1000000;
  Contexts contexts;
  Context &c = contexts.fresh();
  // Each step wraps the previous expression, giving a single path of 1000001 nodes. Code that
  // recursed once per level would be likely to exhaust the stack.
  const Expr *expr = AttributeExpr::create(c, {}, "0");
  for (unsigned i = 0; i != kDepth; ++i)
    expr = MemberAccessExpr::create(c, {}, expr, "m", ValueType::get(c));
  const Node *copy = cloneTree(contexts.fresh(), expr);
  EXPECT_TRUE(isStructurallyEqual(expr, copy));
  unsigned depth = 0;
  for (const Node *node = copy; isa<MemberAccessExpr>(node);
       node = cast<MemberAccessExpr>(node)->getParentExpr())
    ++depth;
  EXPECT_EQ(depth, kDepth);
}

// A graph of a few thousand calls over many arena blocks, each call's arguments picked from the
// layer below so that most nodes have several parents: the copy shares exactly where the source
// does, and hashes as the source and an equal graph from another context do, while the same
// graph with one argument picked differently hashes apart.
TEST(TreeCloneTest, WideSharedGraphKeepsItsSharing) {
  constexpr unsigned kWidth = 200, kDepth = 30;
  // The leaves hold the same value and the calls have the same shape, so such graphs can differ
  // only in which nodes they share. Passing kDepth as `changedLayer` changes nothing, since
  // `level` stays below it.
  auto graph = [](Context &c, unsigned changedLayer) {
    FieldBuilder b{c, false};
    std::vector<Expr *> below, layer;
    for (unsigned i = 0; i != kWidth; ++i) below.push_back(b.attr());
    uint32_t state = 12345;
    for (unsigned level = 0; level != kDepth; ++level) {
      layer.clear();
      for (unsigned i = 0; i != kWidth; ++i) {
        std::vector<Expr *> args;
        for (int k = 0; k != 3; ++k) {
          // The fixed seed and wrapping 32-bit arithmetic repeat the same picks in each context.
          // The shift drops the low bits, which have short periods in a generator of this form.
          state = state * 1664525u + 1013904223u;
          args.push_back(below[(state >> 8) % kWidth]);
        }
        // Redirects one argument to node 0, or to node 1 if it already was node 0, so a change is
        // certain. The generator's state is untouched and the other picks stay the same.
        if (level == changedLayer && i == kWidth / 2)
          args[1] = args[1] == below[0] ? below[1] : below[0];
        // Taking below[i] as the callee gives each lower node at least one parent, so no node
        // becomes unreachable by chance and the count below is exact.
        layer.push_back(CallExpr::create(c, {}, below[i], args, b.value()));
      }
      below.swap(layer);
    }
    return b.block(std::vector<Stmt *>(below.begin(), below.end()));
  };
  Contexts contexts;
  const Node *source = graph(contexts.fresh(), kDepth);
  const Node *copy = cloneTree(contexts.fresh(), source);
  EXPECT_EQ(distinctNodes(copy).size(), distinctNodes(source).size());
  // One block, 200 attributes and 30 layers of 200 calls: 1 + 200 * 31 = 6201.
  EXPECT_EQ(distinctNodes(source).size(), 1u + kWidth * (kDepth + 1));
  EXPECT_TRUE(isStructurallyEqual(source, copy));
  EXPECT_EQ(structuralHash(copy), structuralHash(source));
  EXPECT_EQ(structuralHash(graph(contexts.fresh(), kDepth)), structuralHash(source));
  const Node *changed = graph(contexts.fresh(), kDepth / 2);
  EXPECT_FALSE(isStructurallyEqual(source, changed));
  EXPECT_NE(structuralHash(changed), structuralHash(source));
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
