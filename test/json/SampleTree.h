// A module with every node kind, shared nodes, documentation comments, code blocks (one empty),
// native input types, a benefit and locations into one source buffer: the tree the JSON tests
// write and read back.
#ifndef TESK_AST_TEST_JSON_SAMPLETREE_H
#define TESK_AST_TEST_JSON_SAMPLETREE_H

#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/Types.h"
#include "support/SMLoc.h"
#include "support/StringRef.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace testing {

// Every location in the tree is a pointer into this array. The first line takes 45 characters with
// its newline, so the pattern starts at offset 45. Changing the text shifts the offsets that
// buildSampleModule writes as plain numbers, while those found through sampleToken follow along.
constexpr char kSampleSource[] =
    "Constraint IsSmall(v: Value) [{ small(v) }];\n"
    "Pattern P with benefit(3) { let x = op<calc.add>(v) {k = attr<\"1\">} -> (t: Type); }\n";

// Offsets count from the start of kSampleSource, and `end` is one past the last character: 19 and
// 20 cover just the `v` of `(v: Value)`.
inline SMRange sampleRange(size_t begin, size_t end) {
  return SMRange(SMLoc::getFromPointer(kSampleSource + begin),
                 SMLoc::getFromPointer(kSampleSource + end));
}

// The range of the first occurrence of `token` in the source.
inline SMRange sampleToken(StringRef token) {
  // The result is used unchecked, so the token must occur in the source. Only the first match
  // counts, which is why callers add a neighbouring character where a name alone would match too
  // early: "P" would hit `Pattern` at 45, "P " finds the name at 53. The range covers the added
  // character too.
  size_t at = StringRef(kSampleSource).find(token);
  return sampleRange(at, at + token.size());
}

// Builds bottom-up, as each node takes the ones it refers to when it is created. Several nodes get
// more than one parent on purpose of sharing: `use`, `member`, `xRef`, `nameDecl` and `tuple` are
// each passed on at least twice.
inline Module *buildSampleModule(Context &ctx) {
  Type value = ValueType::get(ctx);
  const Name &vName = Name::create(ctx, "v", sampleRange(19, 20));
  auto *valueConstraint = ValueConstraintDecl::create(ctx, sampleToken("Value"));
  // Declared as the constraint's input, and also what `use` refers to inside the pattern, so one
  // declaration is reached from two top-level ones.
  VariableDecl *v = VariableDecl::create(ctx, vName, value, nullptr,
                                         {ConstraintRef(valueConstraint, sampleToken("Value"))});
  VariableDecl *inputs[] = {v};
  StringRef nativeTypes[] = {"int64_t"};
  auto *isSmall = UserConstraintDecl::createImpl(
      ctx, Name::create(ctx, "IsSmall", sampleToken("IsSmall")), inputs, nativeTypes, {},
      StringRef(" small(v) "), nullptr, TupleType::get(ctx));
  isSmall->setDocComment(ctx, "Small values.");

  auto *nameDecl = OpNameDecl::create(ctx, Name::create(ctx, "calc.add", sampleToken("calc.add")));
  Expr *use = DeclRefExpr::create(ctx, sampleRange(93, 94), v, value);
  auto *attrValue = AttributeExpr::create(ctx, sampleToken("attr<\"1\">"), "1");
  auto *attribute =
      NamedAttributeDecl::create(ctx, Name::create(ctx, "k", sampleToken("k")), attrValue);
  // No let statement holds this variable: it is reached only through `typeRef`, among the
  // operation's result types.
  auto *typeVar = VariableDecl::create(
      ctx, Name::create(ctx, "t", sampleToken("t:")), TypeType::get(ctx), nullptr,
      {ConstraintRef(TypeConstraintDecl::create(ctx, sampleToken("Type)")))});
  Expr *typeRef = DeclRefExpr::create(ctx, sampleToken("t:"), typeVar, TypeType::get(ctx));
  Expr *operands[] = {use};
  Expr *resultTypes[] = {typeRef};
  NamedAttributeDecl *attributes[] = {attribute};
  auto *op = OperationExpr::create(ctx, sampleToken("op<calc.add>"), nullptr, nameDecl, operands,
                                   resultTypes, attributes);
  // Takes its type from its initializer `op`, and its constraint shares `nameDecl` with that
  // operation.
  auto *x =
      VariableDecl::create(ctx, Name::create(ctx, "x", sampleToken("x =")), op->getType(), op,
                           {ConstraintRef(OpConstraintDecl::create(ctx, SMRange(), nameDecl))});
  Expr *xRef = DeclRefExpr::create(ctx, SMRange(), x, op->getType());

  // Everything else, without locations.
  Expr *member = MemberAccessExpr::create(ctx, SMRange(), xRef, "0", value);
  // The same two nodes are also the elements of `range` below, in the same order.
  Expr *tupleElements[] = {member, use};
  StringRef tupleNames[] = {"first", ""};
  auto *tuple = TupleExpr::create(ctx, SMRange(), tupleElements, tupleNames);
  Expr *rangeElements[] = {member, use};
  auto *range = RangeExpr::create(ctx, SMRange(), rangeElements, ValueRangeType::get(ctx));
  auto *typeLiteral = TypeExpr::create(ctx, SMRange(), "i32");
  Expr *callee = DeclRefExpr::create(ctx, SMRange(), isSmall, ConstraintType::get(ctx));
  Expr *arguments[] = {use};
  auto *call = CallExpr::create(ctx, SMRange(), callee, arguments, TupleType::get(ctx), true);
  // `typeLiteral` is reached only through the first of these constraints.
  auto *rangeVar = VariableDecl::create(
      ctx, Name::create(ctx, "r", SMRange()), ValueRangeType::get(ctx), range,
      {ConstraintRef(ValueRangeConstraintDecl::create(ctx, SMRange(), typeLiteral)),
       ConstraintRef(TypeRangeConstraintDecl::create(ctx, SMRange())),
       ConstraintRef(AttrConstraintDecl::create(ctx, SMRange()))});

  // `xRef` occurs twice here, as what is replaced and inside `member`, the replacement.
  Stmt *rewriteBody[] = {ReplaceStmt::create(ctx, SMRange(), xRef, {member})};
  auto *rewriteStmt =
      RewriteStmt::create(ctx, SMRange(), xRef, CompoundStmt::create(ctx, SMRange(), rewriteBody));
  // Expressions stand directly among the statements: `call`, and `tuple`, which the return
  // statement then holds a second time.
  Stmt *patternBody[] = {LetStmt::create(ctx, sampleToken("let"), x),
                         LetStmt::create(ctx, SMRange(), rangeVar),
                         call,
                         tuple,
                         rewriteStmt,
                         EraseStmt::create(ctx, SMRange(), xRef),
                         ReturnStmt::create(ctx, SMRange(), tuple)};
  // Offset 128 is one past the pattern's closing brace at 127, leaving out the newline. The name
  // goes in by pointer because a pattern may have none, as the last declaration below shows.
  auto *pattern =
      PatternDecl::create(ctx, sampleRange(45, 128), &Name::create(ctx, "P", sampleToken("P ")),
                          uint16_t(3), true, CompoundStmt::create(ctx, SMRange(), patternBody));
  auto *rewrite = UserRewriteDecl::createImpl(ctx, Name::create(ctx, "Empty", SMRange()), {}, {},
                                              StringRef(""), nullptr, RewriteType::get(ctx));
  rewrite->setDocComment(ctx, "");
  // `isSmall` comes before the pattern that calls it. The last pattern has no name, no benefit and
  // no statements, the counterpart of `P`.
  Decl *decls[] = {isSmall, pattern, rewrite,
                   PatternDecl::create(ctx, SMRange(), nullptr, std::nullopt, false,
                                       CompoundStmt::create(ctx, SMRange(), {}))};
  return Module::create(ctx, SMLoc::getFromPointer(kSampleSource), decls);
}

}  // namespace testing
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_TEST_JSON_SAMPLETREE_H
