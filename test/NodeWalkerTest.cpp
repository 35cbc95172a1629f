/*
 * Checks which nodes a walk over a syntax tree reports, and in what order. The tests build trees
 * by hand in the fixture's context, write down the expected list of node pointers and compare it
 * with the list a walk callback collects, so two nodes of the same kind still count as different.
 * The expected order is depth first, parent before children, and a node with several parents
 * appears once, where it is first reached. Small trees are spelled out in case tables, a larger
 * one is checked against a recursive walk written here, and two trees a million levels deep are
 * walked through runOnEightMiBStack.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "EightMiBStack.h"
#include "TestTreeBuilder.h"
#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/Types.h"
#include "qorv/Context.h"
#include "support/Casting.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

using Order = std::vector<const Node *>;

// Records the address of every node the callback receives, in call order. Nothing is filtered or
// sorted here, so a node reported twice would show up twice and fail the comparison.
Order walkOrder(const Node *root) {
  Order order;
  root->walk([&](const Node *node) { order.push_back(node); });
  return order;
}

// A kind outside the kinds table: the walker reports it and finds no children in it.
class ForeignStmt final : public Stmt {
 public:
  // The id is made from this local class and not borrowed from a real kind, which is what makes
  // the node unknown to the walker. The empty SMRange is enough because the tests compare nodes,
  // not positions.
  ForeignStmt() : Stmt(TypeID::get<ForeignStmt>(), SMRange()) {}
};

using testing::Builder;

// A tree and the order in which a walk from its root must report nodes.
struct WalkCase {
  // Shown in the failure trace, since all cases of a table fail at the same EXPECT_EQ.
  const char *label;
  // Runs only when its case is reached and must allocate through the builder it is given, so that
  // the nodes live as long as the fixture. The returned Order starts with the root itself, because
  // a walk reports its starting node too.
  std::function<std::pair<const Node *, Order>(Builder &)> build;
};

// Holds what every tree here needs. The order of the members matters: context is constructed from
// qorvContext and b from context, and destruction runs in reverse, so each one outlives whatever
// was built on it. GoogleTest creates a new fixture for each test, so no node carries over from
// one test to another.
class NodeWalkerTest : public ::testing::Test {
 protected:
  qorv::Context qorvContext;
  Context context{qorvContext};
  Builder b{context};

  // Builds and checks the cases one after another. They share one context, which does not mix them
  // up: each walk sees only what its own root reaches. EXPECT_EQ, unlike an ASSERT, lets the
  // remaining cases run after a mismatch.
  void expectCases(const std::vector<WalkCase> &cases) {
    for (const WalkCase &c : cases) {
      SCOPED_TRACE(c.label);
      auto [root, expected] = c.build(b);
      EXPECT_EQ(walkOrder(root), expected);
    }
  }
};

// The variable has two parents, the let and the reference in the erase. The let comes first in the
// block, so variable, opExpr and opName are listed under it, and the later ref is followed by
// nothing.
TEST_F(NodeWalkerTest, WorkedOrderReportsTheSharedVariableOnce) {
  OpNameDecl *opName = b.opName();
  OperationExpr *opExpr = b.op(opName);
  VariableDecl *variable = b.var(opExpr);
  LetStmt *let = b.let(variable);
  DeclRefExpr *ref = b.ref(variable);
  EraseStmt *erase = b.erase(ref);
  CompoundStmt *body = b.block({let, erase});
  PatternDecl *pattern = PatternDecl::create(context, {}, nullptr, std::nullopt, false, body);
  Module *module = Module::create(context, SMLoc(), std::vector<Decl *>{pattern});

  // The list is the call stack of a depth-first walk read from top to bottom: the let's whole
  // subtree ends with opName before the block's second statement, erase, begins.
  EXPECT_EQ(walkOrder(module),
            (Order{module, pattern, body, let, variable, opExpr, opName, erase, ref}));
}

// Each kind's children, in order; every child is a distinct node so the order is observable.
TEST_F(NodeWalkerTest, ChildrenOfEachKindInOrder) {
  // Each lambda returns the root and the full expected list. The children are given no second
  // parent in these cases, so the rule about shared nodes cannot hide a wrong order.
  expectCases({
      {"CompoundStmt, null child skipped",
       [](Builder &b) -> std::pair<const Node *, Order> {
         // Each erase gets its own attribute, so the list also shows that a child's subtree is
         // finished before its sibling starts: e1, a1, then e2, a2. The null between them leaves
         // no entry.
         auto *a1 = b.attr(), *a2 = b.attr();
         auto *e1 = b.erase(a1), *e2 = b.erase(a2);
         auto *n = b.block({e1, nullptr, e2});
         return {n, {n, e1, a1, e2, a2}};
       }},
      {"ReplaceStmt: rootOp, then replValues",
       [](Builder &b) -> std::pair<const Node *, Order> {
         auto *root = b.attr(), *r1 = b.attr(), *r2 = b.attr();
         auto *n = ReplaceStmt::create(b.context, {}, root, std::vector<Expr *>{r1, r2});
         return {n, {n, root, r1, r2}};
       }},
      {"ReturnStmt",
       [](Builder &b) -> std::pair<const Node *, Order> {
         auto *e = b.attr();
         auto *n = ReturnStmt::create(b.context, {}, e);
         return {n, {n, e}};
       }},
      {"RewriteStmt: rootOp, then body",
       [](Builder &b) -> std::pair<const Node *, Order> {
         auto *root = b.attr();
         // An empty block is still a node and is reported itself, although it adds no children.
         auto *body = b.block({});
         auto *n = RewriteStmt::create(b.context, {}, root, body);
         return {n, {n, root, body}};
       }},
      {"CallExpr: callable, then arguments",
       [](Builder &b) -> std::pair<const Node *, Order> {
         auto *callee = b.attr(), *a1 = b.attr(), *a2 = b.attr();
         // The type passed last is not a child, so it has no place in the expected list.
         auto *n = CallExpr::create(b.context, {}, callee, std::vector<Expr *>{a1, a2}, b.value());
         return {n, {n, callee, a1, a2}};
       }},
      {"MemberAccessExpr",
       [](Builder &b) -> std::pair<const Node *, Order> {
         auto *parent = b.attr();
         auto *n = MemberAccessExpr::create(b.context, {}, parent, "m", b.value());
         return {n, {n, parent}};
       }},
      {"OperationExpr: nameDecl, operands, resultTypes, attributes",
       [](Builder &b) -> std::pair<const Node *, Order> {
         auto *opName = b.opName();
         // av is created before t1 but reported after it. The order follows the fields of the
         // parent, not the order in which nodes were allocated.
         auto *o1 = b.attr(), *o2 = b.attr(), *av = b.attr();
         auto *t1 = b.typeExpr();
         auto *na = NamedAttributeDecl::create(b.context, b.name("a"), av);
         // The null operand is dropped without ending the operand list, so o2 is still expected.
         // The attribute value av follows directly after na, the node that holds it.
         auto *n = b.op(opName, {o1, nullptr, o2}, {t1}, {na});
         return {n, {n, opName, o1, o2, t1, na, av}};
       }},
      {"RangeExpr",
       [](Builder &b) -> std::pair<const Node *, Order> {
         auto *e1 = b.attr(), *e2 = b.attr();
         auto *n = RangeExpr::create(b.context, {}, std::vector<Expr *>{e1, e2},
                                     ValueRangeType::get(b.context));
         return {n, {n, e1, e2}};
       }},
      {"TupleExpr of three elements",
       [](Builder &b) -> std::pair<const Node *, Order> {
         Expr *e1 = b.attr(), *e2 = b.typeExpr(), *e3 = b.attr();
         auto *n = TupleExpr::create(b.context, {}, std::vector<Expr *>{e1, e2, e3}, {});
         return {n, {n, e1, e2, e3}};
       }},
      {"Attr/Value/ValueRange constraints: typeExpr",
       [](Builder &b) -> std::pair<const Node *, Order> {
         auto *t1 = b.typeExpr(), *t2 = b.typeExpr(), *t3 = b.typeExpr();
         auto *c1 = AttrConstraintDecl::create(b.context, {}, t1);
         auto *c2 = ValueConstraintDecl::create(b.context, {}, t2);
         auto *c3 = ValueRangeConstraintDecl::create(b.context, {}, t3);
         // One variable carries all three constraints, so a single walk covers three kinds. Each
         // type expression must appear right after its own constraint and before the next one.
         auto *n = b.var(nullptr, {ConstraintRef(c1), ConstraintRef(c2), ConstraintRef(c3)});
         return {n, {n, c1, t1, c2, t2, c3, t3}};
       }},
      {"OpConstraintDecl: nameDecl",
       [](Builder &b) -> std::pair<const Node *, Order> {
         auto *opName = b.opName();
         auto *n = OpConstraintDecl::create(b.context, {}, opName);
         return {n, {n, opName}};
       }},
      {"VariableDecl: initExpr, then constraints",
       [](Builder &b) -> std::pair<const Node *, Order> {
         auto *init = b.attr();
         auto *c1 = TypeConstraintDecl::create(b.context, {});
         auto *c2 = TypeRangeConstraintDecl::create(b.context, {});
         auto *n = b.var(init, {ConstraintRef(c1), ConstraintRef(c2)});
         return {n, {n, init, c1, c2}};
       }},
      {"UserConstraintDecl: inputs, results, body",
       [](Builder &b) -> std::pair<const Node *, Order> {
         auto *i1 = b.var(), *i2 = b.var(), *r1 = b.var();
         auto *body = b.block({});
         auto *n = b.userConstraint({i1, i2}, {r1}, body);
         return {n, {n, i1, i2, r1, body}};
       }},
      {"UserRewriteDecl: inputs, results, body",
       [](Builder &b) -> std::pair<const Node *, Order> {
         auto *i1 = b.var(), *r1 = b.var(), *r2 = b.var();
         auto *body = b.block({});
         auto *n = b.userRewrite({i1}, {r1, r2}, body);
         return {n, {n, i1, r1, r2, body}};
       }},
      {"Module and PatternDecl",
       [](Builder &b) -> std::pair<const Node *, Order> {
         auto *body = b.block({});
         auto *p1 = PatternDecl::create(b.context, {}, nullptr, std::nullopt, false, body);
         // The null body makes p2 a pattern without children, so it closes the list alone, while
         // p1 is followed by its body.
         auto *p2 = PatternDecl::create(b.context, {}, nullptr, std::nullopt, false, nullptr);
         auto *n = Module::create(b.context, SMLoc(), std::vector<Decl *>{p1, p2});
         return {n, {n, p1, body, p2}};
       }},
      {"unknown kind: reported, no children, walk goes on",
       [](Builder &b) -> std::pair<const Node *, Order> {
         // In the context's arena, as every child a create stores must be.
         auto *foreign =
             new (b.context.getArena().Allocate(sizeof(ForeignStmt), Align(8))) ForeignStmt();
         // This statement comes after the unknown one to show that the walk returns to the block
         // and continues. Its own operand is null, so it adds just one entry.
         auto *after = b.erase(nullptr);
         auto *n = b.block({foreign, after});
         return {n, {n, foreign, after}};
       }},
  });
}

// These trees are graphs in which some node can be reached along more than one path. Only the
// first path, in walk order, lists the node and what hangs below it; later paths add nothing for
// it.
TEST_F(NodeWalkerTest, SharedNodesReportedOnceAtTheFirstPath) {
  expectCases({
      {"variable named by two references",
       [](Builder &b) -> std::pair<const Node *, Order> {
         auto *init = b.attr();
         auto *v = b.var(init);
         // Two separate reference nodes name one variable. Both r1 and r2 are listed, but v and
         // init appear only after r1.
         auto *r1 = b.ref(v), *r2 = b.ref(v);
         auto *e1 = b.erase(r1), *e2 = b.erase(r2);
         auto *n = b.block({e1, e2});
         return {n, {n, e1, r1, v, init, e2, r2}};
       }},
      {"constraint used by two variables",
       [](Builder &b) -> std::pair<const Node *, Order> {
         auto *t = b.typeExpr();
         auto *c = ValueConstraintDecl::create(b.context, {}, t);
         auto *v1 = b.var(nullptr, {ConstraintRef(c)});
         // c was already listed under v1, so v2 is expected to end the list with no constraint
         // after it.
         auto *v2 = b.var(nullptr, {ConstraintRef(c)});
         auto *l1 = b.let(v1), *l2 = b.let(v2);
         auto *n = b.block({l1, l2});
         return {n, {n, l1, v1, c, t, l2, v2}};
       }},
      {"same constraint twice in one variable",
       [](Builder &b) -> std::pair<const Node *, Order> {
         auto *t = b.typeExpr();
         auto *c = ValueConstraintDecl::create(b.context, {}, t);
         auto *other = TypeConstraintDecl::create(b.context, {});
         // The repeat is inside a single child list here. The first c brings t with it, other
         // follows, and the second c adds nothing.
         auto *n = b.var(nullptr, {ConstraintRef(c), ConstraintRef(other), ConstraintRef(c)});
         return {n, {n, c, t, other}};
       }},
      {"a block holding one statement a hundred times",
       [](Builder &b) -> std::pair<const Node *, Order> {
         auto *a = b.attr();
         auto *e = b.erase(a);
         // All hundred entries are the same pointer, so the expected list has three nodes and not
         // 201.
         auto *n = b.block(std::vector<Stmt *>(100, e));
         return {n, {n, e, a}};
       }},
      {"walking from a reference leaves the subtree",
       [](Builder &b) -> std::pair<const Node *, Order> {
         auto *init = b.attr();
         auto *c = TypeConstraintDecl::create(b.context, {});
         auto *v = b.var(init, {ConstraintRef(c)});
         auto *n = b.ref(v);
         // A reference counts its declaration as a child, so starting at n leads to v, its
         // initializer and its constraint, although none of them was created as part of n.
         return {n, {n, v, init, c}};
       }},
  });
}

// In each case an optional field is left out or null, and the node's remaining children must still
// be reported. A null must not reach the callback, or the list would contain an extra entry.
TEST_F(NodeWalkerTest, MissingOptionalChildrenAreSkipped) {
  expectCases({
      {"AttrConstraintDecl without typeExpr",
       [](Builder &b) -> std::pair<const Node *, Order> {
         auto *n = AttrConstraintDecl::create(b.context, {});
         return {n, {n}};
       }},
      {"VariableDecl without initExpr",
       [](Builder &b) -> std::pair<const Node *, Order> {
         auto *c = TypeConstraintDecl::create(b.context, {});
         auto *n = b.var(nullptr, {ConstraintRef(c)});
         return {n, {n, c}};
       }},
      {"UserConstraintDecl without body",
       [](Builder &b) -> std::pair<const Node *, Order> {
         auto *input = b.var();
         auto *n = b.userConstraint({input}, {}, nullptr);
         return {n, {n, input}};
       }},
      {"UserRewriteDecl without body",
       [](Builder &b) -> std::pair<const Node *, Order> {
         auto *result = b.var();
         auto *n = b.userRewrite({}, {result}, nullptr);
         return {n, {n, result}};
       }},
  });
}

TEST_F(NodeWalkerTest, OpConstraintWithoutNameReportsTheMadeNameDecl) {
  // Passing no name still yields a name declaration, whose own name is null. The constraint
  // therefore has a child to report even here, unlike the constraints above that lack a type
  // expression.
  OpConstraintDecl *constraint = OpConstraintDecl::create(context, {}, nullptr);
  const OpNameDecl *made = constraint->getNameDecl();
  // ASSERT stops the test here, because the next line dereferences the pointer.
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getName(), nullptr);
  EXPECT_EQ(walkOrder(constraint), (Order{constraint, made}));
}

// None of these nodes has children to follow, so each expected list holds just the starting node.
TEST_F(NodeWalkerTest, LeafStartsReportOnlyThemselves) {
  const Node *leaves[] = {b.attr(), b.typeExpr(), TypeConstraintDecl::create(context, {}),
                          TypeRangeConstraintDecl::create(context, {}), b.opName()};
  for (const Node *leaf : leaves) EXPECT_EQ(walkOrder(leaf), Order{leaf});
}

// An independent recursive walk over the public accessors, for trees too small to overflow.
void referenceWalk(const Node *node, std::set<const Node *> &seen, Order &order) {
  if (!node || !seen.insert(node).second) return;
  order.push_back(node);
  // Generic because the child lists hold pointers to different node classes; the loop variable
  // converts each of them to const Node *.
  auto all = [&](auto nodes) {
    for (const Node *child : nodes) referenceWalk(child, seen, order);
  };
  auto one = [&](const Node *child) { referenceWalk(child, seen, order); };
  if (auto *n = dyn_cast<CompoundStmt>(node)) {
    all(n->getChildren());
  } else if (auto *n = dyn_cast<EraseStmt>(node)) {
    one(n->getRootOp());
  } else if (auto *n = dyn_cast<LetStmt>(node)) {
    one(n->getVarDecl());
  } else if (auto *n = dyn_cast<ReplaceStmt>(node)) {
    one(n->getRootOp());
    all(n->getReplValues());
  } else if (auto *n = dyn_cast<ReturnStmt>(node)) {
    one(n->getResultExpr());
  } else if (auto *n = dyn_cast<RewriteStmt>(node)) {
    one(n->getRootOp());
    one(n->getBody());
  } else if (auto *n = dyn_cast<CallExpr>(node)) {
    one(n->getCallable());
    all(n->getArguments());
  } else if (auto *n = dyn_cast<DeclRefExpr>(node)) {
    one(n->getDecl());
  } else if (auto *n = dyn_cast<MemberAccessExpr>(node)) {
    one(n->getParentExpr());
  } else if (auto *n = dyn_cast<OperationExpr>(node)) {
    one(n->getNameDecl());
    all(n->getOperands());
    all(n->getResultTypes());
    all(n->getAttributes());
  } else if (auto *n = dyn_cast<RangeExpr>(node)) {
    all(n->getElements());
  } else if (auto *n = dyn_cast<TupleExpr>(node)) {
    all(n->getElements());
  } else if (auto *n = dyn_cast<AttrConstraintDecl>(node)) {
    one(n->getTypeExpr());
  } else if (auto *n = dyn_cast<OpConstraintDecl>(node)) {
    one(n->getNameDecl());
  } else if (auto *n = dyn_cast<ValueConstraintDecl>(node)) {
    one(n->getTypeExpr());
  } else if (auto *n = dyn_cast<ValueRangeConstraintDecl>(node)) {
    one(n->getTypeExpr());
  } else if (auto *n = dyn_cast<NamedAttributeDecl>(node)) {
    one(n->getValue());
  } else if (auto *n = dyn_cast<PatternDecl>(node)) {
    one(n->getBody());
  } else if (auto *n = dyn_cast<UserConstraintDecl>(node)) {
    all(n->getInputs());
    all(n->getResults());
    one(n->getBody());
  } else if (auto *n = dyn_cast<UserRewriteDecl>(node)) {
    all(n->getInputs());
    all(n->getResults());
    one(n->getBody());
  } else if (auto *n = dyn_cast<VariableDecl>(node)) {
    one(n->getInitExpr());
    // Constraints are stored wrapped in ConstraintRef, so the node pointer has to be taken out
    // first and the list cannot go through all.
    for (const ConstraintRef &constraint : n->getConstraints()) one(constraint.constraint);
  } else if (auto *n = dyn_cast<Module>(node)) {
    all(n->getChildren());
  }
}

// A module using every kind, with declarations shared across patterns and constraints shared
// across variables; well past the 16 nodes the walk tracks without the heap.
class LargeTreeTest : public NodeWalkerTest {
 protected:
  // Builds a module with one constraint function, one rewrite function and three similar patterns.
  // Nodes made before the loop are shared between patterns; those made inside it belong to one
  // pattern.
  Module *build() {
    auto *sharedType = b.typeExpr();
    auto *valueConstraint = ValueConstraintDecl::create(context, {}, sharedType);
    auto *opConstraint = OpConstraintDecl::create(context, {}, nullptr);
    // input and result both hold valueConstraint, so sharedType can be reached through either.
    // input also carries opConstraint, which every pattern's root variable uses again.
    auto *input = b.var(nullptr, {ConstraintRef(valueConstraint), ConstraintRef(opConstraint)});
    auto *result = b.var(nullptr, {ConstraintRef(valueConstraint)});
    auto *checkBody = b.block({ReturnStmt::create(context, {}, b.ref(input))});
    auto *check = b.userConstraint({input}, {result}, checkBody);
    auto *rewriteFn = b.userRewrite({b.var()}, {}, nullptr);

    std::vector<Decl *> decls = {check, rewriteFn};
    for (int i = 0; i < 3; ++i) {
      auto *attrs = NamedAttributeDecl::create(context, b.name("a"), b.attr());
      auto *root = b.op(b.opName(), {b.ref(input), b.attr()}, {b.typeExpr()}, {attrs});
      // rootVar is reached first through the pattern's let, and later through several references
      // in the rewrite and the erase, which must then add only the reference nodes.
      auto *rootVar = b.var(root, {ConstraintRef(opConstraint),
                                   ConstraintRef(AttrConstraintDecl::create(context, {}, nullptr)),
                                   ConstraintRef(ValueRangeConstraintDecl::create(context, {}))});
      // The callee refers to check, already a child of the module ahead of the patterns, so
      // following this reference must not list it again.
      auto *call = CallExpr::create(context, {}, b.ref(check), std::vector<Expr *>{b.ref(rootVar)},
                                    b.value());
      auto *tuple = TupleExpr::create(context, {}, std::vector<Expr *>{b.ref(rootVar), call}, {});
      auto *range = RangeExpr::create(context, {}, std::vector<Expr *>{b.attr(), b.typeExpr()},
                                      TypeRangeType::get(context));
      auto *member = MemberAccessExpr::create(context, {}, tuple, "0", b.value());
      auto *replace =
          ReplaceStmt::create(context, {}, b.ref(rootVar), std::vector<Expr *>{member, range});
      auto *rewrite = RewriteStmt::create(context, {}, b.ref(rootVar), b.block({replace}));
      auto *body = b.block({b.let(rootVar), rewrite, b.erase(b.ref(rootVar))});
      decls.push_back(PatternDecl::create(context, {}, nullptr, std::nullopt, false, body));
    }
    return Module::create(context, SMLoc(), decls);
  }
};

TEST_F(LargeTreeTest, ManyNodesMatchTheRecursiveWalkAndRepeatAcrossWalks) {
  Module *module = build();
  std::set<const Node *> seen;
  Order expected;
  referenceWalk(module, seen, expected);
  // Guards the purpose of the test: if build shrank to 16 nodes or fewer, the comparisons below
  // would no longer go beyond the small case.
  ASSERT_GT(expected.size(), 16u);

  Order first = walkOrder(module);
  EXPECT_EQ(first, expected);
  // Nothing of one walk carries into the next.
  EXPECT_EQ(walkOrder(module), expected);
}

using testing::runOnEightMiBStack;

// Eight MiB divided over a million levels is about 8 bytes per level, too little for one call
// frame each, so a walk that recursed per level would run out of stack.
constexpr int kDepth = 1000000;

// A chain with one child per node. It is built from the inside out but reported from the outside
// in, so expected is filled from the back.
TEST_F(NodeWalkerTest, MillionDeepMemberAccessChain) {
  VariableDecl *variable = b.var();
  DeclRefExpr *ref = b.ref(variable);
  // The walk reports the outermost access first and the variable last.
  Order expected(kDepth + 2);
  expected[kDepth] = ref;
  expected[kDepth + 1] = variable;
  const Expr *parent = ref;
  for (int i = 0; i < kDepth; ++i) {
    parent = MemberAccessExpr::create(context, {}, parent, "m", b.value());
    // With kDepth at 1000000, the first access made, the innermost, goes to index 999999 and the
    // last, the outermost, to index 0. The reference and the variable take the two slots after
    // them.
    expected[kDepth - 1 - i] = parent;
  }

  Order order;
  order.reserve(expected.size());
  // Only the walk runs in the helper; the tree and both lists are prepared outside. order is
  // captured by reference and already has its full capacity, so the callback does not reallocate
  // it.
  runOnEightMiBStack([&] { parent->walk([&](const Node *node) { order.push_back(node); }); });
  ASSERT_EQ(order.size(), expected.size());
  EXPECT_TRUE(order == expected);
}

// Unlike the chain, every level still has a second child waiting when the walk goes down, so a
// million positions must be kept at once. At depth 2, with blocks B1 = [e, s0] and B2 = [B1, s1],
// the order is B2, B1, e, s0, s1.
TEST_F(NodeWalkerTest, MillionDeepNestedBlocksResumeEachLevel) {
  // Level i is the block [level i-1, sibling i]: every level's first child is a million levels
  // deep, so the siblings come last, innermost first.
  Order blocks, siblings;
  blocks.reserve(kDepth);
  siblings.reserve(kDepth);
  Stmt *inner = b.erase(nullptr);
  // Kept separately because inner is reassigned to the enclosing block on every pass.
  const Node *innermost = inner;
  for (int i = 0; i < kDepth; ++i) {
    Stmt *sibling = b.erase(nullptr);
    inner = b.block({inner, sibling});
    blocks.push_back(inner);
    siblings.push_back(sibling);
  }
  // The blocks were collected innermost first and are reported outermost first, hence the reversed
  // copy. The siblings are already in report order and are appended as they stand, which makes 2 *
  // kDepth + 1 entries.
  Order expected(blocks.rbegin(), blocks.rend());
  expected.push_back(innermost);
  expected.insert(expected.end(), siblings.begin(), siblings.end());

  Order order;
  order.reserve(expected.size());
  runOnEightMiBStack([&] { inner->walk([&](const Node *node) { order.push_back(node); }); });
  // Has to be an ASSERT, since front and back below need a list that is not empty.
  ASSERT_EQ(order.size(), expected.size());
  EXPECT_EQ(order.front(), inner);
  EXPECT_EQ(order.back(), siblings.back());
  // Compared as a bool, so a mismatch does not print the lists; the two checks above tell at least
  // whether an end is wrong.
  EXPECT_TRUE(order == expected);
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
