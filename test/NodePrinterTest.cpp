/*
 * Checks the tree text a node prints, by building small trees in one context and comparing the
 * whole dump with an expected string. Tests that go through dump see nodes named A1, A2 and so on
 * by first appearance in the text, so a node reached twice shows the same number whatever order
 * the nodes were created in. Two tests print into a string stream themselves, to compare real
 * addresses or to check the stream. The expected strings fix the drawing: a bar before a child
 * that has later siblings, a backquote before the last one, and labelled lists whose elements sit
 * one level deeper.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DumpTestUtil.h"
#include "ast/Context.h"
#include "ast/Nodes.h"
#include "qorv/Context.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

using testing::dump;

// A statement of a kind the printer's table does not list.
class UnlistedStmt : public Stmt {
 public:
  // The TypeID is taken from this test class itself, so it cannot equal that of a listed kind.
  UnlistedStmt() : Stmt(TypeID::get<UnlistedStmt>(), SMRange()) {}
};

class NodePrinterTest : public ::testing::Test {
 protected:
  // Declared before context, which is built from it: members are constructed in this order and
  // destroyed in reverse, so it outlives the context that uses it.
  qorv::Context qorvContext;
  Context context{qorvContext};

  // The helpers pass empty source ranges because the expected dumps show no locations.
  const Name &name(StringRef text) { return Name::create(context, text, SMRange()); }
  Type value() { return ValueType::get(context); }
  Type emptyTuple() { return TupleType::get(context); }
  VariableDecl *var(StringRef text, Type type, Expr *init = nullptr,
                    ArrayRef<ConstraintRef> constraints = {}) {
    return VariableDecl::create(context, name(text), type, init, constraints);
  }
  // The type is the caller's choice and is not derived from the declaration, so a reference may
  // print another type than the variable it names.
  DeclRefExpr *ref(Decl *decl, Type type) { return DeclRefExpr::create(context, {}, decl, type); }
  AttributeExpr *attr(StringRef text) { return AttributeExpr::create(context, {}, text); }
  TypeExpr *typeExpr(StringRef text) { return TypeExpr::create(context, {}, text); }
  CompoundStmt *compound(ArrayRef<Stmt *> children = {}) {
    return CompoundStmt::create(context, {}, children);
  }
};

// The printer keeps no record of nodes it has already printed. The second reference repeats the
// variable with its constraints, and the repeated A4, A5 and A6 after A7 and A8 show that these
// are the same nodes and not copies.
TEST_F(NodePrinterTest, SharedVariableIsPrintedInFullUnderEachReference) {
  Type opType = OperationType::get(context);
  // Without an op name the constraint still has an OpNameDecl child, printed as A6 with no Name
  // part.
  ConstraintDecl *opConstraint = OpConstraintDecl::create(context, {}, nullptr);
  VariableDecl *op = var("op", opType, nullptr, {ConstraintRef(opConstraint)});
  Stmt *erase = EraseStmt::create(context, {}, ref(op, opType));
  Stmt *ret = ReturnStmt::create(context, {}, ref(op, opType));
  EXPECT_EQ(dump(compound({erase, ret})),
            "-CompoundStmt A1\n"
            " |-EraseStmt A2\n"
            " | `-DeclRefExpr A3 Type<Op>\n"
            " |   `-VariableDecl A4 Name<op> Type<Op>\n"
            " |     `Constraints`\n"
            " |       `-OpConstraintDecl A5\n"
            " |         `-OpNameDecl A6\n"
            " `-ReturnStmt A7\n"
            "   `-DeclRefExpr A8 Type<Op>\n"
            "     `-VariableDecl A4 Name<op> Type<Op>\n"
            "       `Constraints`\n"
            "         `-OpConstraintDecl A5\n"
            "           `-OpNameDecl A6\n");
}

// The callee gets the backquote of a last child and a blank column below it, even though the
// Arguments label follows at the same level. A labelled list does not count as a later sibling.
TEST_F(NodePrinterTest, CalleeIsDrawnLastAlthoughArgumentsFollow) {
  VariableDecl *x = var("x", value());
  VariableDecl *y = var("y", value());
  // After the inputs come the native input types, the results, the native code, the body and the
  // result type. The empty or absent ones leave no label and no line, so only Inputs shows below
  // the declaration.
  UserConstraintDecl *check = UserConstraintDecl::createImpl(context, name("Check"), {x, y}, {}, {},
                                                             std::nullopt, nullptr, emptyTuple());
  CallExpr *call = CallExpr::create(context, {}, ref(check, ConstraintType::get(context)),
                                    {ref(x, value()), ref(y, value())}, emptyTuple(),
                                    /*negated=*/true);
  EXPECT_EQ(dump(call),
            "-CallExpr A1 Type<Tuple<>> Negated\n"
            " `-DeclRefExpr A2 Type<Constraint>\n"
            "   `-UserConstraintDecl A3 Name<Check> ResultType<Tuple<>>\n"
            "     `Inputs`\n"
            "       |-VariableDecl A4 Name<x> Type<Value>\n"
            "       `-VariableDecl A5 Name<y> Type<Value>\n"
            " `Arguments`\n"
            "   |-DeclRefExpr A6 Type<Value>\n"
            "   | `-VariableDecl A4 Name<x> Type<Value>\n"
            "   `-DeclRefExpr A7 Type<Value>\n"
            "     `-VariableDecl A5 Name<y> Type<Value>\n");
}

// One module that reaches every kind of the table, with the optional pieces of each line both
// present and absent somewhere.
TEST_F(NodePrinterTest, EveryKindWithItsLineAndChildren) {
  // The initial value holds a quote and a line break, which the dump writes as they are, so this
  // one node's line is split in two. The last constraint's type expression has empty text but is
  // present, so it prints a child with an empty value, while the ValueConstraintDecl without one
  // prints no child.
  VariableDecl *v =
      var("v", value(), attr("a\"b\nc"),
          {ConstraintRef(AttrConstraintDecl::create(context, {}, typeExpr("i32"))),
           ConstraintRef(ValueConstraintDecl::create(context, {})),
           ConstraintRef(ValueRangeConstraintDecl::create(context, {}, typeExpr("")))});
  VariableDecl *t = var("t", TypeType::get(context), nullptr,
                        {ConstraintRef(TypeConstraintDecl::create(context, {})),
                         ConstraintRef(TypeRangeConstraintDecl::create(context, {}))});
  // Used by both the operation and the constraint on its variable, so the dump shows it twice as
  // A19.
  OpNameDecl *opName = OpNameDecl::create(context, name("my.op"));
  NamedAttributeDecl *namedAttr = NamedAttributeDecl::create(context, name("attr"), attr("1"));
  // No type is passed: the expression's type follows from the op name and prints as Op<my.op>.
  // With an unnamed OpNameDecl it is plain Op, as LabelledListsNestAndRestoreTheirLevel shows.
  OperationExpr *opExpr = OperationExpr::create(context, {}, nullptr, opName, {}, {}, {namedAttr});
  VariableDecl *op = var("op", OperationType::get(context, StringRef("my.op")), opExpr,
                         {ConstraintRef(OpConstraintDecl::create(context, {}, opName))});
  Type opType = OperationType::get(context);
  // Referenced from several statements below, which makes it A25 at each place.
  VariableDecl *o = var("o", opType);

  // Three replacement values at their smallest: an empty member name prints as Member<>, a range
  // without elements prints no children, and a tuple without elements has the type Tuple<>.
  Stmt *replace =
      ReplaceStmt::create(context, {}, ref(o, opType),
                          {MemberAccessExpr::create(context, {}, ref(o, opType), "", value()),
                           RangeExpr::create(context, {}, {}, ValueRangeType::get(context)),
                           TupleExpr::create(context, {}, {}, {})});
  Stmt *rewrite = RewriteStmt::create(context, {}, ref(o, opType),
                                      compound({EraseStmt::create(context, {}, ref(o, opType))}));
  // Refers to o as a Value although o is an Op, so the two lines of the dump differ in type.
  Expr *range = RangeExpr::create(context, {}, {ref(o, value())}, ValueRangeType::get(context));
  // The tuple's type is put together from its elements and their names. The null type of the first
  // element prints as Type<NULL> after the name n, and the empty second name leaves just
  // ValueRange, without a colon.
  Stmt *ret = ReturnStmt::create(
      context, {}, TupleExpr::create(context, {}, {ref(o, Type()), range}, {"n", ""}));
  CompoundStmt *body =
      compound({LetStmt::create(context, {}, v), LetStmt::create(context, {}, t),
                LetStmt::create(context, {}, op), replace, rewrite, ret, compound()});
  // A benefit of 0 is present and prints as Benefit<0>; only std::nullopt, as for Q below, leaves
  // the piece out.
  Decl *p = PatternDecl::create(context, {}, &name("P"), uint16_t(0), true, body);

  // Has results but no inputs, so the Results label comes first, and the body follows it as an
  // unlabelled last child.
  UserRewriteDecl *r = UserRewriteDecl::createImpl(
      context, name("R"), {}, {var("res", AttributeType::get(context))}, std::nullopt,
      compound({ReturnStmt::create(context, {}, attr(""))}), AttributeType::get(context));
  // No arguments means no Arguments label, and the default for negated leaves that word off the
  // line.
  Expr *call = CallExpr::create(context, {}, ref(r, RewriteType::get(context)), {}, emptyTuple());
  Decl *q = PatternDecl::create(context, {}, &name("Q"), std::nullopt, false,
                                compound({ReturnStmt::create(context, {}, call)}));
  // A null name drops the Name piece, and 65535 is the largest benefit a uint16_t can hold.
  Decl *unnamed = PatternDecl::create(context, {}, nullptr, uint16_t(65535), false, compound());
  // The native input type is not part of the dump; the code block is the one escaped text.
  Decl *c = UserConstraintDecl::createImpl(context, name("C"), {var("in", value())}, {"NativeT"},
                                           {var("out", value())},
                                           StringRef("a\\b\x01"
                                                     "c\xff"),
                                           nullptr, value());
  // r comes last although Q's call has already printed it: it appears again in full as A46, this
  // time as a direct child of the module.
  Module *module = Module::create(context, SMLoc(), {p, q, unnamed, c, r});

  // In C's code the backslash is doubled, byte 1 becomes \01 and byte 255 becomes \FF. The source
  // literal is split before the c because a hex escape takes in each hex digit that follows it.
  EXPECT_EQ(dump(module),
            "-Module A1\n"
            " |-PatternDecl A2 Name<P> Benefit<0> Recursion\n"
            " | `-CompoundStmt A3\n"
            " |   |-LetStmt A4\n"
            " |   | `-VariableDecl A5 Name<v> Type<Value>\n"
            " |   |   `-AttributeExpr A6 Value<\"a\"b\nc\">\n"
            " |   |   `Constraints`\n"
            " |   |     |-AttrConstraintDecl A7\n"
            " |   |     | `-TypeExpr A8 Value<\"i32\">\n"
            " |   |     |-ValueConstraintDecl A9\n"
            " |   |     `-ValueRangeConstraintDecl A10\n"
            " |   |       `-TypeExpr A11 Value<\"\">\n"
            " |   |-LetStmt A12\n"
            " |   | `-VariableDecl A13 Name<t> Type<Type>\n"
            " |   |   `Constraints`\n"
            " |   |     |-TypeConstraintDecl A14\n"
            " |   |     `-TypeRangeConstraintDecl A15\n"
            " |   |-LetStmt A16\n"
            " |   | `-VariableDecl A17 Name<op> Type<Op<my.op>>\n"
            " |   |   `-OperationExpr A18 Type<Op<my.op>>\n"
            " |   |     `-OpNameDecl A19 Name<my.op>\n"
            " |   |     `Attributes`\n"
            " |   |       `-NamedAttributeDecl A20 Name<attr>\n"
            " |   |         `-AttributeExpr A21 Value<\"1\">\n"
            " |   |   `Constraints`\n"
            " |   |     `-OpConstraintDecl A22\n"
            " |   |       `-OpNameDecl A19 Name<my.op>\n"
            " |   |-ReplaceStmt A23\n"
            " |   | `-DeclRefExpr A24 Type<Op>\n"
            " |   |   `-VariableDecl A25 Name<o> Type<Op>\n"
            " |   | `ReplValues`\n"
            " |   |   |-MemberAccessExpr A26 Member<> Type<Value>\n"
            " |   |   | `-DeclRefExpr A27 Type<Op>\n"
            " |   |   |   `-VariableDecl A25 Name<o> Type<Op>\n"
            " |   |   |-RangeExpr A28 Type<ValueRange>\n"
            " |   |   `-TupleExpr A29 Type<Tuple<>>\n"
            " |   |-RewriteStmt A30\n"
            " |   | |-DeclRefExpr A31 Type<Op>\n"
            " |   | | `-VariableDecl A25 Name<o> Type<Op>\n"
            " |   | `-CompoundStmt A32\n"
            " |   |   `-EraseStmt A33\n"
            " |   |     `-DeclRefExpr A34 Type<Op>\n"
            " |   |       `-VariableDecl A25 Name<o> Type<Op>\n"
            " |   |-ReturnStmt A35\n"
            " |   | `-TupleExpr A36 Type<Tuple<n: Type<NULL>, ValueRange>>\n"
            " |   |   |-DeclRefExpr A37 Type<Type<NULL>>\n"
            " |   |   | `-VariableDecl A25 Name<o> Type<Op>\n"
            " |   |   `-RangeExpr A38 Type<ValueRange>\n"
            " |   |     `-DeclRefExpr A39 Type<Value>\n"
            " |   |       `-VariableDecl A25 Name<o> Type<Op>\n"
            " |   `-CompoundStmt A40\n"
            " |-PatternDecl A41 Name<Q>\n"
            " | `-CompoundStmt A42\n"
            " |   `-ReturnStmt A43\n"
            " |     `-CallExpr A44 Type<Tuple<>>\n"
            " |       `-DeclRefExpr A45 Type<Rewrite>\n"
            " |         `-UserRewriteDecl A46 Name<R> ResultType<Attr>\n"
            " |           `Results`\n"
            " |             `-VariableDecl A47 Name<res> Type<Attr>\n"
            " |           `-CompoundStmt A48\n"
            " |             `-ReturnStmt A49\n"
            " |               `-AttributeExpr A50 Value<\"\">\n"
            " |-PatternDecl A51 Benefit<65535>\n"
            " | `-CompoundStmt A52\n"
            " |-UserConstraintDecl A53 Name<C> ResultType<Value> Code<a\\\\b\\01c\\FF>\n"
            " | `Inputs`\n"
            " |   `-VariableDecl A54 Name<in> Type<Value>\n"
            " | `Results`\n"
            " |   `-VariableDecl A55 Name<out> Type<Value>\n"
            " `-UserRewriteDecl A46 Name<R> ResultType<Attr>\n"
            "   `Results`\n"
            "     `-VariableDecl A47 Name<res> Type<Attr>\n"
            "   `-CompoundStmt A48\n"
            "     `-ReturnStmt A49\n"
            "       `-AttributeExpr A50 Value<\"\">\n");

  // A node inside a larger tree still starts in the first column when printed on its own.
  EXPECT_EQ(dump(rewrite),
            "-RewriteStmt A1\n"
            " |-DeclRefExpr A2 Type<Op>\n"
            " | `-VariableDecl A3 Name<o> Type<Op>\n"
            " `-CompoundStmt A4\n"
            "   `-EraseStmt A5\n"
            "     `-DeclRefExpr A6 Type<Op>\n"
            "       `-VariableDecl A3 Name<o> Type<Op>\n");
}

TEST_F(NodePrinterTest, LeafNodesPrintOneLine) {
  struct Case {
    const Node *node;
    const char *expected;
  };
  // Pieces that are present but empty differ from absent ones: the rewrite's code is an empty
  // string and prints Code<>, where std::nullopt would print nothing. Its null result type still
  // prints, as Type<NULL>. The quotes inside the type expression's text are not escaped.
  const Case cases[] = {
      {Module::create(context, SMLoc(), {}), "-Module A1\n"},
      {compound(), "-CompoundStmt A1\n"},
      {TypeConstraintDecl::create(context, {}), "-TypeConstraintDecl A1\n"},
      {OpNameDecl::create(context, SMRange()), "-OpNameDecl A1\n"},
      {UserRewriteDecl::createImpl(context, name("N"), {}, {}, StringRef(""), nullptr, Type()),
       "-UserRewriteDecl A1 Name<N> ResultType<Type<NULL>> Code<>\n"},
      {typeExpr("!x \"y\""), "-TypeExpr A1 Value<\"!x \"y\"\">\n"},
  };
  for (const Case &test : cases) {
    // The expected text serves as the label of the failing case, since the cases have no names.
    SCOPED_TRACE(test.expected);
    EXPECT_EQ(dump(test.node), test.expected);
  }
}

// Lists after a child drawn last, lists inside list elements, and both lists of a user
// declaration followed by its body: each list's label sits at its node's level and its
// elements one level deeper.
TEST_F(NodePrinterTest, LabelledListsNestAndRestoreTheirLevel) {
  VariableDecl *x = var("x", value(), nullptr,
                        {ConstraintRef(ValueConstraintDecl::create(context, {})),
                         ConstraintRef(TypeConstraintDecl::create(context, {}))});
  // Fills the operands, result types and attributes, so the three labels appear in that order. The
  // first operand brings a nested Constraints list, which the printer has to close before it draws
  // the second operand.
  OperationExpr *opExpr =
      OperationExpr::create(context, {}, nullptr, OpNameDecl::create(context, SMRange()),
                            {ref(x, value()), attr("second")}, {typeExpr("i32")},
                            {NamedAttributeDecl::create(context, name("a"), attr("0"))});
  // Labels stand one column in and their elements three columns in. After the nested constraints
  // end at column seven, the second operand is back at column three and Result Types at column
  // one.
  EXPECT_EQ(dump(opExpr),
            "-OperationExpr A1 Type<Op>\n"
            " `-OpNameDecl A2\n"
            " `Operands`\n"
            "   |-DeclRefExpr A3 Type<Value>\n"
            "   | `-VariableDecl A4 Name<x> Type<Value>\n"
            "   |   `Constraints`\n"
            "   |     |-ValueConstraintDecl A5\n"
            "   |     `-TypeConstraintDecl A6\n"
            "   `-AttributeExpr A7 Value<\"second\">\n"
            " `Result Types`\n"
            "   `-TypeExpr A8 Value<\"i32\">\n"
            " `Attributes`\n"
            "   `-NamedAttributeDecl A9 Name<a>\n"
            "     `-AttributeExpr A10 Value<\"0\">\n");

  VariableDecl *a =
      var("a", value(), nullptr, {ConstraintRef(ValueConstraintDecl::create(context, {}))});
  // Input a is used again in the body, so its constraint list is drawn once under a bar, with b
  // still to come, and once with blanks only, where nothing follows on the levels above.
  UserConstraintDecl *user = UserConstraintDecl::createImpl(
      context, name("U"), {a, var("b", value())}, {}, {var("r", value())}, std::nullopt,
      compound({ReturnStmt::create(context, {}, ref(a, value()))}), emptyTuple());
  EXPECT_EQ(dump(user),
            "-UserConstraintDecl A1 Name<U> ResultType<Tuple<>>\n"
            " `Inputs`\n"
            "   |-VariableDecl A2 Name<a> Type<Value>\n"
            "   | `Constraints`\n"
            "   |   `-ValueConstraintDecl A3\n"
            "   `-VariableDecl A4 Name<b> Type<Value>\n"
            " `Results`\n"
            "   `-VariableDecl A5 Name<r> Type<Value>\n"
            " `-CompoundStmt A6\n"
            "   `-ReturnStmt A7\n"
            "     `-DeclRefExpr A8 Type<Value>\n"
            "       `-VariableDecl A2 Name<a> Type<Value>\n"
            "         `Constraints`\n"
            "           `-ValueConstraintDecl A3\n");

  // The callee here is a plain type expression, which the create accepts as it does a reference to
  // a declaration.
  Expr *call = CallExpr::create(context, {}, typeExpr("f"), {attr("1"), attr("2")}, value());
  // The initial value is an unlabelled child with a labelled list of its own, so Constraints has
  // to return from the call's level to the variable's.
  VariableDecl *withInit =
      var("v", value(), call, {ConstraintRef(AttrConstraintDecl::create(context, {}))});
  EXPECT_EQ(dump(withInit),
            "-VariableDecl A1 Name<v> Type<Value>\n"
            " `-CallExpr A2 Type<Value>\n"
            "   `-TypeExpr A3 Value<\"f\">\n"
            "   `Arguments`\n"
            "     |-AttributeExpr A4 Value<\"1\">\n"
            "     `-AttributeExpr A5 Value<\"2\">\n"
            " `Constraints`\n"
            "   `-AttrConstraintDecl A6\n");
}

// Well past the 40 flags kept inline, so the flag stack lives on the heap and grows while
// nodes are open.
TEST_F(NodePrinterTest, DeepChainKeepsThePrefixRule) {
  const int depth = 60;
  const Expr *expr = attr("leaf");
  // Builds from the inside out: the first round wraps the leaf as m1 and the last one makes m60,
  // the root that is printed first.
  for (int i = 1; i <= depth; ++i)
    expr = MemberAccessExpr::create(context, {}, expr, "m" + std::to_string(i), value());

  // The expected text is computed from the rule instead of being copied from a dump. No node in
  // the chain has a sibling, so no bar may appear anywhere.
  std::string expected;
  for (int level = 0; level <= depth; ++level) {
    // The root has a dash alone. Level 1 adds a space and a backquote, and each further level puts
    // two more blanks in front: level 3 has four blanks, then the space, the backquote and the
    // dash.
    if (level > 0) {
      for (int k = 1; k < level; ++k) expected += "  ";
      expected += " `";
    }
    expected += "-";
    // The member number falls as the level rises: level 0 is A1 with m60, level 59 is A60 with m1,
    // and level 60 is the leaf, A61.
    if (level < depth)
      expected += "MemberAccessExpr A" + std::to_string(level + 1) + " Member<m" +
                  std::to_string(depth - level) + "> Type<Value>\n";
    else
      expected += "AttributeExpr A" + std::to_string(level + 1) + " Value<\"leaf\">\n";
  }
  EXPECT_EQ(dump(expr), expected);
}

// Every level keeps a labelled list open while the next level prints below it, so the stack
// moves to larger buffers with many lists open; each list's level must come back intact.
TEST_F(NodePrinterTest, DeepOpenListsSurviveFlagStackGrowth) {
  const int depth = 150;
  // One callee and one tail are shared by the 150 calls, so their addresses recur at each depth.
  Expr *callee = typeExpr("f");
  Expr *tail = attr("tail");
  Expr *bottom = attr("bottom");
  std::vector<Expr *> calls;  // calls[d] is the call at depth d from the top
  Expr *expr = bottom;
  for (int i = 0; i < depth; ++i) {
    // The next inner call is the first argument and tail the second. With tail still to come, the
    // list stays open while the inner call prints.
    expr = CallExpr::create(context, {}, callee, {expr, tail}, value());
    // Calls are created innermost first; inserting at the front leaves the outermost at index 0,
    // so the index equals the depth in the dump.
    calls.insert(calls.begin(), expr);
  }

  // Writes the pointer through a raw stream as a Node address, the form the dump uses, because
  // this test compares the real addresses and not A1, A2 and so on.
  auto address = [](const Node *node) {
    std::string text;
    raw_string_ostream os(text);
    os << static_cast<const void *>(node);
    return text;
  };
  // One unit of four characters for each open argument list around a line: three blanks up to the
  // element column, then its bar.
  auto bars = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "   |";
    return text;
  };
  std::string expected;
  // The way down: each call adds its own line, its callee and the label before its first argument
  // begins. At depth 1 the call's line starts with three blanks, a bar and the dash.
  for (int d = 0; d < depth; ++d) {
    expected += bars(d) + "-CallExpr " + address(calls[d]) + " Type<Value>\n";
    expected += bars(d) + " `-TypeExpr " + address(callee) + " Value<\"f\">\n";
    expected += bars(d) + " `Arguments`\n";
  }
  // The first argument of the innermost call, at depth 149, lies inside 150 open lists and so has
  // 150 bars.
  expected += bars(depth) + "-AttributeExpr " + address(bottom) + " Value<\"bottom\">\n";
  // The way back up: the lists close from the innermost outwards, each with its tail as last
  // element. A level that was not restored would show here as a wrong number of bars.
  for (int d = depth - 1; d >= 0; --d)
    expected += bars(d) + "   `-AttributeExpr " + address(tail) + " Value<\"tail\">\n";

  std::string text;
  raw_string_ostream os(text);
  calls.front()->print(os);
  EXPECT_EQ(text, expected);
}

// Required children are stored untested by the creates; the dump marks a missing one and
// carries on with its siblings.
TEST_F(NodePrinterTest, MissingRequiredChildPrintsMarker) {
  struct Case {
    const Node *node;
    const char *expected;
  };
  // Markers take no address, so in the third case the ReturnStmt after a null child is A2. A null
  // inside a labelled list keeps its place and its branch. Optional parts stay silent instead: the
  // variable's missing initial value and the pattern's missing name print nothing.
  const Case cases[] = {
      {EraseStmt::create(context, {}, nullptr), "-EraseStmt A1\n `-<<NULL>>\n"},
      {RewriteStmt::create(context, {}, nullptr, nullptr),
       "-RewriteStmt A1\n |-<<NULL>>\n `-<<NULL>>\n"},
      {compound({nullptr, ReturnStmt::create(context, {}, nullptr)}),
       "-CompoundStmt A1\n |-<<NULL>>\n `-ReturnStmt A2\n   `-<<NULL>>\n"},
      {CallExpr::create(context, {}, nullptr, {nullptr, attr("x")}, value()),
       "-CallExpr A1 Type<Value>\n `-<<NULL>>\n `Arguments`\n   |-<<NULL>>\n"
       "   `-AttributeExpr A2 Value<\"x\">\n"},
      {var("v", value(), nullptr, {ConstraintRef(nullptr)}),
       "-VariableDecl A1 Name<v> Type<Value>\n `Constraints`\n   `-<<NULL>>\n"},
      {PatternDecl::create(context, {}, nullptr, std::nullopt, false, nullptr),
       "-PatternDecl A1\n `-<<NULL>>\n"},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.expected);
    EXPECT_EQ(dump(test.node), test.expected);
  }
}

// An unlisted kind writes its prefix and "-" only, so the next line continues on its line.
TEST_F(NodePrinterTest, UnlistedKindWritesOnlyItsPrefix) {
  // In the context's arena, as every child a create stores must be.
  auto *stray = new (context.getArena().Allocate(sizeof(UnlistedStmt), Align(8))) UnlistedStmt();
  // The stray's branch is followed directly by the next child's prefix on the same line. Its
  // address is never written, so the second compound is A2 and not A3.
  EXPECT_EQ(dump(compound({stray, compound()})), "-CompoundStmt A1\n |- `-CompoundStmt A2\n");
}

// A dump many times longer than the printer's own buffer reaches the stream whole and in order,
// after what the stream already held, by the time print returns.
TEST_F(NodePrinterTest, LongDumpArrivesWholeBehindEarlierText) {
  constexpr size_t kChildren = 700;  // about 15 KB of dump
  std::vector<Stmt *> children;
  // A separate node each time, so the numbers run on from A2 to A701; one shared child would print
  // the same number throughout.
  for (size_t i = 0; i != kChildren; ++i) children.push_back(compound());
  std::string expected = "before\n-CompoundStmt A1\n";
  // Only the last child, i = 699, gets the backquote; it is A701, since the root takes A1 and the
  // first child A2.
  for (size_t i = 0; i != kChildren; ++i)
    expected += std::string(i + 1 == kChildren ? " `-" : " |-") + "CompoundStmt A" +
                std::to_string(i + 2) + "\n";

  std::string text;
  raw_string_ostream os(text);
  // Written before the dump, so a printer that bypassed the stream's order or started the string
  // afresh would lose or misplace it.
  os << "before\n";
  compound(children)->print(os);
  // The string is read while the stream still exists, so nothing may be waiting for its
  // destructor: the position the stream reports has to match what the string already holds.
  EXPECT_EQ(os.tell(), text.size());
  // The dump was not made through dump, so its addresses still have to be turned into A1, A2 and
  // so on.
  EXPECT_EQ(testing::normalizeAddresses(text), expected);
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
