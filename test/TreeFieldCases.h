// One pair of trees per field of every kind, equal but for that field, with the text naming the
// difference. The compare tests check that each pair differs where the text says; the clone
// tests copy both trees of every pair.
#ifndef TESK_AST_TEST_TREEFIELDCASES_H
#define TESK_AST_TEST_TREEFIELDCASES_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/Types.h"
#include "qorv/Operation.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace testing {

// Builds the first tree of a pair (`alt` false) or the second (`alt` true) in any context.
struct FieldBuilder {
  // Held by reference and not owned. The helpers create their names, types and nodes in it, so it
  // has to outlive the builder and the trees built through it. Handing over another context builds
  // an equal tree there.
  Context &c;
  // Chooses the side of the pair. The expected texts read "first vs second", so the value built
  // with `alt` false stands on the left: `b.alt ? nullptr : b.attr()` gives "present vs absent".
  bool alt;

  // Both arguments are evaluated before one is chosen, so a node built inside the call would be
  // created for both trees. `T` must come out the same from both arguments. String literals of
  // different lengths work because by-value parameters turn them into `const char *`, but
  // `std::nullopt` against a string needs `T` spelled out, as in the `codeBlock` and `benefit`
  // cases.
  template <typename T>
  T pick(T first, T second) const {
    return alt ? second : first;
  }
  // Ranges into one source text: `at(i)` against `at(j)` is a location difference.
  static SMRange at(int offset) {
    // Static, so every call points into the same array and equal offsets give equal addresses in
    // both trees, even when they are built in different contexts. The text has 36 characters, so
    // an offset must lie in 0 to 35 for the range to cover one of them; the cases use 0 to 16.
    static const char source[] = "let root = op<calc.add>; erase root;";
    // The range covers one character, so ranges at neighbouring offsets share an address: `at(10)`
    // ends where `at(11)` starts. A pair built from these two has three distinct addresses, hence
    // "A1..A2 vs A2..A3" in the expected texts.
    return SMRange(SMLoc::getFromPointer(source + offset),
                   SMLoc::getFromPointer(source + offset + 1));
  }
  // The offsets have to be neighbours, lower one first, to fit the texts used in the table. With
  // 10 and 12 the two ranges would share no address, and the text would need a fourth one.
  SMRange locs(int first, int second) const { return at(pick(first, second)); }
  static qorv::Operation *operation(int which) {
    // Default-constructed operations that serve only as two distinct addresses. Being static, they
    // are the same two for every context and every call. `which` indexes the array unchecked and
    // must be 0 or 1; the table passes `b.alt`, which converts to exactly those.
    static qorv::Operation operations[2];
    return &operations[which];
  }

  // The default range is the same for both trees, so a name adds no location difference unless a
  // case passes its own range. Passing `{}` gives a name without a range. The result is a
  // reference, and cases that need a pointer, such as an optional pattern name, take its address.
  const Name &name(StringRef text, SMRange loc = at(0)) { return Name::create(c, text, loc); }
  Type value() { return ValueType::get(c); }
  // The common filler child. Like the other helpers it uses a fixed offset, so wherever it appears
  // on both sides with the same text it is equal, and the field under test stays the only
  // difference.
  AttributeExpr *attr(StringRef value = "0") { return AttributeExpr::create(c, at(1), value); }
  TypeExpr *typeExpr() { return TypeExpr::create(c, at(2), "i32"); }
  ReturnStmt *ret() { return ReturnStmt::create(c, at(3), attr()); }
  CompoundStmt *block(std::vector<Stmt *> children = {}) {
    return CompoundStmt::create(c, at(4), children);
  }
  // Has neither an initializer nor constraints, and its type is always the value type. Cases that
  // vary one of these, or the variable's range, call `VariableDecl::create` directly.
  VariableDecl *var(StringRef text = "v") {
    return VariableDecl::create(c, name(text), value(), nullptr, {});
  }
  OpNameDecl *opName(StringRef text = "calc.add") { return OpNameDecl::create(c, name(text)); }
  // Varies only the three lists. The operation definition is always null and the name always
  // "calc.add", so both trees get the same operation type. Cases about the name, the definition or
  // a range call `OperationExpr::create` themselves.
  OperationExpr *op(std::vector<Expr *> operands = {}, std::vector<Expr *> resultTypes = {},
                    std::vector<NamedAttributeDecl *> attributes = {}) {
    return OperationExpr::create(c, at(5), nullptr, opName(), operands, resultTypes, attributes);
  }
  NamedAttributeDecl *namedAttr() { return NamedAttributeDecl::create(c, name("value"), attr()); }
  // A declaration with a documentation comment that is absent or present in the pair.
  template <typename D>
  D *documented(D *decl, std::optional<StringRef> first, std::optional<StringRef> second) {
    // The test asks whether the optional holds a value, not whether the text is empty. With
    // `std::nullopt` the declaration is left as created and its comment is absent; with "" the
    // setter runs and the comment is present but empty. The pairs expecting `absent vs ""` depend
    // on this distinction.
    if (std::optional<StringRef> text = pick(first, second)) decl->setDocComment(c, *text);
    // The same declaration comes back with its own type, so a case can wrap the creating call and
    // return the result in one expression.
    return decl;
  }
  // The cases pass `nativeTypes` either empty or with one text per input. The name's range is
  // fixed at offset 6 and the result type is always the constraint type, so cases that vary either
  // one call `createImpl` directly.
  UserConstraintDecl *userConstraint(std::vector<VariableDecl *> inputs,
                                     std::vector<StringRef> nativeTypes,
                                     std::vector<VariableDecl *> results,
                                     std::optional<StringRef> code, const CompoundStmt *body,
                                     StringRef text = "C") {
    return UserConstraintDecl::createImpl(c, name(text, at(6)), inputs, nativeTypes, results, code,
                                          body, ConstraintType::get(c));
  }
  UserRewriteDecl *userRewrite(std::vector<VariableDecl *> inputs,
                               std::vector<VariableDecl *> results, std::optional<StringRef> code,
                               const CompoundStmt *body, StringRef text = "R",
                               bool rewriteType = true) {
    // With `rewriteType` false the declaration gets the value type as its result type, which is
    // how the `resultType` case makes its second tree. The other cases keep the default, so their
    // result types agree.
    return UserRewriteDecl::createImpl(c, name(text, at(7)), inputs, results, code, body,
                                       rewriteType ? Type(RewriteType::get(c)) : value());
  }
};

// A row of the table. Calling `build` with two builders that differ only in `alt` yields the pair,
// and `difference` is the text expected for it, first tree on the left.
struct FieldCase {
  const char *label;
  // True for exactly those rows whose trees differ in a source range and nowhere else, be it a
  // node's own range, the range of a name or the place a constraint is used. In the other rows the
  // ranges of the two trees agree.
  bool compareLocations;
  // Gets everything it needs from the builder. The lambdas in the table capture nothing, so a row
  // can be built any number of times and in different contexts, with the same outcome for the same
  // `alt`.
  std::function<const Node *(FieldBuilder &)> build;
  // describeFirstDifference of the two trees, addresses as A1, A2, ...
  std::string difference;
};

// The expected text names only the first difference found. A new row must therefore keep
// everything but its field equal, including ranges and derived types, or another field may be
// reported in its place.
inline const std::vector<FieldCase> &fieldCases() {
  using B = FieldBuilder;
  constexpr bool kLocs = true, kNoLocs = false;
  // Built on the first call and kept until the program ends. Since the function is inline, all
  // test files that include this header share one table.
  static const std::vector<FieldCase> cases = {
      // Statements.
      {"CompoundStmt loc", kLocs,
       [](B &b) { return CompoundStmt::create(b.c, b.locs(10, 11), {}); },
       "CompoundStmt.loc: A1..A2 vs A2..A3"},
      {"CompoundStmt children", kNoLocs,
       [](B &b) {
         // The statements are alike, so the lists differ only in length. The expected text gives
         // the two lengths, 2 and 1, and names no single child.
         return b.alt ? b.block({b.ret()}) : b.block({b.ret(), b.ret()});
       },
       "CompoundStmt.children: 2 vs 1 elements"},
      {"EraseStmt loc", kLocs,
       [](B &b) { return EraseStmt::create(b.c, b.locs(10, 11), b.attr()); },
       "EraseStmt.loc: A1..A2 vs A2..A3"},
      {"EraseStmt rootOp", kNoLocs,
       [](B &b) { return EraseStmt::create(b.c, {}, b.alt ? nullptr : b.attr()); },
       "EraseStmt.rootOp: present vs absent"},
      {"LetStmt loc", kLocs, [](B &b) { return LetStmt::create(b.c, b.locs(10, 11), b.var()); },
       "LetStmt.loc: A1..A2 vs A2..A3"},
      {"LetStmt varDecl", kNoLocs,
       [](B &b) { return LetStmt::create(b.c, {}, b.alt ? b.var() : nullptr); },
       "LetStmt.varDecl: absent vs present"},
      {"ReplaceStmt loc", kLocs,
       [](B &b) { return ReplaceStmt::create(b.c, b.locs(10, 11), b.attr(), {}); },
       "ReplaceStmt.loc: A1..A2 vs A2..A3"},
      {"ReplaceStmt rootOp", kNoLocs,
       [](B &b) {
         // The replacement list holds one equal attribute on both sides, which leaves the missing
         // root as the sole difference.
         return ReplaceStmt::create(b.c, {}, b.alt ? nullptr : b.attr(),
                                    std::vector<Expr *>{b.attr()});
       },
       "ReplaceStmt.rootOp: present vs absent"},
      {"ReplaceStmt replValues", kNoLocs,
       [](B &b) {
         // One value goes into both trees and a second only into the second tree, giving "1 vs 2".
         // The root is present and equal in both.
         std::vector<Expr *> values{b.attr()};
         if (b.alt) values.push_back(b.attr());
         return ReplaceStmt::create(b.c, {}, b.attr(), values);
       },
       "ReplaceStmt.replValues: 1 vs 2 elements"},
      {"ReturnStmt loc", kLocs,
       [](B &b) { return ReturnStmt::create(b.c, b.locs(10, 11), b.attr()); },
       "ReturnStmt.loc: A1..A2 vs A2..A3"},
      {"ReturnStmt resultExpr", kNoLocs,
       [](B &b) { return ReturnStmt::create(b.c, {}, b.alt ? nullptr : b.attr()); },
       "ReturnStmt.resultExpr: present vs absent"},
      {"RewriteStmt loc", kLocs,
       [](B &b) { return RewriteStmt::create(b.c, b.locs(10, 11), b.attr(), b.block()); },
       "RewriteStmt.loc: A1..A2 vs A2..A3"},
      {"RewriteStmt rootOp", kNoLocs,
       [](B &b) { return RewriteStmt::create(b.c, {}, b.alt ? nullptr : b.attr(), b.block()); },
       "RewriteStmt.rootOp: present vs absent"},
      {"RewriteStmt body", kNoLocs,
       [](B &b) { return RewriteStmt::create(b.c, {}, b.attr(), b.alt ? nullptr : b.block()); },
       "RewriteStmt.body: present vs absent"},

      // Expressions.
      {"AttributeExpr loc", kLocs,
       [](B &b) { return AttributeExpr::create(b.c, b.locs(10, 11), "0"); },
       "AttributeExpr.loc: A1..A2 vs A2..A3"},
      {"AttributeExpr value", kNoLocs, [](B &b) { return b.attr(b.pick("10 : i32", "10 : i64")); },
       "AttributeExpr.value: \"10 : i32\" vs \"10 : i64\""},
      {"CallExpr loc", kLocs,
       [](B &b) { return CallExpr::create(b.c, b.locs(10, 11), b.attr(), {}, b.value()); },
       "CallExpr.loc: A1..A2 vs A2..A3"},
      {"CallExpr type", kNoLocs,
       [](B &b) {
         // Converting one arm to `Type` lets the conditional yield the common type for both.
         // Callable and arguments are the same on both sides, so only the type of the call
         // differs.
         Type type = b.alt ? Type(ValueRangeType::get(b.c)) : b.value();
         return CallExpr::create(b.c, {}, b.attr(), {}, type);
       },
       "CallExpr.type: Value vs ValueRange"},
      {"CallExpr negated", kNoLocs,
       [](B &b) { return CallExpr::create(b.c, {}, b.attr(), {}, b.value(), b.alt); },
       "CallExpr.negated: false vs true"},
      {"CallExpr callable", kNoLocs,
       [](B &b) { return CallExpr::create(b.c, {}, b.alt ? nullptr : b.attr(), {}, b.value()); },
       "CallExpr.callable: present vs absent"},
      {"CallExpr arguments", kNoLocs,
       [](B &b) {
         // The vector starts as 2 or 3 null pointers, so that its length alone depends on `alt`.
         std::vector<Expr *> args(b.alt ? 3 : 2, nullptr);
         // The loop variable is a reference to the pointer. With a plain copy the new attributes
         // would be lost and the call would receive null arguments.
         for (Expr *&arg : args) arg = b.attr();
         return CallExpr::create(b.c, {}, b.attr(), args, b.value());
       },
       "CallExpr.arguments: 2 vs 3 elements"},
      {"DeclRefExpr loc", kLocs,
       [](B &b) { return DeclRefExpr::create(b.c, b.locs(10, 11), b.var(), b.value()); },
       "DeclRefExpr.loc: A1..A2 vs A2..A3"},
      {"DeclRefExpr type", kNoLocs,
       [](B &b) { return DeclRefExpr::create(b.c, {}, b.var(), b.alt ? Type() : b.value()); },
       "DeclRefExpr.type: Value vs Type<NULL>"},
      {"DeclRefExpr decl", kNoLocs,
       [](B &b) { return DeclRefExpr::create(b.c, {}, b.alt ? nullptr : b.var(), b.value()); },
       "DeclRefExpr.decl: present vs absent"},
      {"MemberAccessExpr loc", kLocs,
       [](B &b) {
         return MemberAccessExpr::create(b.c, b.locs(10, 11), b.attr(), "lhs", b.value());
       },
       "MemberAccessExpr.loc: A1..A2 vs A2..A3"},
      {"MemberAccessExpr memberName", kNoLocs,
       [](B &b) {
         // The type is passed in separately and stays the value type, so changing the member's
         // name does not change the type as well.
         return MemberAccessExpr::create(b.c, {}, b.attr(), b.pick("lhs", "rhs"), b.value());
       },
       "MemberAccessExpr.memberName: \"lhs\" vs \"rhs\""},
      {"MemberAccessExpr type", kNoLocs,
       [](B &b) {
         // Parent and member name match in both trees. The tuple type has one element named "lhs",
         // which prints as `Tuple<lhs: Value>`.
         Type type = b.alt ? Type(TupleType::get(b.c, {b.value()}, {"lhs"})) : b.value();
         return MemberAccessExpr::create(b.c, {}, b.attr(), "lhs", type);
       },
       "MemberAccessExpr.type: Value vs Tuple<lhs: Value>"},
      {"MemberAccessExpr parentExpr", kNoLocs,
       [](B &b) {
         return MemberAccessExpr::create(b.c, {}, b.alt ? nullptr : b.attr(), "lhs", b.value());
       },
       "MemberAccessExpr.parentExpr: present vs absent"},
      {"OperationExpr loc", kLocs,
       [](B &b) {
         return OperationExpr::create(b.c, b.locs(10, 11), nullptr, b.opName(), {}, {}, {});
       },
       "OperationExpr.loc: A1..A2 vs A2..A3"},
      {"OperationExpr type: the name", kNoLocs,
       [](B &b) {
         // No type is passed: the operation's type is derived from the name declaration. A
         // different name therefore already shows in the type, and the expected text reports
         // `OperationExpr.type` and not the name declaration below it.
         return OperationExpr::create(b.c, {}, nullptr, b.opName(b.pick("calc.add", "calc.neg")),
                                      {}, {}, {});
       },
       "OperationExpr.type: Op<calc.add> vs Op<calc.neg>"},
      {"OperationExpr type: the operation definition", kNoLocs,
       [](B &b) {
         // `alt` serves as the index, 0 for the first tree and 1 for the second. Both types print
         // as `Op<calc.add>` because the names agree, so the text needs its note about different
         // definitions to tell them apart.
         return OperationExpr::create(b.c, {}, B::operation(b.alt), b.opName(), {}, {}, {});
       },
       "OperationExpr.type: Op<calc.add> vs Op<calc.add> (different operation definitions)"},
      {"OperationExpr nameLoc", kLocs,
       [](B &b) {
         // Only the name's range moves, from offset 12 to 13. The expression itself is created
         // without a range, so the difference shows as `nameLoc` and not as `loc`.
         const Name &name = b.name("calc.add", b.locs(12, 13));
         return OperationExpr::create(b.c, {}, nullptr, OpNameDecl::create(b.c, name), {}, {}, {});
       },
       "OperationExpr.nameLoc: A1..A2 vs A2..A3"},
      {"OperationExpr operands", kNoLocs, [](B &b) { return b.alt ? b.op({b.attr()}) : b.op(); },
       "OperationExpr.operands: 0 vs 1 elements"},
      {"OperationExpr resultTypes", kNoLocs,
       [](B &b) { return b.alt ? b.op({}, {}) : b.op({}, {b.typeExpr()}); },
       "OperationExpr.resultTypes: 1 vs 0 elements"},
      {"OperationExpr attributes", kNoLocs,
       [](B &b) { return b.alt ? b.op({}, {}, {b.namedAttr()}) : b.op(); },
       "OperationExpr.attributes: 0 vs 1 elements"},
      {"RangeExpr loc", kLocs,
       [](B &b) { return RangeExpr::create(b.c, b.locs(10, 11), {}, ValueRangeType::get(b.c)); },
       "RangeExpr.loc: A1..A2 vs A2..A3"},
      {"RangeExpr type", kNoLocs,
       [](B &b) {
         // The two range types are distinct, so one arm is converted to `RangeType` to give the
         // conditional a single type.
         RangeType type = b.alt ? RangeType(TypeRangeType::get(b.c)) : ValueRangeType::get(b.c);
         return RangeExpr::create(b.c, {}, {}, type);
       },
       "RangeExpr.type: ValueRange vs TypeRange"},
      {"RangeExpr elements", kNoLocs,
       [](B &b) {
         std::vector<Expr *> elements{b.attr()};
         // Here the first tree gets the extra element, so the text reads "2 vs 1".
         if (!b.alt) elements.push_back(b.attr());
         return RangeExpr::create(b.c, {}, elements, ValueRangeType::get(b.c));
       },
       "RangeExpr.elements: 2 vs 1 elements"},
      {"TupleExpr loc", kLocs, [](B &b) { return TupleExpr::create(b.c, b.locs(10, 11), {}, {}); },
       "TupleExpr.loc: A1..A2 vs A2..A3"},
      {"TupleExpr type: the element names", kNoLocs,
       [](B &b) {
         // The tuple's type is made from its elements and their names, as no type is passed. An
         // empty name counts as no name: "lhs" prints as `Tuple<lhs: Attr>` and "" as
         // `Tuple<Attr>`.
         return TupleExpr::create(b.c, {}, std::vector<Expr *>{b.attr()},
                                  std::vector<StringRef>{b.pick("lhs", "")});
       },
       "TupleExpr.type: Tuple<lhs: Attr> vs Tuple<Attr>"},
      {"TupleExpr elements", kNoLocs,
       [](B &b) {
         std::vector<Expr *> elements{b.attr()};
         if (b.alt) elements.push_back(b.attr());
         // One empty name is supplied per element, so the list of names always matches the
         // elements in length. The derived type has an entry for each element, so a second element
         // changes the type too, and the expected text names `type` although the row is about
         // `elements`.
         return TupleExpr::create(b.c, {}, elements, std::vector<StringRef>(elements.size()));
       },
       "TupleExpr.type: Tuple<Attr> vs Tuple<Attr, Attr>"},
      {"TypeExpr loc", kLocs, [](B &b) { return TypeExpr::create(b.c, b.locs(10, 11), "i32"); },
       "TypeExpr.loc: A1..A2 vs A2..A3"},
      {"TypeExpr value", kNoLocs,
       [](B &b) { return TypeExpr::create(b.c, {}, b.pick("i32", "i32 ")); },
       "TypeExpr.value: \"i32\" vs \"i32 \""},

      // Constraint declarations.
      {"AttrConstraintDecl loc", kLocs,
       [](B &b) { return AttrConstraintDecl::create(b.c, b.locs(10, 11)); },
       "AttrConstraintDecl.loc: A1..A2 vs A2..A3"},
      {"AttrConstraintDecl docComment", kNoLocs,
       [](B &b) { return b.documented(AttrConstraintDecl::create(b.c, {}), std::nullopt, ""); },
       "AttrConstraintDecl.docComment: absent vs \"\""},
      {"AttrConstraintDecl typeExpr", kNoLocs,
       [](B &b) { return AttrConstraintDecl::create(b.c, {}, b.alt ? b.typeExpr() : nullptr); },
       "AttrConstraintDecl.typeExpr: absent vs present"},
      {"OpConstraintDecl loc", kLocs,
       [](B &b) { return OpConstraintDecl::create(b.c, b.locs(10, 11), b.opName()); },
       "OpConstraintDecl.loc: A1..A2 vs A2..A3"},
      {"OpConstraintDecl docComment", kNoLocs,
       [](B &b) { return b.documented(OpConstraintDecl::create(b.c, {}), "one", "two"); },
       "OpConstraintDecl.docComment: \"one\" vs \"two\""},
      {"TypeConstraintDecl loc", kLocs,
       [](B &b) { return TypeConstraintDecl::create(b.c, b.locs(10, 11)); },
       "TypeConstraintDecl.loc: A1..A2 vs A2..A3"},
      {"TypeConstraintDecl docComment", kNoLocs,
       [](B &b) { return b.documented(TypeConstraintDecl::create(b.c, {}), "", std::nullopt); },
       "TypeConstraintDecl.docComment: \"\" vs absent"},
      {"TypeRangeConstraintDecl loc", kLocs,
       [](B &b) { return TypeRangeConstraintDecl::create(b.c, b.locs(10, 11)); },
       "TypeRangeConstraintDecl.loc: A1..A2 vs A2..A3"},
      {"TypeRangeConstraintDecl docComment", kNoLocs,
       [](B &b) { return b.documented(TypeRangeConstraintDecl::create(b.c, {}), "a\nb", "a\tb"); },
       "TypeRangeConstraintDecl.docComment: \"a\\0Ab\" vs \"a\\09b\""},
      {"UserConstraintDecl loc", kLocs,
       [](B &b) {
         // The declaration is given no range of its own, only the name's. Moving the name from
         // offset 10 to 11 is therefore reported as the declaration's `loc`.
         return UserConstraintDecl::createImpl(b.c, b.name("C", b.locs(10, 11)), {}, {}, {},
                                               std::nullopt, nullptr, ConstraintType::get(b.c));
       },
       "UserConstraintDecl.loc: A1..A2 vs A2..A3"},
      {"UserConstraintDecl nativeInputTypes: absent vs empty", kNoLocs,
       [](B &b) {
         std::vector<StringRef> native;
         // The first tree keeps the list empty, so no input has a native type. The second gives
         // the first input an empty text, which still counts as present. The difference is thus
         // found at index 0, before "int" at index 1 matters.
         if (b.alt) native = {"", "int"};
         return b.userConstraint({b.var("a"), b.var("b")}, native, {}, std::nullopt, nullptr);
       },
       "UserConstraintDecl.nativeInputTypes[0]: absent vs \"\""},
      {"UserConstraintDecl nativeInputTypes: text", kNoLocs,
       [](B &b) {
         // Index 0 is "int" in both trees, so the difference has to be found at index 1. The empty
         // text there is expected as `""`, not as absent.
         return b.userConstraint({b.var("a"), b.var("b")}, {"int", b.pick("long", "")}, {},
                                 std::nullopt, nullptr);
       },
       "UserConstraintDecl.nativeInputTypes[1]: \"long\" vs \"\""},
      {"UserConstraintDecl name", kNoLocs,
       [](B &b) {
         return b.userConstraint({}, {}, {}, std::nullopt, nullptr, b.pick("IsAdd", "IsNeg"));
       },
       "UserConstraintDecl.name: \"IsAdd\" vs \"IsNeg\""},
      {"UserConstraintDecl docComment", kNoLocs,
       [](B &b) {
         return b.documented(b.userConstraint({}, {}, {}, std::nullopt, nullptr), "x",
                             std::nullopt);
       },
       "UserConstraintDecl.docComment: \"x\" vs absent"},
      {"UserConstraintDecl inputs", kNoLocs,
       [](B &b) {
         // Each arm spells out its vector type because a bare braced list cannot be an operand of
         // the conditional operator.
         return b.userConstraint(
             b.alt ? std::vector<VariableDecl *>{b.var()} : std::vector<VariableDecl *>{}, {}, {},
             std::nullopt, nullptr);
       },
       "UserConstraintDecl.inputs: 0 vs 1 elements"},
      {"UserConstraintDecl results", kNoLocs,
       [](B &b) {
         return b.userConstraint(
             {}, {}, b.alt ? std::vector<VariableDecl *>{} : std::vector<VariableDecl *>{b.var()},
             std::nullopt, nullptr);
       },
       "UserConstraintDecl.results: 1 vs 0 elements"},
      {"UserConstraintDecl codeBlock: absent vs empty", kNoLocs,
       [](B &b) {
         // The template argument is explicit because `std::nullopt` and "" would deduce two
         // different types for `T`. The body is null in both trees, so just the presence of an
         // empty code block differs.
         return b.userConstraint({}, {}, {}, b.pick<std::optional<StringRef>>(std::nullopt, ""),
                                 nullptr);
       },
       "UserConstraintDecl.codeBlock: absent vs \"\""},
      {"UserConstraintDecl resultType", kNoLocs,
       [](B &b) {
         // The name, its range and the empty lists repeat what `userConstraint` would use. A
         // default `Type()` stands for no type and prints as `Type<NULL>`.
         return UserConstraintDecl::createImpl(b.c, b.name("C", B::at(6)), {}, {}, {}, std::nullopt,
                                               nullptr,
                                               b.alt ? Type() : Type(ConstraintType::get(b.c)));
       },
       "UserConstraintDecl.resultType: Constraint vs Type<NULL>"},
      {"UserConstraintDecl body", kNoLocs,
       [](B &b) { return b.userConstraint({}, {}, {}, std::nullopt, b.alt ? b.block() : nullptr); },
       "UserConstraintDecl.body: absent vs present"},
      {"ValueConstraintDecl loc", kLocs,
       [](B &b) { return ValueConstraintDecl::create(b.c, b.locs(10, 11)); },
       "ValueConstraintDecl.loc: A1..A2 vs A2..A3"},
      {"ValueConstraintDecl docComment", kNoLocs,
       [](B &b) { return b.documented(ValueConstraintDecl::create(b.c, {}), "", "\"\""); },
       "ValueConstraintDecl.docComment: \"\" vs \"\\22\\22\""},
      {"ValueConstraintDecl typeExpr", kNoLocs,
       [](B &b) { return ValueConstraintDecl::create(b.c, {}, b.alt ? nullptr : b.typeExpr()); },
       "ValueConstraintDecl.typeExpr: present vs absent"},
      {"ValueRangeConstraintDecl loc", kLocs,
       [](B &b) { return ValueRangeConstraintDecl::create(b.c, b.locs(10, 11)); },
       "ValueRangeConstraintDecl.loc: A1..A2 vs A2..A3"},
      {"ValueRangeConstraintDecl docComment", kNoLocs,
       [](B &b) {
         return b.documented(ValueRangeConstraintDecl::create(b.c, {}), std::nullopt, "doc");
       },
       "ValueRangeConstraintDecl.docComment: absent vs \"doc\""},
      {"ValueRangeConstraintDecl typeExpr", kNoLocs,
       [](B &b) {
         return ValueRangeConstraintDecl::create(b.c, {}, b.alt ? b.typeExpr() : nullptr);
       },
       "ValueRangeConstraintDecl.typeExpr: absent vs present"},

      // Other declarations and the module.
      {"NamedAttributeDecl loc", kLocs,
       [](B &b) {
         return NamedAttributeDecl::create(b.c, b.name("value", b.locs(10, 11)), b.attr());
       },
       "NamedAttributeDecl.loc: A1..A2 vs A2..A3"},
      {"NamedAttributeDecl name", kNoLocs,
       [](B &b) {
         // The names differ only in the case of their first letter, which must still count as a
         // difference.
         return NamedAttributeDecl::create(b.c, b.name(b.pick("value", "Value")), b.attr());
       },
       "NamedAttributeDecl.name: \"value\" vs \"Value\""},
      {"NamedAttributeDecl docComment", kNoLocs,
       [](B &b) { return b.documented(b.namedAttr(), "", "x"); },
       "NamedAttributeDecl.docComment: \"\" vs \"x\""},
      {"NamedAttributeDecl value", kNoLocs,
       [](B &b) {
         return NamedAttributeDecl::create(b.c, b.name("value"), b.alt ? nullptr : b.attr());
       },
       "NamedAttributeDecl.value: present vs absent"},
      {"OpNameDecl loc", kLocs, [](B &b) { return OpNameDecl::create(b.c, b.locs(10, 11)); },
       "OpNameDecl.loc: A1..A2 vs A2..A3"},
      {"OpNameDecl name: absent vs present", kNoLocs,
       [](B &b) {
         // The name is given an empty range so that both declarations are without one, whether
         // created from a name or from a range. With the default range of `name` the trees would
         // differ in location as well.
         return b.alt ? OpNameDecl::create(b.c, b.name("calc.add", {}))
                      : OpNameDecl::create(b.c, SMRange());
       },
       "OpNameDecl.name: absent vs \"calc.add\""},
      {"OpNameDecl docComment", kNoLocs, [](B &b) { return b.documented(b.opName(), "x", "y"); },
       "OpNameDecl.docComment: \"x\" vs \"y\""},
      {"PatternDecl loc", kLocs,
       [](B &b) {
         return PatternDecl::create(b.c, b.locs(10, 11), nullptr, std::nullopt, false, b.block());
       },
       "PatternDecl.loc: A1..A2 vs A2..A3"},
      {"PatternDecl name", kNoLocs,
       [](B &b) {
         // The name is optional and passed by pointer, with null for an unnamed pattern. The
         // pattern's own range is empty on both sides.
         return PatternDecl::create(b.c, {}, b.alt ? &b.name("P") : nullptr, std::nullopt, false,
                                    b.block());
       },
       "PatternDecl.name: absent vs \"P\""},
      {"PatternDecl name location", kLocs,
       [](B &b) {
         // A pattern has a range apart from that of its name. The former stays empty here, so the
         // difference is reported at `name.loc`, unlike the user constraints and rewrites, where
         // the name supplies `loc`.
         return PatternDecl::create(b.c, {}, &b.name("P", b.locs(12, 13)), std::nullopt, false,
                                    b.block());
       },
       "PatternDecl.name.loc: A1..A2 vs A2..A3"},
      {"PatternDecl docComment", kNoLocs,
       [](B &b) {
         return b.documented(PatternDecl::create(b.c, {}, nullptr, std::nullopt, false, b.block()),
                             std::nullopt, "");
       },
       "PatternDecl.docComment: absent vs \"\""},
      {"PatternDecl benefit", kNoLocs,
       [](B &b) {
         // A benefit of 0 is a given value and must differ from no benefit. `{}` becomes an empty
         // optional, which works because `T` is written out.
         return PatternDecl::create(b.c, {}, nullptr, b.pick<std::optional<uint16_t>>(0, {}), false,
                                    b.block());
       },
       "PatternDecl.benefit: 0 vs absent"},
      {"PatternDecl recursion", kNoLocs,
       [](B &b) { return PatternDecl::create(b.c, {}, nullptr, std::nullopt, !b.alt, b.block()); },
       "PatternDecl.recursion: true vs false"},
      {"PatternDecl body", kNoLocs,
       [](B &b) {
         return PatternDecl::create(b.c, {}, nullptr, std::nullopt, false,
                                    b.alt ? nullptr : b.block());
       },
       "PatternDecl.body: present vs absent"},
      {"UserRewriteDecl loc", kLocs,
       [](B &b) {
         return UserRewriteDecl::createImpl(b.c, b.name("R", b.locs(10, 11)), {}, {}, std::nullopt,
                                            nullptr, RewriteType::get(b.c));
       },
       "UserRewriteDecl.loc: A1..A2 vs A2..A3"},
      {"UserRewriteDecl name", kNoLocs,
       [](B &b) { return b.userRewrite({}, {}, std::nullopt, nullptr, b.pick("R", "")); },
       "UserRewriteDecl.name: \"R\" vs \"\""},
      {"UserRewriteDecl docComment", kNoLocs,
       [](B &b) { return b.documented(b.userRewrite({}, {}, std::nullopt, nullptr), "a", "b"); },
       "UserRewriteDecl.docComment: \"a\" vs \"b\""},
      {"UserRewriteDecl inputs", kNoLocs,
       [](B &b) {
         std::vector<VariableDecl *> inputs{b.var("a")};
         // The first tree has inputs "a" and "b", the second only "a".
         if (!b.alt) inputs.push_back(b.var("b"));
         return b.userRewrite(inputs, {}, std::nullopt, nullptr);
       },
       "UserRewriteDecl.inputs: 2 vs 1 elements"},
      {"UserRewriteDecl results", kNoLocs,
       [](B &b) {
         std::vector<VariableDecl *> results;
         if (b.alt) results.push_back(b.var());
         return b.userRewrite({}, results, std::nullopt, nullptr);
       },
       "UserRewriteDecl.results: 0 vs 1 elements"},
      {"UserRewriteDecl codeBlock", kNoLocs,
       [](B &b) { return b.userRewrite({}, {}, b.pick("return;", "return; "), nullptr); },
       "UserRewriteDecl.codeBlock: \"return;\" vs \"return; \""},
      {"UserRewriteDecl resultType", kNoLocs,
       [](B &b) { return b.userRewrite({}, {}, std::nullopt, nullptr, "R", !b.alt); },
       "UserRewriteDecl.resultType: Rewrite vs Value"},
      {"UserRewriteDecl body", kNoLocs,
       [](B &b) { return b.userRewrite({}, {}, std::nullopt, b.alt ? nullptr : b.block()); },
       "UserRewriteDecl.body: present vs absent"},
      {"VariableDecl loc", kLocs,
       [](B &b) {
         return VariableDecl::create(b.c, b.name("v", b.locs(10, 11)), b.value(), nullptr, {});
       },
       "VariableDecl.loc: A1..A2 vs A2..A3"},
      {"VariableDecl name", kNoLocs, [](B &b) { return b.var(b.pick("v", "w")); },
       "VariableDecl.name: \"v\" vs \"w\""},
      {"VariableDecl docComment", kNoLocs,
       [](B &b) { return b.documented(b.var(), std::nullopt, "the root"); },
       "VariableDecl.docComment: absent vs \"the root\""},
      {"VariableDecl type", kNoLocs,
       [](B &b) {
         // An operation type requested without a name prints as plain `Op`.
         Type type = b.alt ? Type(OperationType::get(b.c)) : b.value();
         return VariableDecl::create(b.c, b.name("v"), type, nullptr, {});
       },
       "VariableDecl.type: Value vs Op"},
      {"VariableDecl initExpr", kNoLocs,
       [](B &b) {
         return VariableDecl::create(b.c, b.name("v"), b.value(), b.alt ? b.attr() : nullptr, {});
       },
       "VariableDecl.initExpr: absent vs present"},
      {"VariableDecl constraints", kNoLocs,
       [](B &b) {
         // The variable's type is passed explicitly and stays the value type, so the added
         // constraint changes only the length of the list.
         std::vector<ConstraintRef> refs{ConstraintRef(ValueConstraintDecl::create(b.c, {}))};
         if (b.alt) refs.push_back(ConstraintRef(TypeConstraintDecl::create(b.c, {})));
         return VariableDecl::create(b.c, b.name("v"), b.value(), nullptr, refs);
       },
       "VariableDecl.constraints: 1 vs 2 elements"},
      {"VariableDecl constraint use location", kLocs,
       [](B &b) {
         // The first constraint is used at offset 14 in both trees and only the second one moves,
         // from 15 to 16, so the comparison has to reach index 1. The constraint declarations and
         // the variable's name have no ranges, which leaves `refLoc` as the one location that
         // differs.
         std::vector<ConstraintRef> refs{
             ConstraintRef(ValueConstraintDecl::create(b.c, {}), B::at(14)),
             ConstraintRef(ValueConstraintDecl::create(b.c, {}), b.locs(15, 16))};
         return VariableDecl::create(b.c, b.name("v", {}), b.value(), nullptr, refs);
       },
       "VariableDecl.constraints[1].refLoc: A1..A2 vs A2..A3"},
      {"Module loc", kLocs, [](B &b) { return Module::create(b.c, b.locs(10, 11).Start, {}); },
       "Module.loc: A1..A1 vs A2..A2"},
      {"Module children", kNoLocs,
       [](B &b) {
         std::vector<Decl *> children{b.var()};
         // The variable is created for both trees, but the second module is then built from an
         // empty list, giving "1 vs 0".
         if (b.alt) children.clear();
         return Module::create(b.c, SMLoc(), children);
       },
       "Module.children: 1 vs 0 elements"},
  };
  return cases;
}

}  // namespace testing
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_TEST_TREEFIELDCASES_H
