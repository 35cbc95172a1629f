/*
 * Checks that NodeVisitor sends a node to the method for its exact kind and, where a visitor has
 * none, falls back through the categories towards visitNode. The fixture makes one node of each
 * kind in table order, so nodes line up by index with lists generated from the same table. Small
 * visitors run over these nodes, and the tests compare what they return or record. Their
 * using-declarations keep inherited overloads visible that a method of the same name would
 * otherwise hide.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EveryKind.h"
#include "ast/Context.h"
#include "ast/NodeVisitor.h"
#include "ast/Nodes.h"
#include "ast/Types.h"
#include "qorv/Context.h"
#include "support/Casting.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

using Names = std::vector<std::string>;

// The kinds table's classes, in order.
const Names kTableKinds = {
#define NODE(Class, Base) #Class,
#include "ast/NodeKinds.def"
};

class NodeVisitorTest : public ::testing::Test {
 protected:
  qorv::Context qorvContext;
  Context context{qorvContext};
  // Declared last because the nodes are made in the context above, which has to exist first and
  // outlive them.
  std::vector<const Node *> nodes = testing::makeOneOfEachKind(context);
};

// Names the exact kind it was called for and the argument it was given.
class KindNamer : public NodeVisitor<KindNamer, std::string, int> {
 public:
#define NODE(Class, Base)                                   \
  using NodeVisitor::visit##Class;                          \
  std::string visit##Class(const Class *, int arg) {        \
    return std::string(#Class) + "/" + std::to_string(arg); \
  }
#include "ast/NodeKinds.def"
};

TEST_F(NodeVisitorTest, EachKindReachesItsOwnMethod) {
  // Stops on a mismatch, since the loop uses one index for both lists.
  ASSERT_EQ(nodes.size(), kTableKinds.size());
  KindNamer namer;
  for (size_t i = 0; i < nodes.size(); ++i)
    EXPECT_EQ(namer.visit(nodes[i], int(i)), kTableKinds[i] + "/" + std::to_string(i));
}

class NodeOnly : public NodeVisitor<NodeOnly> {
 public:
  using NodeVisitor::visitNode;
  void visitNode(const Node *node) { seen.push_back(node); }
  std::vector<const Node *> seen;
};

class ExprOnly : public NodeVisitor<ExprOnly> {
 public:
  using NodeVisitor::visitExpr;
  // Kinds outside the expressions end in the inherited default, which records nothing.
  void visitExpr(const Expr *node) { seen.push_back(node); }
  std::vector<const Node *> seen;
};

TEST_F(NodeVisitorTest, OneFallbackSeesItsWholeCategory) {
  NodeOnly nodeOnly;
  ExprOnly exprOnly;
  for (const Node *node : nodes) {
    nodeOnly.visit(node);
    exprOnly.visit(node);
  }
  // Vector equality also compares order and length, so each node must arrive exactly once.
  EXPECT_EQ(nodeOnly.seen, nodes);
  std::vector<const Node *> exprs;
  for (const Node *node : nodes)
    if (isa<Expr>(node)) exprs.push_back(node);
  // A fixed number, so that the comparison below cannot pass with two empty lists. It has to
  // change when an expression kind is added.
  EXPECT_EQ(exprs.size(), 8u);
  EXPECT_EQ(exprOnly.seen, exprs);
}

// Defines every category and one kind: the kind's own method wins, each other kind goes to the
// nearest category it belongs to.
class CategoryNamer : public NodeVisitor<CategoryNamer, std::string> {
 public:
  using NodeVisitor::visitCallExpr;
  using NodeVisitor::visitConstraintDecl;
  using NodeVisitor::visitDecl;
  using NodeVisitor::visitExpr;
  using NodeVisitor::visitNode;
  using NodeVisitor::visitStmt;
  std::string visitCallExpr(const CallExpr *) { return "CallExpr"; }
  // Calls the statement method itself, so the result shows both levels and that visitExpr was
  // reached first.
  std::string visitExpr(const Expr *node) { return "Expr<" + visitStmt(node) + ">"; }
  std::string visitStmt(const Stmt *) { return "Stmt"; }
  std::string visitConstraintDecl(const ConstraintDecl *) { return "ConstraintDecl"; }
  std::string visitDecl(const Decl *) { return "Decl"; }
  std::string visitNode(const Node *) { return "Node"; }
};

// Defines only the two bottom categories: expressions reach visitStmt through visitExpr,
// constraint declarations reach visitDecl through visitConstraintDecl.
class BaseCategoryNamer : public NodeVisitor<BaseCategoryNamer, std::string> {
 public:
  using NodeVisitor::visitDecl;
  using NodeVisitor::visitStmt;
  std::string visitStmt(const Stmt *) { return "Stmt"; }
  std::string visitDecl(const Decl *) { return "Decl"; }
};

TEST_F(NodeVisitorTest, KindsFallBackThroughTheirCategories) {
  const Names specific = {
#define NODE(Class, Base) "Node",
#define STMT(Class, Base) "Stmt",
#define EXPR(Class, Base) #Class == std::string("CallExpr") ? "CallExpr" : "Expr<Stmt>",
#define CONSTRAINT_DECL(Class, Base) "ConstraintDecl",
#define DECL(Class, Base) "Decl",
#include "ast/NodeKinds.def"
  };
  // Expressions use the STMT entry and constraint declarations the DECL entry. What remains for
  // NODE has no method in BaseCategoryNamer and gets the default result, an empty string.
  const Names base = {
#define NODE(Class, Base) "",
#define STMT(Class, Base) "Stmt",
#define DECL(Class, Base) "Decl",
#include "ast/NodeKinds.def"
  };
  CategoryNamer categoryNamer;
  BaseCategoryNamer baseNamer;
  Names gotSpecific, gotBase;
  for (const Node *node : nodes) {
    gotSpecific.push_back(categoryNamer.visit(node));
    gotBase.push_back(baseNamer.visit(node));
  }
  EXPECT_EQ(gotSpecific, specific);
  EXPECT_EQ(gotBase, base);
}

// Arguments are passed through every fallback level, references as references.
class DepthSum : public NodeVisitor<DepthSum, void, int &, int> {
 public:
  using NodeVisitor::visitNode;
  // If any level on the way passed the sum by value, the caller's variable would stay 0.
  void visitNode(const Node *, int &sum, int weight) { sum += weight; }
};

TEST_F(NodeVisitorTest, ArgumentsReachTheFallback) {
  DepthSum visitor;
  int sum = 0;
  for (const Node *node : nodes) visitor.visit(node, sum, 2);
  // With 27 nodes and a weight of 2 the sum is 54, so a lost call or a changed weight shows.
  EXPECT_EQ(sum, 2 * int(nodes.size()));
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
