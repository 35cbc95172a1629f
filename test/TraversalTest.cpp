/*
 * Checks that traverse calls pre before a node's children and post after them, enters a shared
 * node once, and obeys the action each callback returns. The tests build small trees through the
 * Builder, run them through a Recorder that logs each callback as an event, and compare the log
 * with a hand-written sequence or with the order given by Node::walk. That walk is the reference
 * for pre order, while forEachChild supplies the direct children that a correct post order must
 * already have finished. The last tests pin forEachChild itself, kind by kind against the kinds
 * table. Nodes are compared by address throughout, so a test has to keep the pointers it built.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EightMiBStack.h"
#include "TestTreeBuilder.h"
#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/Traversal.h"
#include "ast/Types.h"
#include "qorv/Context.h"
#include "support/Casting.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

using Order = std::vector<const Node *>;

// One callback event: a node's `pre` or its `post`.
struct Event {
  // The two letters differ only in case, so take care when editing an expected sequence.
  char when;  // 'p' before the children, 'P' after them
  const Node *node;
  // Needed by the vector comparisons in EXPECT_EQ and by the stop test. Two nodes with equal
  // contents but different addresses are different events.
  friend bool operator==(const Event &a, const Event &b) {
    return a.when == b.when && a.node == b.node;
  }
};
using Events = std::vector<Event>;

// Gives the nodes in pre-order with a shared node listed once, at the place where it is first
// reached.
Order walkOrder(const Node *root) {
  Order order;
  root->walk([&](const Node *node) { order.push_back(node); });
  return order;
}

// Goes one level down only. Null children are left out, but a child held in several slots is
// listed once per slot, unlike in walkOrder.
Order childrenOf(const Node *node) {
  Order order;
  forEachChild(node, [&](const Node *child) { order.push_back(child); });
  return order;
}

// Records every callback; `pre` and `post` decide the action from the node.
struct Recorder {
  // Events pile up over successive runs, since run does not clear them; a test that compares a
  // whole sequence needs a fresh recorder.
  Events events;
  // Both actions default to Advance, so a test replaces only the one whose effect it examines.
  std::function<WalkAction(const Node *)> preAction = [](const Node *) {
    return WalkAction::Advance;
  };
  std::function<WalkAction(const Node *)> postAction = [](const Node *) {
    return WalkAction::Advance;
  };

  // Logs the event before asking for the action, so the callback that returns Stop or SkipChildren
  // is itself in the log. The stop test depends on this when it expects the last event to be the
  // stopping one.
  WalkStatus run(const Node *root, bool withPost = true) {
    auto pre = [&](const Node *node) {
      events.push_back({'p', node});
      return preAction(node);
    };
    auto post = [&](const Node *node) {
      events.push_back({'P', node});
      return postAction(node);
    };
    // Without post the overload taking a single callback runs, not the two-callback one with an
    // idle post, so both entry points get tested.
    if (withPost) return traverse(root, pre, post);
    return traverse(root, pre);
  }
};

using testing::Builder;

class TraversalTest : public ::testing::Test {
 protected:
  // The declaration order matters: members are initialized from top to bottom, and each of the
  // next two is built from the one before it. GoogleTest makes a new fixture per test, so nodes
  // are not shared between tests.
  qorv::Context qorvContext;
  Context context{qorvContext};
  Builder b{context};

  // module { pattern { let v = op<test.op>; erase ref(v); } }, `v` shared.
  struct Worked {
    Module *module;
    PatternDecl *pattern;
    CompoundStmt *body;
    LetStmt *let;
    VariableDecl *variable;
    OperationExpr *opExpr;
    OpNameDecl *opName;
    EraseStmt *erase;
    DeclRefExpr *ref;
  };
  // Builds from the leaves up, because each create call takes its children as arguments. The tree
  // has nine distinct nodes, so a full traversal with post makes 18 callbacks.
  Worked worked() {
    Worked w;
    w.opName = b.opName();
    w.opExpr = b.op(w.opName);
    w.variable = b.var(w.opExpr);
    w.let = b.let(w.variable);
    // Refers to the same variable node that the let holds. This second path to one node is what
    // makes the tree a DAG and lets the tests see that it is entered only once.
    w.ref = b.ref(w.variable);
    w.erase = b.erase(w.ref);
    w.body = b.block({w.let, w.erase});
    w.pattern = b.pattern(w.body);
    w.module = Module::create(context, SMLoc(), std::vector<Decl *>{w.pattern});
    return w;
  }
};

TEST_F(TraversalTest, PreAndPostOnTheWorkedTree) {
  Worked w = worked();
  Recorder r;
  EXPECT_EQ(r.run(w.module), WalkStatus::Completed);
  // The shared variable is entered under `let` and gets no callback under the reference.
  EXPECT_EQ(r.events, (Events{{'p', w.module},
                              {'p', w.pattern},
                              {'p', w.body},
                              {'p', w.let},
                              {'p', w.variable},
                              {'p', w.opExpr},
                              {'p', w.opName},
                              {'P', w.opName},
                              {'P', w.opExpr},
                              {'P', w.variable},
                              {'P', w.let},
                              {'p', w.erase},
                              {'p', w.ref},
                              {'P', w.ref},
                              {'P', w.erase},
                              {'P', w.body},
                              {'P', w.pattern},
                              {'P', w.module}}));

  // SkipChildren from post has nothing left to skip: the same calls.
  Recorder skipAfter;
  // Covers post on each node, inner ones included: their children are already done when the action
  // is returned, and siblings that follow must still be visited.
  skipAfter.postAction = [](const Node *) { return WalkAction::SkipChildren; };
  EXPECT_EQ(skipAfter.run(w.module), WalkStatus::Completed);
  EXPECT_EQ(skipAfter.events, r.events);

  // Without post, the pre calls are the walk's order.
  Recorder preOnly;
  EXPECT_EQ(preOnly.run(w.module, /*withPost=*/false), WalkStatus::Completed);
  Order pres;
  // Only pre events can be in this log, so the nodes are taken without looking at the event
  // letter.
  for (const Event &e : preOnly.events) pres.push_back(e.node);
  EXPECT_EQ(pres, walkOrder(w.module));
}

TEST_F(TraversalTest, PostIsChildrenFirstOnADagAndEachNodeOnce) {
  // Two blocks share a statement and a variable; a variable appears twice in one block, and a
  // null child sits between.
  VariableDecl *shared = b.var(b.attr());
  // One erase statement placed in both blocks, so a whole subtree is shared and not just the
  // variable.
  Stmt *sharedErase = b.erase(b.ref(shared));
  CompoundStmt *left = b.block({sharedErase, b.let(shared)});
  CompoundStmt *right = b.block({nullptr, b.let(shared), sharedErase, left});
  // Pre order here is top, left, sharedErase, its reference, shared, the attribute, left's let,
  // right, right's let: nine nodes, though left is held three times and shared is reached through
  // three parents.
  CompoundStmt *top = b.block({left, right, left});

  Recorder r;
  ASSERT_EQ(r.run(top), WalkStatus::Completed);
  Order pres, posts;
  for (const Event &e : r.events) (e.when == 'p' ? pres : posts).push_back(e.node);
  EXPECT_EQ(pres, walkOrder(top));
  // Pre order is already known to match the walk, so equal counts mean no node is entered without
  // being left, or left twice in place of another, once the loop below has found a post for each.
  ASSERT_EQ(posts.size(), pres.size());

  // Every node's post comes after the posts of all its (first-reached) children, and after its
  // own pre; so a post order is a valid children-first order over the DAG.
  auto position = [&](const Node *node) {
    // Finds the index of the node's post event. The index is a size_t so that both return
    // statements give the lambda the same deduced type.
    for (size_t i = 0; i < r.events.size(); ++i)
      if (r.events[i].when == 'P' && r.events[i].node == node) return i;
    // The size of the log stands for "no post found", which is larger than any real index and
    // fails the ASSERT_LT below.
    return r.events.size();
  };
  for (const Node *node : pres) {
    size_t at = position(node);
    ASSERT_LT(at, r.events.size());
    // Looks at children through every parent, not just the one that first reached them. A shared
    // child finished long before under another parent still passes, as its post index is smaller.
    forEachChild(node, [&](const Node *child) { EXPECT_LT(position(child), at); });
  }
}

TEST_F(TraversalTest, SkippedChildrenAreVisitedWhenReachedThroughAnotherPath) {
  // let v = attr; erase ref(v): skip at the let, then the reference reaches v.
  AttributeExpr *init = b.attr();
  VariableDecl *variable = b.var(init);
  // This let comes first in the block, so in an unskipped traversal the variable would be entered
  // here and not under the reference.
  LetStmt *let = b.let(variable);
  DeclRefExpr *ref = b.ref(variable);
  EraseStmt *erase = b.erase(ref);
  CompoundStmt *body = b.block({let, erase});

  Recorder r;
  r.preAction = [&](const Node *node) {
    // Skipping suppresses the descent but not the post of the let itself. The variable must not
    // count as visited either, or the reference below would pass it over and its initializer would
    // never be seen.
    return node == let ? WalkAction::SkipChildren : WalkAction::Advance;
  };
  EXPECT_EQ(r.run(body), WalkStatus::Completed);
  EXPECT_EQ(r.events, (Events{{'p', body},
                              {'p', let},
                              {'P', let},
                              {'p', erase},
                              {'p', ref},
                              {'p', variable},
                              {'p', init},
                              {'P', init},
                              {'P', variable},
                              {'P', ref},
                              {'P', erase},
                              {'P', body}}));

  // The same without post: the skipped variable is still reached from the reference.
  Recorder preOnly;
  // Reuses the same action, which captures let by reference; that is valid because let lives until
  // the end of the test.
  preOnly.preAction = r.preAction;
  EXPECT_EQ(preOnly.run(body, /*withPost=*/false), WalkStatus::Completed);
  EXPECT_EQ(
      preOnly.events,
      (Events{{'p', body}, {'p', let}, {'p', erase}, {'p', ref}, {'p', variable}, {'p', init}}));
}

TEST_F(TraversalTest, StopEndsEveryCallback) {
  Worked w = worked();
  // Every callback of a full traversal with post, in order.
  Recorder full;
  ASSERT_EQ(full.run(w.module), WalkStatus::Completed);
  // Cutting the pre events out of the full log gives the sequence expected without post: 9 of the
  // 18 events, in the same order.
  Events pres;
  for (const Event &e : full.events)
    if (e.when == 'p') pres.push_back(e);

  struct StopCase {
    const char *label;
    bool withPost;
    Event stopAt;
    size_t callsMade;  // how many of the full sequence (of pres alone without post) run
  };
  // The counts are one-based positions of stopAt in the sequence that applies. The erase
  // statement, for example, is call 12 with post: seven pre calls and four post calls (opName,
  // opExpr, variable, let) come before it. The last case stops at call 18 of 18, where nothing is
  // left to cut short, and must still report Stopped.
  const StopCase cases[] = {
      {"pre, no post", false, {'p', w.opExpr}, 6},
      {"pre of the root, no post", false, {'p', w.module}, 1},
      {"pre, with post", true, {'p', w.erase}, 12},
      {"post of a leaf", true, {'P', w.opName}, 8},
      {"post of an inner node", true, {'P', w.variable}, 10},
      {"post of the root", true, {'P', w.module}, 18},
  };
  for (const StopCase &c : cases) {
    SCOPED_TRACE(c.label);
    Recorder r;
    // Makes an action for one phase that returns Stop only when both phase and node match. Without
    // the phase, a case meant for a node's post would already stop at its pre. The inner lambda
    // keeps a reference to the loop's case, so it must not outlive the iteration.
    auto stopAt = [&](char when) {
      return [&c, when](const Node *node) {
        return c.stopAt == Event{when, node} ? WalkAction::Stop : WalkAction::Advance;
      };
    };
    r.preAction = stopAt('p');
    // Set in the cases without post too, where it is never called.
    r.postAction = stopAt('P');
    EXPECT_EQ(r.run(w.module, c.withPost), WalkStatus::Stopped);
    const Events &all = c.withPost ? full.events : pres;
    // Guards the iterator arithmetic below, which would run past the end if a count were larger
    // than the sequence.
    ASSERT_LE(c.callsMade, all.size());
    // An exact prefix shows that Stop also suppresses the post calls of the nodes still open, such
    // as the enclosing block and pattern.
    EXPECT_EQ(r.events, Events(all.begin(), all.begin() + c.callsMade));
    EXPECT_EQ(r.events.back(), c.stopAt);
  }
}

// A null root counts as a finished traversal, not a stopped one. Both runs share a recorder, so
// the final check covers the two together.
TEST_F(TraversalTest, NullRootCallsNothing) {
  Recorder r;
  EXPECT_EQ(r.run(nullptr), WalkStatus::Completed);
  EXPECT_EQ(r.run(nullptr, /*withPost=*/false), WalkStatus::Completed);
  EXPECT_TRUE(r.events.empty());
}

// Allocating from the context during a traversal must not disturb it. The new nodes are never
// linked into the tree, so they are not visited themselves.
TEST_F(TraversalTest, CallbacksMayCreateNodesInTheSameContext) {
  Worked w = worked();
  std::vector<const Node *> made;
  auto pre = [&](const Node *) {
    made.push_back(b.erase(b.attr()));
    return WalkAction::Advance;
  };
  auto post = [&](const Node *) {
    made.push_back(b.block({}));
    return WalkAction::Advance;
  };
  EXPECT_EQ(traverse(w.module, pre, post), WalkStatus::Completed);
  // One node is recorded per callback, so nine nodes give 18 entries. The attribute made in pre is
  // not recorded, only the erase statement around it.
  EXPECT_EQ(made.size(), 2 * walkOrder(w.module).size());
}

using testing::runOnEightMiBStack;

// Shows that depth does not use up the call stack: a traversal that recursed once per level would
// need a million nested calls on an 8 MiB stack. With two levels, levels would be {erase, block1,
// block2}; pre must give block2, block1, erase and post must give erase, block1, block2.
TEST_F(TraversalTest, MillionDeepChainPostInReverseNesting) {
  constexpr int kDepth = 1000000;
  // Each level is a block [level below, sibling]: the siblings keep a frame open at every level.
  Order levels;  // innermost first
  levels.reserve(kDepth + 1);
  Stmt *inner = b.erase(nullptr);
  levels.push_back(inner);
  for (int i = 0; i < kDepth; ++i) {
    // The null sibling gets no callback, so exactly one event per level and phase is expected,
    // kDepth + 1 in each list.
    inner = b.block({inner, nullptr});
    levels.push_back(inner);
  }

  Order pres, posts;
  pres.reserve(levels.size());
  posts.reserve(levels.size());
  // Starts as Stopped so that the check fails if the traversal never gets to assign its result.
  WalkStatus status = WalkStatus::Stopped;
  runOnEightMiBStack([&] {
    status = traverse(
        inner,
        [&](const Node *node) {
          pres.push_back(node);
          return WalkAction::Advance;
        },
        [&](const Node *node) {
          posts.push_back(node);
          return WalkAction::Advance;
        });
  });
  EXPECT_EQ(status, WalkStatus::Completed);
  // Levels were collected from the inside out, which is already the expected post order; pre order
  // is the reverse.
  Order outermostFirst(levels.rbegin(), levels.rend());
  // Comparing inside EXPECT_TRUE keeps a failure message from printing parts of two lists with
  // over a million pointers.
  EXPECT_TRUE(pres == outermostFirst);
  EXPECT_TRUE(posts == levels);
}

// Per kind: a node whose children are distinct leaves (or null), and those children in order.
// forEachChild must give exactly them; the walk, the node and then them.
TEST_F(TraversalTest, ForEachChildOfEveryKindMatchesTheWalk) {
  struct KindCase {
    const char *label;
    // Building is deferred to the loop, where the fixture's builder is passed in. The children
    // must be leaves: a grandchild would appear in the walk and break its comparison with the
    // direct children.
    std::function<std::pair<const Node *, Order>(Builder &)> build;
  };
  using Result = std::pair<const Node *, Order>;
  const std::vector<KindCase> cases = {
      {"CompoundStmt",
       [](Builder &b) -> Result {
         // Three slots with a null in the middle must give two children, in order.
         auto *s1 = b.erase(nullptr), *s2 = b.erase(nullptr);
         return {b.block({s1, nullptr, s2}), {s1, s2}};
       }},
      {"EraseStmt",
       [](Builder &b) -> Result {
         auto *e = b.attr();
         return {b.erase(e), {e}};
       }},
      {"LetStmt",
       [](Builder &b) -> Result {
         auto *v = b.var();
         return {b.let(v), {v}};
       }},
      {"ReplaceStmt",
       [](Builder &b) -> Result {
         Expr *root = b.attr(), *r1 = b.attr(), *r2 = b.typeExpr();
         // The root comes before the replacement values, which keep their list order.
         return {ReplaceStmt::create(b.context, {}, root, std::vector<Expr *>{r1, r2}),
                 {root, r1, r2}};
       }},
      {"ReturnStmt",
       [](Builder &b) -> Result {
         auto *e = b.attr();
         return {ReturnStmt::create(b.context, {}, e), {e}};
       }},
      {"RewriteStmt",
       [](Builder &b) -> Result {
         auto *root = b.attr();
         auto *body = b.block({});
         return {RewriteStmt::create(b.context, {}, root, body), {root, body}};
       }},
      {"AttributeExpr",
       [](Builder &b) -> Result {
         return {b.attr(), {}};
       }},
      {"CallExpr",
       [](Builder &b) -> Result {
         auto *callee = b.attr(), *a1 = b.attr();
         // The callee is reached before the arguments. A plain attribute serves as callee here,
         // since only the child links are examined.
         return {CallExpr::create(b.context, {}, callee, std::vector<Expr *>{a1}, b.value()),
                 {callee, a1}};
       }},
      {"DeclRefExpr",
       [](Builder &b) -> Result {
         auto *v = b.var();
         return {b.ref(v), {v}};
       }},
      {"MemberAccessExpr",
       [](Builder &b) -> Result {
         auto *parent = b.attr();
         return {MemberAccessExpr::create(b.context, {}, parent, "m", b.value()), {parent}};
       }},
      {"OperationExpr",
       [](Builder &b) -> Result {
         auto *name = b.opName();
         Expr *o1 = b.attr(), *t1 = b.typeExpr();
         // The null value keeps this attribute a leaf; with a value, the walk would list one node
         // more than expected.
         auto *na = NamedAttributeDecl::create(b.context, b.name("a"), nullptr);
         // The order is name, operands, result types, attributes, and the null operand is dropped.
         return {b.op(name, {o1, nullptr}, {t1}, {na}), {name, o1, t1, na}};
       }},
      {"RangeExpr",
       [](Builder &b) -> Result {
         auto *e1 = b.attr(), *e2 = b.attr();
         return {RangeExpr::create(b.context, {}, std::vector<Expr *>{e1, e2},
                                   ValueRangeType::get(b.context)),
                 {e1, e2}};
       }},
      {"TupleExpr",
       [](Builder &b) -> Result {
         Expr *e1 = b.attr(), *e2 = b.typeExpr();
         return {TupleExpr::create(b.context, {}, std::vector<Expr *>{e1, e2}, {}), {e1, e2}};
       }},
      {"TypeExpr",
       [](Builder &b) -> Result {
         return {b.typeExpr(), {}};
       }},
      {"AttrConstraintDecl",
       [](Builder &b) -> Result {
         auto *t = b.typeExpr();
         return {AttrConstraintDecl::create(b.context, {}, t), {t}};
       }},
      {"OpConstraintDecl",
       [](Builder &b) -> Result {
         auto *name = b.opName();
         return {OpConstraintDecl::create(b.context, {}, name), {name}};
       }},
      {"TypeConstraintDecl",
       [](Builder &b) -> Result {
         return {TypeConstraintDecl::create(b.context, {}), {}};
       }},
      {"TypeRangeConstraintDecl",
       [](Builder &b) -> Result {
         return {TypeRangeConstraintDecl::create(b.context, {}), {}};
       }},
      {"UserConstraintDecl",
       [](Builder &b) -> Result {
         auto *i1 = b.var(), *r1 = b.var();
         auto *body = b.block({});
         // Inputs come first, then results, then the body. The empty block is a leaf.
         return {UserConstraintDecl::createImpl(b.context, b.name("C"), {i1}, {}, {r1},
                                                std::nullopt, body, ConstraintType::get(b.context)),
                 {i1, r1, body}};
       }},
      {"ValueConstraintDecl",
       [](Builder &b) -> Result {
         auto *t = b.typeExpr();
         return {ValueConstraintDecl::create(b.context, {}, t), {t}};
       }},
      {"ValueRangeConstraintDecl",
       [](Builder &b) -> Result {
         auto *t = b.typeExpr();
         return {ValueRangeConstraintDecl::create(b.context, {}, t), {t}};
       }},
      {"NamedAttributeDecl",
       [](Builder &b) -> Result {
         auto *v = b.attr();
         return {NamedAttributeDecl::create(b.context, b.name("a"), v), {v}};
       }},
      {"OpNameDecl",
       [](Builder &b) -> Result {
         return {b.opName(), {}};
       }},
      {"PatternDecl",
       [](Builder &b) -> Result {
         auto *body = b.block({});
         return {b.pattern(body), {body}};
       }},
      {"UserRewriteDecl",
       [](Builder &b) -> Result {
         auto *i1 = b.var(), *i2 = b.var();
         auto *body = b.block({});
         return {UserRewriteDecl::createImpl(b.context, b.name("R"), {i1, i2}, {}, std::nullopt,
                                             body, RewriteType::get(b.context)),
                 {i1, i2, body}};
       }},
      {"VariableDecl",
       [](Builder &b) -> Result {
         auto *init = b.attr();
         auto *c1 = TypeConstraintDecl::create(b.context, {});
         auto *c2 = TypeRangeConstraintDecl::create(b.context, {});
         // The initializer precedes the constraints. Each constraint is wrapped in a
         // ConstraintRef, yet the child reported is the constraint declaration itself.
         return {b.var(init, {ConstraintRef(c1), ConstraintRef(c2)}), {init, c1, c2}};
       }},
      {"Module",
       [](Builder &b) -> Result {
         // Null bodies make the two patterns leaves.
         auto *p1 = b.pattern(nullptr), *p2 = b.pattern(nullptr);
         return {Module::create(b.context, SMLoc(), std::vector<Decl *>{p1, p2}), {p1, p2}};
       }},
  };
  std::vector<std::string> kindsSeen;
  for (const KindCase &c : cases) {
    SCOPED_TRACE(c.label);
    auto [node, expected] = c.build(b);
    EXPECT_EQ(childrenOf(node), expected);
    Order walked = walkOrder(node);
    // Must be an ASSERT, because front() and begin() + 1 below need at least one element.
    ASSERT_FALSE(walked.empty());
    EXPECT_EQ(walked.front(), node);
    // With distinct leaf children, dropping the root from the walk must leave the direct children
    // in the same order.
    EXPECT_EQ(Order(walked.begin() + 1, walked.end()), expected);
    kindsSeen.push_back(c.label);
  }
  // One case per kind of the table, in the table's order.
  std::vector<std::string> table = {
#define NODE(Class, Base) #Class,
#include "ast/NodeKinds.def"
  };
  // Fails when a kind is added to the table without a case here, or when the cases are ordered
  // differently, so a new kind needs its case at the matching position.
  EXPECT_EQ(kindsSeen, table);
}

// Iterating over children does not remove duplicates; entering a node once is the job of the walk
// and the traversal. A caller that counts or collects children has to expect repeats.
TEST_F(TraversalTest, ForEachChildRepeatsSharedChildren) {
  EraseStmt *shared = b.erase(nullptr);
  CompoundStmt *block = b.block({shared, shared, shared});
  EXPECT_EQ(childrenOf(block), (Order{shared, shared, shared}));
  // With neither an initializer nor constraints, a variable yields no children, not a null one.
  VariableDecl *variable = b.var(nullptr, {});
  EXPECT_EQ(childrenOf(variable), Order{});
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
