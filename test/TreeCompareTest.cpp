/*
 * Holds isStructurallyEqual, describeFirstDifference and structuralHash to one shared notion of
 * equality. Trees match by kind, fields and sharing pattern, whichever contexts their nodes and
 * types come from, and ranges count only on request. The table-driven tests build each side from a
 * small recipe, often through a FieldBuilder whose flag picks the variant, and then check the
 * boolean, the exact difference text and the hashes. Hashes are required to differ for particular
 * trees, so a change to the hash function could fail such a check through a mere collision.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "DumpTestUtil.h"
#include "TreeFieldCases.h"
#include "TwoContexts.h"
#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/TreeCompare.h"
#include "ast/Types.h"
#include "qorv/Context.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

using testing::FieldBuilder;
using testing::FieldCase;
using testing::fieldCases;
using testing::normalizeAddresses;

// A fresh context per tree, so every pair compares across contexts.
using Contexts = testing::TwoContexts;

// Addresses in the text would vary from run to run, so they are normalized before it is compared
// with a literal. An empty result means that no difference was found.
std::string difference(const Node *a, const Node *b, const CompareOptions &options = {}) {
  return normalizeAddresses(describeFirstDifference(a, b, options));
}

TEST(TreeCompareTest, EachFieldOfEachKindIsComparedAndNamed) {
  std::set<const void *> kindsCovered;
  for (const FieldCase &c : fieldCases()) {
    SCOPED_TRACE(c.label);
    Contexts contexts;
    // `first` and `again` build the same variant in separate contexts, so their equality must come
    // from content and not from node addresses; `second` builds the variant that differs.
    FieldBuilder first{contexts.fresh(), false}, again{contexts.fresh(), false},
        second{contexts.fresh(), true};
    const Node *a = c.build(first), *sameAsA = c.build(again), *b = c.build(second);
    kindsCovered.insert(a->getTypeID().getAsOpaquePointer());
    CompareOptions options;
    options.compareLocations = c.compareLocations;

    EXPECT_FALSE(isStructurallyEqual(a, b, options));
    EXPECT_EQ(difference(a, b, options), c.difference);
    EXPECT_NE(structuralHash(a, options), structuralHash(b, options));

    EXPECT_TRUE(isStructurallyEqual(a, sameAsA, options));
    EXPECT_EQ(difference(a, sameAsA, options), "");
    EXPECT_EQ(structuralHash(a, options), structuralHash(sameAsA, options));

    // A range difference is no difference unless ranges are compared.
    if (c.compareLocations) {
      EXPECT_TRUE(isStructurallyEqual(a, b));
      EXPECT_EQ(difference(a, b), "");
      EXPECT_EQ(structuralHash(a), structuralHash(b));
    }
  }
  // The include expands to one entry per listed node kind. Requiring equal sets makes the test
  // fail when a kind is added there without a field case whose root has that kind; kinds met only
  // deeper inside a tree are not recorded.
  std::set<const void *> allKinds = {
#define NODE(Class, Base) TypeID::get<Class>().getAsOpaquePointer(),
#include "ast/NodeKinds.def"
  };
  EXPECT_EQ(kindsCovered, allKinds);
}

// Paths go through labelled slots, lists (counting missing elements by their index) and the
// constraint uses of a variable.
TEST(TreeCompareTest, PathsNameEachStepFromTheRoots) {
  struct PathCase {
    const char *label;
    std::function<const Node *(FieldBuilder &)> build;
    std::string difference;
  };
  // An expected text follows the path from the root: a kind and a field for each node passed, with
  // an index where the field is a list, then the two values after a colon. Where the kinds
  // themselves differ, the path stops at the slot and the kinds are the values.
  std::vector<PathCase> cases = {
      {"a statement in a pattern's body",
       [](FieldBuilder &b) -> const Node * {
         Stmt *stmt = b.alt ? static_cast<Stmt *>(EraseStmt::create(b.c, {}, b.attr()))
                            : LetStmt::create(b.c, {}, b.var());
         auto *pattern = PatternDecl::create(b.c, {}, &b.name("P"), 1, false, b.block({stmt}));
         std::vector<Decl *> decls{b.var("a"), b.userRewrite({}, {}, std::nullopt, nullptr),
                                   pattern};
         return Module::create(b.c, SMLoc(), decls);
       },
       "Module.children[2] PatternDecl.body CompoundStmt.children[0]: LetStmt vs EraseStmt"},
      {"past a missing element",
       [](FieldBuilder &b) -> const Node * {
         // The null at index 0 matches in both trees but still counts as an element, so the return
         // statement is reported as children[1].
         auto *ret = ReturnStmt::create(b.c, {}, b.attr(b.pick("a", "b")));
         return b.block({nullptr, ret});
       },
       "CompoundStmt.children[1] ReturnStmt.resultExpr AttributeExpr.value: \"a\" vs \"b\""},
      {"the attributes after the operands",
       [](FieldBuilder &b) -> const Node * {
         // The operands and result types match, so the comparison moves on to the attributes,
         // whose index starts again at 0 instead of continuing after the two operands.
         auto *attribute =
             NamedAttributeDecl::create(b.c, b.name("value"), b.attr(b.pick("1", "2")));
         return b.op({b.attr(), b.attr()}, {b.typeExpr()}, {attribute});
       },
       "OperationExpr.attributes[0] NamedAttributeDecl.value AttributeExpr.value: \"1\" vs \"2\""},
      {"a variable's constraint",
       [](FieldBuilder &b) -> const Node * {
         std::vector<ConstraintRef> refs{
             ConstraintRef(TypeConstraintDecl::create(b.c, {})),
             ConstraintRef(ValueConstraintDecl::create(b.c, {}, b.alt ? nullptr : b.typeExpr()))};
         return VariableDecl::create(b.c, b.name("v"), b.value(), b.attr(), refs);
       },
       "VariableDecl.constraints[1] ValueConstraintDecl.typeExpr: present vs absent"},
      {"a user constraint's body after its inputs and results",
       [](FieldBuilder &b) -> const Node * {
         // The equal inputs and results leave no trace in the path, and the block's own statement
         // is counted from 0.
         return b.userConstraint({b.var("in")}, {}, {b.var("out")}, std::nullopt,
                                 b.block({b.alt ? static_cast<Stmt *>(b.ret()) : b.block()}));
       },
       "UserConstraintDecl.body CompoundStmt.children[0]: CompoundStmt vs ReturnStmt"},
      {"the roots themselves",
       [](FieldBuilder &b) -> const Node * {
         return b.alt ? static_cast<const Node *>(b.ret()) : b.attr();
       },
       "root: AttributeExpr vs ReturnStmt"},
  };
  for (const PathCase &c : cases) {
    SCOPED_TRACE(c.label);
    Contexts contexts;
    FieldBuilder first{contexts.fresh(), false}, second{contexts.fresh(), true};
    const Node *a = c.build(first), *b = c.build(second);
    EXPECT_FALSE(isStructurallyEqual(a, b));
    EXPECT_EQ(difference(a, b), c.difference);
  }
}

TEST(TreeCompareTest, NullRoots) {
  Contexts contexts;
  FieldBuilder b{contexts.fresh(), false};
  // Null is a valid root for all three functions. It equals only another null here, and its hash
  // must be repeatable and differ from that of this node.
  const Node *node = b.ret();
  EXPECT_TRUE(isStructurallyEqual(nullptr, nullptr));
  EXPECT_EQ(describeFirstDifference(nullptr, nullptr), "");
  EXPECT_FALSE(isStructurallyEqual(nullptr, node));
  EXPECT_EQ(difference(nullptr, node), "root: null vs ReturnStmt");
  EXPECT_EQ(difference(node, nullptr), "root: ReturnStmt vs null");
  EXPECT_EQ(structuralHash(nullptr), structuralHash(nullptr));
  EXPECT_NE(structuralHash(nullptr), structuralHash(node));
}

// Two trees are equal only when they share at the same positions, in both directions.
TEST(TreeCompareTest, SharingMustCorrespondBothWays) {
  // Blocks of erase statements over the attributes picked by index: equal indices share.
  auto eraseAll = [](FieldBuilder &b, std::vector<int> picks) -> const Node * {
    std::vector<AttributeExpr *> attrs;
    std::vector<Stmt *> stmts;
    // Attributes are made on demand up to the index asked for, so {0, 1, 0} creates two and uses
    // the first twice. They hold the same value, which leaves sharing as the only possible
    // difference.
    for (int pick : picks) {
      while (int(attrs.size()) <= pick) attrs.push_back(b.attr());
      stmts.push_back(EraseStmt::create(b.c, {}, attrs[pick]));
    }
    return b.block(stmts);
  };
  enum Hashes { Same, Differ };
  struct SharingCase {
    std::vector<int> first, second;
    std::string difference;  // empty: equal
    Hashes hashes;
  };
  // A map from first to second alone would accept {0, 1} against {0, 0}, where two nodes lead to
  // one, so the reverse must be checked as well. In {0, 1, 0} against {0, 1, 1} both trees return
  // to a known node at position 2, but to nodes that were not paired before.
  std::vector<SharingCase> cases = {
      {{0, 0}, {0, 0}, "", Same},
      {{0, 1, 0, 1}, {0, 1, 0, 1}, "", Same},
      {{0, 0},
       {0, 1},
       "CompoundStmt.children[1] EraseStmt.rootOp: the first tree reaches a node met before, the "
       "second does not",
       Differ},
      {{0, 1},
       {0, 0},
       "CompoundStmt.children[1] EraseStmt.rootOp: the second tree reaches a node met before, the "
       "first does not",
       Differ},
      {{0, 1, 0},
       {0, 1, 1},
       "CompoundStmt.children[2] EraseStmt.rootOp: the trees reach different shared nodes here",
       Differ},
  };
  for (const SharingCase &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.first) + " vs " + ::testing::PrintToString(c.second));
    Contexts contexts;
    FieldBuilder first{contexts.fresh(), false}, second{contexts.fresh(), false};
    const Node *a = eraseAll(first, c.first), *b = eraseAll(second, c.second);
    EXPECT_EQ(isStructurallyEqual(a, b), c.difference.empty());
    EXPECT_EQ(difference(a, b), c.difference);
    EXPECT_EQ(structuralHash(a) == structuralHash(b), c.hashes == Same);
  }
}

// The same declaration referred to from two places against two equal declarations.
TEST(TreeCompareTest, ReferencesToOneDeclarationAgainstReferencesToTwo) {
  Contexts contexts;
  FieldBuilder b{contexts.fresh(), false};
  // Two separate nodes with the same content; the trees below differ only in whether the second
  // reference returns to `v`.
  VariableDecl *v = b.var("x"), *w = b.var("x");
  auto refs = [&](Decl *first, Decl *second) {
    return b.block({EraseStmt::create(b.c, {}, DeclRefExpr::create(b.c, {}, first, b.value())),
                    EraseStmt::create(b.c, {}, DeclRefExpr::create(b.c, {}, second, b.value()))});
  };
  const Node *one = refs(v, v), *two = refs(v, w);
  EXPECT_FALSE(isStructurallyEqual(one, two));
  EXPECT_EQ(difference(one, two),
            "CompoundStmt.children[1] EraseStmt.rootOp DeclRefExpr.decl: the first tree reaches a "
            "node met before, the second does not");
  EXPECT_NE(structuralHash(one), structuralHash(two));
  // Which declaration is shared does not matter: `v` twice and `w` twice form the same pattern.
  EXPECT_TRUE(isStructurallyEqual(one, refs(w, w)));
}

// Types from two contexts compare by structure, nested ones included.
TEST(TreeCompareTest, TypesCompareByStructureAcrossContexts) {
  Contexts contexts;
  qorv::Operation add, other;
  auto build = [&](Context &c, const qorv::Operation *inner, StringRef name) -> const Node * {
    // Definitions are told apart by address, so equal trees in two contexts must be given the same
    // `add`. The type appears once inside a range and once inside a named tuple element, so names
    // and definitions have to be compared at depth.
    Type op = OperationType::get(c, StringRef("calc.add"), inner);
    Type nested = TupleType::get(c, {RangeType::get(c, op), TupleType::get(c, {op}, {name})},
                                 {"ops", "pair"});
    return VariableDecl::create(c, Name::create(c, "v", {}), nested, nullptr, {});
  };
  const Node *a = build(contexts.fresh(), &add, "lhs");
  const Node *same = build(contexts.fresh(), &add, "lhs");
  EXPECT_TRUE(isStructurallyEqual(a, same));
  EXPECT_EQ(structuralHash(a), structuralHash(same));
  EXPECT_EQ(difference(a, build(contexts.fresh(), &add, "rhs")),
            "VariableDecl.type: Tuple<ops: Op<calc.add>Range, pair: Tuple<lhs: Op<calc.add>>> vs "
            "Tuple<ops: Op<calc.add>Range, pair: Tuple<rhs: Op<calc.add>>>");
  EXPECT_EQ(difference(a, build(contexts.fresh(), &other, "lhs")),
            "VariableDecl.type: Tuple<ops: Op<calc.add>Range, pair: Tuple<lhs: Op<calc.add>>> vs "
            "Tuple<ops: Op<calc.add>Range, pair: Tuple<lhs: Op<calc.add>>> (different operation "
            "definitions)");
}

// Types built in one context from parts of another: one structure can have several handles in
// a context, at different positions of one tree. Equality, its text and the hash agree in both
// orders. The variables' types come from `types`, given the context of the tree's nodes and the
// other context.
TEST(TreeCompareTest, TypesMixedFromTwoContextsCompareTheSameBothWays) {
  using Types = std::function<std::vector<Type>(Context & own, Context & other)>;
  struct MixedCase {
    const char *label;
    Types first, second;
    std::string difference;  // first against second; empty: equal
    std::string reversed;    // second against first
  };
  auto value = [](Context &c) -> Type { return ValueType::get(c); };
  auto attr = [](Context &c) -> Type { return AttributeType::get(c); };
  auto range = [](Context &c, Type element) -> Type { return RangeType::get(c, element); };
  const std::vector<MixedCase> cases = {
      {"one range against two handles of its structure",
       [&](Context &own, Context &) {
         return std::vector<Type>{range(own, value(own)), range(own, value(own))};
       },
       [&](Context &own, Context &other) {
         // The element comes once from the other context and once from this one, giving two
         // handles where the first tree has one. Pairing handles one to one, as is done for nodes,
         // would reject these equal trees.
         return std::vector<Type>{range(own, value(other)), range(own, value(own))};
       },
       "", ""},
      {"nested ranges and tuples, each level from either context",
       [&](Context &own, Context &) {
         Type inner = TupleType::get(own, {value(own), attr(own)}, {"a", "b"});
         return std::vector<Type>{range(own, inner), inner, range(own, inner)};
       },
       [&](Context &own, Context &other) {
         Type innerOther = TupleType::get(other, {value(other), attr(own)}, {"a", "b"});
         Type innerOwn = TupleType::get(own, {value(own), attr(other)}, {"a", "b"});
         return std::vector<Type>{range(own, innerOther), innerOwn, range(other, innerOwn)};
       },
       "", ""},
      {"a real difference after two handles of one structure",
       [&](Context &own, Context &) {
         return std::vector<Type>{range(own, value(own)), range(own, value(own)),
                                  range(own, value(own))};
       },
       [&](Context &own, Context &other) {
         // The first two entries equal their partners and only the third has another element type,
         // so the difference must still be found at children[2] after equal structures have
         // appeared under varying handles.
         return std::vector<Type>{range(own, value(other)), range(own, value(own)),
                                  range(own, attr(other))};
       },
       "CompoundStmt.children[2] LetStmt.varDecl VariableDecl.type: ValueRange vs AttrRange",
       "CompoundStmt.children[2] LetStmt.varDecl VariableDecl.type: AttrRange vs ValueRange"},
      {"operation definitions, which alone print alike",
       [&](Context &own, Context &) {
         Type op = OperationType::get(own, StringRef("calc.add"), FieldBuilder::operation(0));
         return std::vector<Type>{op, range(own, op)};
       },
       [&](Context &own, Context &other) {
         // The first pair has one definition reached through different contexts and is equal. The
         // second has definition 1 in place of 0 inside a range, so the difference falls at
         // children[1] although both sides print as Op<calc.add>Range.
         Type op = OperationType::get(other, StringRef("calc.add"), FieldBuilder::operation(0));
         Type otherOp = OperationType::get(own, StringRef("calc.add"), FieldBuilder::operation(1));
         return std::vector<Type>{op, range(own, otherOp)};
       },
       "CompoundStmt.children[1] LetStmt.varDecl VariableDecl.type: Op<calc.add>Range vs "
       "Op<calc.add>Range (different operation definitions)",
       "CompoundStmt.children[1] LetStmt.varDecl VariableDecl.type: Op<calc.add>Range vs "
       "Op<calc.add>Range (different operation definitions)"},
  };
  for (const MixedCase &c : cases) {
    SCOPED_TRACE(c.label);
    Contexts contexts;
    Context &first = contexts.context, &second = contexts.other, &shared = contexts.fresh();
    auto tree = [&](Context &own, const Types &types) -> const Node * {
      std::vector<Stmt *> lets;
      for (Type type : types(own, shared)) {
        Decl *var = VariableDecl::create(own, Name::create(own, "v", {}), type, nullptr, {});
        lets.push_back(LetStmt::create(own, {}, cast<VariableDecl>(var)));
      }
      return CompoundStmt::create(own, {}, lets);
    };
    // Each tree in its own context, and both in the one context whose types they share.
    const Node *a = tree(first, c.first), *b = tree(second, c.second);
    // Here `own` and `shared` are the same context, so the mixed recipes take all their parts from
    // one place. Comparing these trees with the separately built ones checks that the outcome does
    // not depend on how many handles a structure has.
    const Node *aShared = tree(shared, c.first), *bShared = tree(shared, c.second);
    // The left tree of each pair comes from c.first, so c.difference fits x against y and
    // c.reversed fits y against x.
    for (auto [x, y] : {std::pair{a, b}, std::pair{aShared, b}, std::pair{a, bShared}}) {
      EXPECT_EQ(isStructurallyEqual(x, y), c.difference.empty());
      EXPECT_EQ(isStructurallyEqual(y, x), c.difference.empty());
      EXPECT_EQ(difference(x, y), c.difference);
      EXPECT_EQ(difference(y, x), c.reversed);
      // Equal trees must hash alike whatever handles their types have; for unequal ones this test
      // demands nothing of the hash.
      if (c.difference.empty()) {
        EXPECT_EQ(structuralHash(x), structuralHash(y));
      }
    }
  }
}

// A chain a million member accesses deep compares, hashes and is described on the default stack.
TEST(TreeCompareTest, MillionDeepChain) {
  constexpr unsigned kDepth = 1000000;
  Contexts contexts;
  auto chain = [](Context &c, StringRef leaf) {
    const Expr *expr = AttributeExpr::create(c, {}, leaf);
    Type value = ValueType::get(c);
    for (unsigned i = 0; i != kDepth; ++i) expr = MemberAccessExpr::create(c, {}, expr, "m", value);
    return expr;
  };
  const Node *a = chain(contexts.fresh(), "0"), *same = chain(contexts.fresh(), "0"),
             *b = chain(contexts.fresh(), "1");
  EXPECT_TRUE(isStructurallyEqual(a, same));
  EXPECT_EQ(structuralHash(a), structuralHash(same));
  EXPECT_FALSE(isStructurallyEqual(a, b));
  EXPECT_NE(structuralHash(a), structuralHash(b));
  std::string expected;
  // The path has one step of 28 characters per level, about 28 million in all. The strings are
  // compared inside EXPECT_TRUE because EXPECT_EQ would print both of them on failure.
  for (unsigned i = 0; i != kDepth; ++i) expected += "MemberAccessExpr.parentExpr ";
  expected += "AttributeExpr.value: \"0\" vs \"1\"";
  EXPECT_TRUE(describeFirstDifference(a, b) == expected);
}

// Every way four positions can share among themselves, with the shared nodes leaves and with
// them inner nodes: pairwise, the trees are equal exactly when they share alike, and the hash
// tells apart every pair that differs, those that share at the same positions but different
// nodes among them.
TEST(TreeCompareTest, HashTellsApartEverySharingOfFourPositions) {
  // Restricted growth strings: position i takes a node met before or the next new one.
  std::vector<std::vector<int>> sharings;
  // `next` is the number of different nodes used so far, so a position may take any index from 0
  // to `next`, the last one being a new node. After {0, 1} it is 2, and the third position may be
  // 0, 1 or 2; taking 0 leaves it at 2. Numbering by first use keeps {1, 0} from appearing as a
  // second form of {0, 1}.
  std::function<void(std::vector<int> &, int)> extend = [&](std::vector<int> &picks, int next) {
    if (picks.size() == 4) return sharings.push_back(picks);
    for (int pick = 0; pick <= next; ++pick) {
      picks.push_back(pick);
      extend(picks, std::max(next, pick + 1));
      picks.pop_back();
    }
  };
  std::vector<int> picks;
  extend(picks, 0);
  // Four positions can be split into groups in 15 ways, so a wrong generator is caught before the
  // pairs rely on it.
  ASSERT_EQ(sharings.size(), 15u);

  // Declared outside the loops because the variants keep plain pointers to trees living in these
  // contexts.
  Contexts contexts;
  struct Variant {
    std::string name;
    const Node *tree;
  };
  std::vector<Variant> variants;
  for (bool inner : {false, true}) {
    for (const std::vector<int> &sharing : sharings) {
      FieldBuilder b{contexts.fresh(), false};
      std::vector<Expr *> shared;
      std::vector<Stmt *> stmts;
      for (int pick : sharing) {
        while (int(shared.size()) <= pick) {
          // An inner node has a leaf of its own, so sharing it also shares what lies beneath, and
          // meeting it again concerns a whole subtree.
          Expr *leaf = b.attr();
          shared.push_back(inner ? MemberAccessExpr::create(b.c, {}, leaf, "m", b.value()) : leaf);
        }
        stmts.push_back(EraseStmt::create(b.c, {}, shared[pick]));
      }
      variants.push_back(
          {std::string(inner ? "inner " : "leaf ") + ::testing::PrintToString(sharing),
           b.block(stmts)});
    }
  }
  // The 15 leaf and 15 inner variants give 900 ordered pairs. For i == j both sides are the very
  // same tree, so equality between separately built trees is left to the check at the end.
  for (size_t i = 0; i != variants.size(); ++i) {
    for (size_t j = 0; j != variants.size(); ++j) {
      SCOPED_TRACE(variants[i].name + " vs " + variants[j].name);
      const Node *a = variants[i].tree, *b = variants[j].tree;
      EXPECT_EQ(isStructurallyEqual(a, b), i == j);
      EXPECT_EQ(structuralHash(a) == structuralHash(b), i == j);
    }
  }
  // Equal trees from other contexts hash alike.
  FieldBuilder again{contexts.fresh(), false};
  AttributeExpr *x = again.attr(), *y = again.attr();
  const Node *same =
      again.block({EraseStmt::create(again.c, {}, x), EraseStmt::create(again.c, {}, y),
                   EraseStmt::create(again.c, {}, y), EraseStmt::create(again.c, {}, x)});
  // The statements over x, y, y, x follow the sharing 0, 1, 1, 0. The name searched for depends on
  // how PrintToString formats a vector, so the result is asserted before it is dereferenced.
  auto found = std::find_if(variants.begin(), variants.end(),
                            [](const Variant &v) { return v.name == "leaf { 0, 1, 1, 0 }"; });
  ASSERT_NE(found, variants.end());
  EXPECT_TRUE(isStructurallyEqual(found->tree, same));
  EXPECT_EQ(structuralHash(found->tree), structuralHash(same));
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
