/*
 * Builds syntax trees and graphs of set shapes in a context the caller passes in, and returns the
 * root with the number of nodes made. Nodes take their children at creation, so building runs from
 * the leaves up and the root comes last. A Builder local to each call counts nodes and numbers
 * fresh names; the count is right only if each new node goes through `add` exactly once. Random
 * edges come from an Lcg seeded with the shape's parameters, so equal arguments give equal graphs,
 * even in two contexts. The small statement helpers serve `pattern`, which `buildModule` repeats
 * until the tree is big enough.
 */
#include "Trees.h"

#include <string>

#include "Random.h"
#include "ast/Types.h"

namespace tesk_bench {
namespace {

// Creates nodes in one context and counts them.
class Builder {
 public:
  explicit Builder(Context &context) : context(context) {}

  uint64_t getNumNodes() const { return numNodes; }

  template <typename NodeT>
  NodeT *add(NodeT *node) {
    ++numNodes;
    return node;
  }
  const Name &name(StringRef text) { return Name::create(context, text, SMRange()); }
  // A name made unique by a running number, as a front end's fresh variables are.
  const Name &freshName(const char *prefix) {
    // All prefixes share one counter: the first pattern of a module uses v0, c1, r2 and Pattern3,
    // the next v4, c5, r6 and Pattern7.
    std::string text = prefix + std::to_string(nextSuffix++);
    return name(text);
  }

  Expr *attr(StringRef value) { return add(AttributeExpr::create(context, SMRange(), value)); }
  Expr *typeExpr(StringRef value) { return add(TypeExpr::create(context, SMRange(), value)); }
  OperationExpr *op(StringRef opName, ArrayRef<Expr *> operands = {},
                    ArrayRef<Expr *> resultTypes = {},
                    ArrayRef<NamedAttributeDecl *> attributes = {}) {
    // Each operation gets its own name declaration, even for a repeated name, so it adds two nodes
    // and no declaration gains a second parent.
    OpNameDecl *nameDecl = add(OpNameDecl::create(context, name(opName)));
    return add(OperationExpr::create(context, SMRange(), nullptr, nameDecl, operands, resultTypes,
                                     attributes));
  }
  // Adds two nodes, the variable and the let around it; the initialiser and constraints were
  // counted when they were made.
  LetStmt *let(const char *prefix, Type type, Expr *init,
               ArrayRef<ConstraintRef> constraints = {}) {
    VariableDecl *var =
        add(VariableDecl::create(context, freshName(prefix), type, init, constraints));
    return add(LetStmt::create(context, SMRange(), var));
  }

  Context &context;

 private:
  uint64_t numNodes = 0;
  unsigned nextSuffix = 0;
};

// let vN = op<calc.add>(attr<"1 : i32">, type<"i32">) {overflow = attr<"none">} -> (type<"i32">)
Stmt *letOperation(Builder &b) {
  // Each use of "i32" makes a new TypeExpr, which keeps the tree free of sharing. The statement
  // comes to 9 nodes: four leaves, the named attribute, the operation and its name, the variable
  // and the let.
  Expr *operands[] = {b.attr("1 : i32"), b.typeExpr("i32")};
  Expr *results[] = {b.typeExpr("i32")};
  NamedAttributeDecl *attrs[] = {
      b.add(NamedAttributeDecl::create(b.context, b.name("overflow"), b.attr("none")))};
  OperationExpr *init = b.op("calc.add", operands, results, attrs);
  return b.let("v", init->getType(), init);
}

// let cN: Value<type<"i64">>
Stmt *letConstrained(Builder &b) {
  // With no initialiser, the constraint is the variable's only path down to the type expression.
  ConstraintRef constraint(
      b.add(ValueConstraintDecl::create(b.context, SMRange(), b.typeExpr("i64"))));
  return b.let("c", ValueType::get(b.context), nullptr, constraint);
}

// replace op<calc.mul>(attr<"2">) with ((first: attr<"3">, second: type<"f32">).first, attr<"0">)
Stmt *replace(Builder &b) {
  Expr *operand = b.attr("2");
  OperationExpr *root = b.op("calc.mul", operand);
  Expr *elements[] = {b.attr("3"), b.typeExpr("f32")};
  StringRef names[] = {"first", "second"};
  Expr *tuple = b.add(TupleExpr::create(b.context, SMRange(), elements, names));
  Expr *values[] = {b.add(MemberAccessExpr::create(b.context, SMRange(), tuple, "first",
                                                   AttributeType::get(b.context))),
                    b.attr("0")};
  return b.add(ReplaceStmt::create(b.context, SMRange(), root, values));
}

// erase op<test.dead>
Stmt *erase(Builder &b) {
  return b.add(EraseStmt::create(b.context, SMRange(), b.op("test.dead")));
}

// rewrite op<calc.sub>(attr<"4">) with { erase op<test.old>; }
Stmt *rewrite(Builder &b) {
  Expr *operand = b.attr("4");
  OperationExpr *root = b.op("calc.sub", operand);
  Stmt *inner[] = {erase(b)};
  CompoundStmt *body = b.add(CompoundStmt::create(b.context, SMRange(), inner));
  return b.add(RewriteStmt::create(b.context, SMRange(), root, body));
}

// [not] HasWidth(attr<"32">, type<"i32">), the callee a declaration of its own
Stmt *call(Builder &b, bool negated) {
  // Without inputs, results or body this declaration is a leaf. It is made anew for each call,
  // since a shared one would have a parent in every pattern.
  Decl *callee =
      b.add(UserConstraintDecl::createImpl(b.context, b.name("HasWidth"), {}, {}, {}, std::nullopt,
                                           nullptr, ConstraintType::get(b.context)));
  Expr *callable =
      b.add(DeclRefExpr::create(b.context, SMRange(), callee, ConstraintType::get(b.context)));
  Expr *args[] = {b.attr("32"), b.typeExpr("i32")};
  return b.add(CallExpr::create(b.context, SMRange(), callable, args,
                                ConstraintType::get(b.context), negated));
}

// let rN: ValueRange = (attr<"5">, attr<"6">)
Stmt *letRange(Builder &b) {
  Expr *elements[] = {b.attr("5"), b.attr("6")};
  ValueRangeType type = ValueRangeType::get(b.context);
  Expr *range = b.add(RangeExpr::create(b.context, SMRange(), elements, type));
  return b.let("r", type, range);
}

// return (first: attr<"7">, second: type<"index">)
Stmt *returnTuple(Builder &b) {
  Expr *elements[] = {b.attr("7"), b.typeExpr("index")};
  StringRef names[] = {"first", "second"};
  Expr *tuple = b.add(TupleExpr::create(b.context, SMRange(), elements, names));
  return b.add(ReturnStmt::create(b.context, SMRange(), tuple));
}

PatternDecl *pattern(Builder &b, unsigned index) {
  // Braced initialisers run left to right, so fresh names get the same numbers in every build. The
  // statements hold 9 + 4 + 9 + 3 + 8 + 5 + 5 + 4 = 47 nodes; the body and the pattern make it 49.
  Stmt *statements[] = {letOperation(b), letConstrained(b),  replace(b),  erase(b),
                        rewrite(b),      call(b, index % 2), letRange(b), returnTuple(b)};
  CompoundStmt *body = b.add(CompoundStmt::create(b.context, SMRange(), statements));
  std::optional<uint16_t> benefit;
  // Patterns 0, 3, 6 and 9 get benefits 0, 3, 6 and 2; those between get none, so both cases
  // occur.
  if (index % 3 == 0) benefit = uint16_t(index % 7);
  return b.add(PatternDecl::create(b.context, SMRange(), &b.freshName("Pattern"), benefit,
                                   index % 2 == 0, body));
}

}  // namespace

// Only whole patterns are added, so the result can overshoot: for 100000, 2041 patterns of 49
// nodes plus the module give 100010. At least one pattern is made even when `minNodes` is 0.
BuiltTree buildModule(Context &context, uint64_t minNodes) {
  Builder b(context);
  std::vector<Decl *> patterns;
  // The module itself is one node.
  while (b.getNumNodes() + 1 < minNodes || patterns.empty())
    patterns.push_back(pattern(b, unsigned(patterns.size())));
  const Node *root = b.add(Module::create(context, SMLoc(), patterns));
  return {root, b.getNumNodes()};
}

// Makes width * (depth + 1) + 1 nodes: 100, 100 and 3 give 100 leaves, 10000 calls and the root,
// 10101 in all. Each call has fanIn + 1 edges down, so a node below the top layer has on average
// that many edges coming in.
BuiltTree buildSharedGraph(Context &context, unsigned width, unsigned depth, unsigned fanIn) {
  Builder b(context);
  Lcg random(width * 31 + depth * 7 + fanIn);
  std::vector<Expr *> below, layer;
  for (unsigned i = 0; i != width; ++i) below.push_back(b.attr("leaf"));
  std::vector<Expr *> args(fanIn);
  Type type = ValueType::get(context);
  for (unsigned level = 0; level != depth; ++level) {
    layer.clear();
    for (unsigned i = 0; i != width; ++i) {
      // Picks may repeat, so one call can hold the same child several times, its callee included.
      for (Expr *&arg : args) arg = below[random.below(width)];
      // The callee below[i] keeps every node of the layer below reachable.
      layer.push_back(b.add(CallExpr::create(context, SMRange(), below[i], args, type)));
    }
    // The finished layer becomes the one to draw from; the old vector is cleared and refilled at
    // the next level.
    below.swap(layer);
  }
  // An array of Expr pointers cannot be viewed as one of Stmt pointers, so they are converted one
  // by one.
  std::vector<Stmt *> top(below.begin(), below.end());
  const Node *root = b.add(CompoundStmt::create(context, SMRange(), top));
  return {root, b.getNumNodes()};
}

// Makes 2 * numVariables + width * (layers + 1) + 1 nodes: 2 layers of 3 over 2 variables give 4 +
// 9 + 1 = 14. `numVariables` must lie between 1 and `width`: zero breaks the modulo below, and
// variables past `width` would be counted with no reference reaching them. `fanIn` must be at
// least 1, because the first child slot is always written.
BuiltTree buildLayeredDag(Context &context, unsigned layers, unsigned width, unsigned numVariables,
                          unsigned fanIn) {
  Builder b(context);
  Lcg random(layers * 131 + width * 17 + numVariables * 5 + fanIn);
  Type type = ValueType::get(context);
  std::vector<Decl *> variables;
  for (unsigned i = 0; i != numVariables; ++i)
    variables.push_back(
        b.add(VariableDecl::create(context, b.freshName("v"), type, b.attr("1"), {})));
  std::vector<Stmt *> below, layer;
  for (unsigned i = 0; i != width; ++i)
    below.push_back(
        b.add(DeclRefExpr::create(context, SMRange(), variables[i % numVariables], type)));
  std::vector<Stmt *> children(fanIn);
  for (unsigned level = 0; level != layers; ++level) {
    layer.clear();
    for (unsigned i = 0; i != width; ++i) {
      // The own column keeps every node of the layer below reachable.
      children[0] = below[i];
      for (unsigned k = 1; k < fanIn; ++k) children[k] = below[random.below(width)];
      layer.push_back(b.add(CompoundStmt::create(context, SMRange(), children)));
    }
    below.swap(layer);
  }
  const Node *root = b.add(CompoundStmt::create(context, SMRange(), below));
  return {root, b.getNumNodes()};
}

// Grows from the innermost node outwards. Block and Member add one node per level and Operand two,
// so depth 3 gives 3, 3 and 6. Depth 0 gives a null root and a count of 0.
BuiltTree buildChain(Context &context, ChainEdge edge, unsigned depth) {
  Builder b(context);
  Node *inner = nullptr;
  for (unsigned level = 0; level != depth; ++level) {
    switch (edge) {
      case ChainEdge::Block: {
        ArrayRef<Stmt *> children;
        // ArrayRef only points at its elements, so `child` must be a local that lives until the
        // create call. The cast holds because every earlier level made the same kind of node.
        Stmt *child = static_cast<Stmt *>(inner);
        if (inner) children = ArrayRef<Stmt *>(&child, 1);
        inner = b.add(CompoundStmt::create(context, SMRange(), children));
        break;
      }
      case ChainEdge::Member:
        // The innermost level has no parent expression to access, so it is a plain attribute. The
        // cast gives both branches the type Expr pointer.
        inner = inner ? static_cast<Expr *>(b.add(
                            MemberAccessExpr::create(context, SMRange(), static_cast<Expr *>(inner),
                                                     "next", ValueType::get(context))))
                      : b.attr("end");
        break;
      case ChainEdge::Operand: {
        ArrayRef<Expr *> operands;
        Expr *operand = static_cast<Expr *>(inner);
        if (inner) operands = ArrayRef<Expr *>(&operand, 1);
        inner = b.op("test.wrap", operands);
        break;
      }
    }
  }
  return {inner, b.getNumNodes()};
}

BuiltTree buildFlatBlock(Context &context, unsigned numNodes) {
  Builder b(context);
  std::vector<Stmt *> children;
  // Counting starts at 1 because the block is a node too: 5 gives four attributes and the block.
  for (unsigned i = 1; i < numNodes; ++i) children.push_back(b.attr("x"));
  const Node *root = b.add(CompoundStmt::create(context, SMRange(), children));
  return {root, b.getNumNodes()};
}

}  // namespace tesk_bench
