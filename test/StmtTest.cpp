// Statements: what each create stores, the trailing child arrays and their ownership.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/Types.h"
#include "qorv/Context.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

// Only addresses within this text are used, as source locations; nothing here parses it.
const char kSource[] = "let x = op<foo>;";

SMRange range(size_t begin, size_t end) {
  return SMRange(SMLoc::getFromPointer(kSource + begin), SMLoc::getFromPointer(kSource + end));
}

class StmtTest : public ::testing::Test {
 protected:
  // Must stay ahead of context, which is built from it: members are constructed in this order and
  // destroyed in reverse.
  qorv::Context qorvContext;
  Context context{qorvContext};

  // A running total of the arena, so the tests take the difference around a create.
  uint64_t bytes() { return context.getArena().getBytesRequested(); }

  // Distinct expressions to use as elements.
  std::vector<Expr *> exprs(size_t count) {
    // The declaration is null and the type empty because the tests compare only the pointers of
    // these nodes.
    std::vector<Expr *> result;
    for (size_t i = 0; i != count; ++i)
      result.push_back(DeclRefExpr::create(context, range(i, i + 1), nullptr, Type()));
    return result;
  }
};

// A statement with one trailing array, made from the caller's elements.
struct ArrayStmtCase {
  const char *name;
  // The size of the node without its array, and so also the distance from the node to the first
  // element.
  size_t fixedSize;
  // Makes the node from `elements` and returns it with its view of the trailing array.
  std::function<std::pair<Stmt *, ArrayRef<Stmt *>>(Context &, Expr *rootOp, SMRange,
                                                    ArrayRef<Expr *>)>
      make;
  // The root operation, or null for a kind without one.
  std::function<Expr *(Stmt *)> rootOp;
  bool hasRootOp;
};

// Hides the node types behind Stmt pointers, so that one test body can check each kind with a
// trailing array.
std::vector<ArrayStmtCase> arrayStmtCases() {
  return {
      {"CompoundStmt", sizeof(CompoundStmt),
       [](Context &c, Expr *, SMRange loc, ArrayRef<Expr *> elements) {
         // CompoundStmt takes Stmt pointers, so the expressions are converted into a temporary
         // array first.
         std::vector<Stmt *> children(elements.begin(), elements.end());
         CompoundStmt *node = CompoundStmt::create(c, loc, children);
         // Overwrites the array the node was made from; a node that only pointed to it would now
         // show null children.
         children.assign(children.size(), nullptr);
         EXPECT_EQ(node->getNumChildren(), elements.size());
         return std::make_pair(static_cast<Stmt *>(node), node->getChildren());
       },
       [](Stmt *) -> Expr * { return nullptr; }, false},
      {"ReplaceStmt", sizeof(ReplaceStmt),
       [](Context &c, Expr *rootOp, SMRange loc, ArrayRef<Expr *> elements) {
         ReplaceStmt *node = ReplaceStmt::create(c, loc, rootOp, elements);
         // The values are Expr pointers, viewed below as Stmt pointers to fit the common
         // signature. That comparison works only while an Expr and its Stmt base share one
         // address.
         ArrayRef<Expr *> values = node->getReplValues();
         return std::make_pair(
             static_cast<Stmt *>(node),
             ArrayRef<Stmt *>(reinterpret_cast<Stmt *const *>(values.data()), values.size()));
       },
       [](Stmt *node) { return cast<ReplaceStmt>(node)->getRootOp(); }, true},
  };
}

TEST_F(StmtTest, TrailingArraysAreOwnedCopiesRightBehindTheNode) {
  // Made before any measurement, so its bytes do not enter the differences below.
  Expr *rootOp = exprs(1)[0];
  for (const ArrayStmtCase &kind : arrayStmtCases()) {
    // 32 elements are the most a create copies inline, 33 go out of line.
    for (size_t count : {0, 1, 3, 9, 32, 33}) {
      SCOPED_TRACE(std::string(kind.name) + " with " + std::to_string(count) + " elements");
      std::vector<Expr *> elements = exprs(count);
      // A second copy of the pointers, kept because elements is overwritten later on.
      std::vector<Expr *> given = elements;
      SMRange loc = range(1, 5);

      uint64_t before = bytes();
      auto [node, view] = kind.make(context, rootOp, loc, elements);
      // With 8-byte pointers, 3 elements must add exactly 24 bytes to the fixed size, with no
      // separate allocation or padding.
      EXPECT_EQ(bytes() - before, kind.fixedSize + count * sizeof(void *));
      EXPECT_EQ(node->getLoc(), loc);
      EXPECT_EQ(kind.rootOp(node), kind.hasRootOp ? rootOp : nullptr);
      ASSERT_EQ(view.size(), count);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(view.data()),
                reinterpret_cast<uintptr_t>(node) + kind.fixedSize);

      // The caller's array changes afterwards; the node does not.
      for (Expr *&element : elements) element = rootOp;
      for (size_t i = 0; i != count; ++i) EXPECT_EQ(view[i], given[i]) << "element " << i;

      // The same arguments must give a new node: statements are not shared the way uniqued objects
      // are. The views are equal by their elements while lying in different memory.
      auto [again, againView] = kind.make(context, rootOp, loc, given);
      EXPECT_NE(again, node);
      EXPECT_EQ(againView, view);
      EXPECT_EQ(again->getLoc(), node->getLoc());
      EXPECT_EQ(kind.rootOp(again), kind.rootOp(node));
    }
  }
}

// Blocks made one after another fill slab after slab: each node keeps its own children and
// location, and the arena counts exactly the nodes, whichever path made each one.
TEST_F(StmtTest, BlocksAcrossManySlabsKeepTheirChildren) {
  std::vector<Expr *> values = exprs(8);
  std::vector<Stmt *> pool(values.begin(), values.end());
  size_t slabs = context.getArena().getNumSlabs();
  uint64_t before = bytes(), expectedBytes = 0;
  std::vector<CompoundStmt *> blocks;
  for (size_t i = 0; i != 2000; ++i) {
    // The start is 0 to 3 and the length 0 to 4, so the last index used is at most 6 in a pool of
    // 8. Block 7, for example, gets pool[3] and pool[4].
    ArrayRef<Stmt *> children(pool.data() + i % 4, i % 5);
    blocks.push_back(CompoundStmt::create(context, range(i % 8, i % 8 + 1), children));
    expectedBytes += sizeof(CompoundStmt) + children.size() * sizeof(Stmt *);
  }
  // Only requested bytes count, so space left over at the end of a slab must not show up here.
  EXPECT_EQ(bytes() - before, expectedBytes);
  // Makes sure the blocks really crossed slab boundaries, without which the checks below would
  // prove little.
  EXPECT_GT(context.getArena().getNumSlabs(), slabs + 10);
  for (size_t i = 0; i != blocks.size(); ++i) {
    SCOPED_TRACE("block " + std::to_string(i));
    ASSERT_TRUE(isa<CompoundStmt>(blocks[i]));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % 8, 0u);
    EXPECT_EQ(blocks[i]->getLoc(), range(i % 8, i % 8 + 1));
    // The expected children are worked out again from i, so a block overwritten by a later one is
    // noticed.
    EXPECT_EQ(blocks[i]->getChildren(), ArrayRef<Stmt *>(pool.data() + i % 4, i % 5));
  }
}

TEST_F(StmtTest, FixedStatementsStoreTheirFields) {
  std::vector<Expr *> values = exprs(2);
  // Offsets 4 to 5 are the x in kSource.
  const Name &name = Name::create(context, "x", range(4, 5));
  VariableDecl *var = VariableDecl::create(context, name, ValueType::get(context), values[0], {});
  CompoundStmt *body = CompoundStmt::create(context, range(0, 3), {});
  SMRange loc = range(0, 16);

  // Pairs a create call with a check that the node returns the very pointers it was given, next to
  // the exact size it should take.
  struct Case {
    const char *name;
    size_t size;
    std::function<Stmt *()> make;
    std::function<bool(Stmt *)> holdsArguments;
  };
  const Case cases[] = {
      {"LetStmt", sizeof(LetStmt), [&] { return LetStmt::create(context, loc, var); },
       [&](Stmt *s) { return cast<LetStmt>(s)->getVarDecl() == var; }},
      {"EraseStmt", sizeof(EraseStmt), [&] { return EraseStmt::create(context, loc, values[0]); },
       [&](Stmt *s) { return cast<EraseStmt>(s)->getRootOp() == values[0]; }},
      {"RewriteStmt", sizeof(RewriteStmt),
       [&] { return RewriteStmt::create(context, loc, values[1], body); },
       [&](Stmt *s) {
         auto *rewrite = cast<RewriteStmt>(s);
         return rewrite->getRootOp() == values[1] && rewrite->getBody() == body;
       }},
      {"ReturnStmt", sizeof(ReturnStmt),
       [&] { return ReturnStmt::create(context, loc, values[1]); },
       [&](Stmt *s) { return cast<ReturnStmt>(s)->getResultExpr() == values[1]; }},
  };
  for (const Case &kind : cases) {
    SCOPED_TRACE(kind.name);
    // The declaration, body and expressions exist already, so the difference covers the statement
    // node alone.
    uint64_t before = bytes();
    Stmt *first = kind.make();
    EXPECT_EQ(bytes() - before, kind.size);
    Stmt *second = kind.make();
    EXPECT_NE(first, second);
    // The first node is checked only after the second was made, so it must have kept its fields
    // through another create.
    for (Stmt *node : {first, second}) {
      EXPECT_EQ(node->getLoc(), loc);
      EXPECT_TRUE(kind.holdsArguments(node));
    }
  }
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
