/*
 * Builds, by direct calls, the syntax tree a parser would make from a small source text embedded
 * here, and also hands out that text. One builder object carries the state that the functions for
 * the four declarations share: a cursor over the text and a chain of scopes. Each function takes
 * its tokens, turns their ranges into source locations, resolves names through the open scopes and
 * creates the nodes. The functions must run in the order of the text, and the last one also needs
 * the constraint and the rewrite made by the first two.
 */
#include "ExampleModule.h"

#include <memory>
#include <string>
#include <vector>

#include "TokenCursor.h"
#include "ast/DeclScope.h"
#include "ast/Types.h"

namespace vorn {
namespace tesk {
namespace example {

using namespace ast;

namespace {

// The builders walk this text token by token, so an edit here needs the matching edit in the
// builder of that declaration. The module's location is a pointer into this array, whose static
// storage keeps it valid for the whole run.
const char kSource[] = R"tesk(/// True when the value has the given integer width.
Constraint HasWidth(value: Value, width: Attr) [{ return hasWidth(value, width); }];

/// Swaps the operands of the root.
Rewrite SwapOperands(root: Op) {
  replace root with (root.rhs, root.lhs);
}

Pattern FoldDoubleNegation with benefit(2), recursion {
  let inner = op<calc.neg>(x: Value);
  let root = op<calc.neg>(inner) -> (types: TypeRange);
  replace root with x;
}

Pattern Commute {
  let root = op<calc.add>(a: Value, b: Value) {overflow = attr<"none">} -> (t: Type);
  HasWidth(a, attr<"32 : i32">);
  not HasWidth(b, attr<"64 : i64">);
  let pair = (first: a, second: b);
  let values: ValueRange<type<"i32">> = (a, b);
  let a = op<calc.const>;
  rewrite root with { SwapOperands(root); };
  erase root;
  return pair;
}
)tesk";

// What a parser keeps while it builds: the context, the operation definitions it knows, its
// place in the source and the scope chain. Each builder below takes the tokens of its part of
// the source in order, so a range always names the token the builder means.
class ModuleBuilder {
 public:
  // Both references are kept, not copied, so the context and the operations must outlive the
  // builder.
  ModuleBuilder(Context &context, const ExampleOperations &operations)
      : context(context), operations(operations), tokens(kSource) {}

  // Callers name only the tokens they need: buildHasWidth goes from `HasWidth` straight to `value`
  // without taking the `(` between them. The same word occurs many times in the source, so a call
  // moved out of order would give a range at the wrong occurrence.
  SMRange take(StringRef text) { return tokens.take(text); }
  // A statement from its keyword through its `;`, or a block from its `{` through its `}`.
  SMRange statement(SMRange keyword) const { return tokens.spanThrough(keyword, ";"); }
  // The span functions are const and leave the cursor alone, so a builder can ask for the range of
  // a whole block at its `{` and then still take the tokens inside.
  SMRange block(SMRange open) const { return tokens.spanThrough(open, "}"); }
  SMRange bracketed(SMRange open) const { return tokens.spanThrough(open, ")"); }
  // An expression from its first token up to the `;` that ends its statement.
  SMRange expression(SMRange first) const { return tokens.spanBefore(first, ";"); }

  // Advances the cursor, so call it at the point where the name stands in the source, even if the
  // declaration that uses it is created later.
  const Name &name(StringRef text) { return Name::create(context, text, take(text)); }

  // An operation name such as `calc.add`, three tokens in the source.
  const Name &opName(StringRef prefix, StringRef operation) {
    // For `calc.neg` the name's text is put together from the arguments, while its range runs from
    // `calc` through `neg`.
    SMRange first = take(prefix);
    take(".");
    SMRange last = take(operation);
    return Name::create(context, prefix.str() + "." + operation.str(),
                        TokenCursor::join(first, last));
  }

  // `attr<"...">` or `type<"...">`, whose value is the literal's text without its quotes.
  SMRange literal(StringRef keyword, StringRef value) {
    // For `attr<"none">` this takes `attr`, then `"none"` with its quotes as one token, then `>`,
    // and returns the range over all of it. Only one `>` is taken, which matters when the literal
    // is nested in another pair of angle brackets.
    SMRange first = take(keyword);
    take("\"" + value.str() + "\"");
    return TokenCursor::join(first, take(">"));
  }

  // A built-in constraint named by `keyword`, and its use there.
  template <typename ConstraintT>
  ConstraintRef constraint(StringRef keyword) {
    // One range serves both the constraint and its use, since a built-in constraint has no
    // declaration of its own in the source.
    SMRange at = take(keyword);
    return ConstraintRef(ConstraintT::create(context, at), at);
  }

  // Declares a variable in the current scope, reporting a name that is already taken there.
  VariableDecl *declare(const Name &varName, Type type, Expr *init,
                        ArrayRef<ConstraintRef> constraints = {}) {
    VariableDecl *var = VariableDecl::create(context, varName, type, init, constraints);
    // This check has to come before the add below, or the lookup could find the new variable
    // itself.
    if (declaredInCurrentScope(varName.getName())) {
      Decl *previous = currentScope().lookup(varName.getName());
      InFlightDiagnostic diag = context.getDiagnosticEngine().emitError(
          varName.getLoc(), "redefinition of '" + varName.getName().str() + "'");
      diag.attachNote("previous definition is here", previous->getLoc());
      diag.report();
    }
    // Reached for a duplicate too: the error does not stop the build, and the caller still gets a
    // variable to put in its let statement.
    currentScope().add(var);
    return var;
  }

  // The next use of a name, resolved innermost scope first.
  DeclRefExpr *ref(StringRef text) { return refAt(text, take(text)); }
  // A use at the token that declares the name, as an operand written `x: Value` is.
  DeclRefExpr *refAtDeclaration(const Name &declared) {
    // Takes no token: name() has already moved the cursor past this one, so the declaration's own
    // location is used again.
    return refAt(declared.getName(), declared.getLoc());
  }
  // `base.member`, the base a use of a variable.
  Expr *member(StringRef base, StringRef memberName, Type type) {
    // The range of `root.rhs` runs from `root` through `rhs`. The member is not looked up, so the
    // caller supplies its type.
    DeclRefExpr *baseRef = ref(base);
    take(".");
    SMRange last = take(memberName);
    return MemberAccessExpr::create(context, TokenCursor::join(baseRef->getLoc(), last), baseRef,
                                    memberName, type);
  }

  // Scopes are held by pointer so that their addresses stay the same when the vector grows; each
  // inner scope was given the address of its parent.
  void pushScope() { scopes.push_back(std::make_unique<DeclScope>(&currentScope())); }
  // Must pair with a pushScope, and only after the last ref() that needs the scope's names. The
  // declarations themselves are still used afterwards, when the builders create the enclosing
  // node.
  void popScope() { scopes.pop_back(); }
  // Unlike declare, this does not check whether the name is already taken.
  void addToScope(Decl *decl) { currentScope().add(decl); }

  Context &context;
  const ExampleOperations &operations;

 private:
  DeclRefExpr *refAt(StringRef text, SMRange range) {
    // The type follows from the kind of declaration found. A name that resolves to nothing does
    // not fail here: the reference is created with a null declaration and a default Type. Hence
    // the null-tolerant cast and the `decl &&` guards, as isa must not be given null.
    Decl *decl = currentScope().lookup(text);
    Type type;
    if (auto *var = dyn_cast_or_null<VariableDecl>(decl)) type = var->getType();
    if (decl && isa<UserConstraintDecl>(decl)) type = ConstraintType::get(context);
    if (decl && isa<UserRewriteDecl>(decl)) type = RewriteType::get(context);
    return DeclRefExpr::create(context, range, decl, type);
  }

  DeclScope &currentScope() { return *scopes.back(); }
  // Taken in this scope when the innermost declaration of the name is not the one the
  // enclosing scopes see.
  bool declaredInCurrentScope(StringRef text) {
    // When `a` is declared again in Commute, the lookup finds the first `a` while the parent scope
    // finds none, so the name is taken. A name visible only from an enclosing scope gives the same
    // declaration on both sides and may be shadowed. In the outermost scope, which has no parent,
    // whatever is found counts.
    Decl *innermost = currentScope().lookup(text);
    DeclScope *parent = currentScope().getParentScope();
    return innermost && (!parent || parent->lookup(text) != innermost);
  }

  TokenCursor tokens;
  // Starts with one scope without a parent, so currentScope() has something to return before the
  // first pushScope. A lambda fills the vector because a braced list would have to copy the
  // unique_ptr.
  std::vector<std::unique_ptr<DeclScope>> scopes = [] {
    std::vector<std::unique_ptr<DeclScope>> outermost;
    outermost.push_back(std::make_unique<DeclScope>(nullptr));
    return outermost;
  }();
};

// Constraint HasWidth(value: Value, width: Attr) [{ ... }];
UserConstraintDecl *buildHasWidth(ModuleBuilder &b) {
  Context &ctx = b.context;
  b.take("Constraint");
  const Name &name = b.name("HasWidth");
  // C++ leaves the order in which function arguments are evaluated open, so no call in these
  // builders has two arguments that take tokens. The name is taken in a statement of its own,
  // before the constraint inside the call.
  const Name &valueName = b.name("value");
  // Created directly rather than through declare: the body is native code kept as text, so no name
  // is ever resolved against these arguments.
  VariableDecl *value = VariableDecl::create(ctx, valueName, ValueType::get(ctx), nullptr,
                                             b.constraint<ValueConstraintDecl>("Value"));
  const Name &widthName = b.name("width");
  VariableDecl *width = VariableDecl::create(ctx, widthName, AttributeType::get(ctx), nullptr,
                                             b.constraint<AttrConstraintDecl>("Attr"));
  StringRef nativeTypes[] = {"ir::Value", "ir::IntegerAttr"};
  // The native code and the doc comment below are written out again by hand and must be kept equal
  // to the source text. The code is given and the body is null; buildSwapOperands does the
  // reverse.
  auto *decl = UserConstraintDecl::createImpl(ctx, name, {value, width}, nativeTypes, {},
                                              StringRef("return hasWidth(value, width);"), nullptr,
                                              TupleType::get(ctx));
  decl->setDocComment(ctx, "True when the value has the given integer width.");
  return decl;
}

// Rewrite SwapOperands(root: Op) { replace root with (root.rhs, root.lhs); }
UserRewriteDecl *buildSwapOperands(ModuleBuilder &b) {
  Context &ctx = b.context;
  b.take("Rewrite");
  const Name &name = b.name("SwapOperands");
  // Opened before the parameter is declared, so that `root` is local to this rewrite and the
  // patterns can declare their own.
  b.pushScope();
  const Name &rootName = b.name("root");
  VariableDecl *root =
      b.declare(rootName, OperationType::get(ctx), nullptr, b.constraint<OpConstraintDecl>("Op"));
  SMRange body = b.block(b.take("{"));
  SMRange replace = b.statement(b.take("replace"));
  Expr *rootRef = b.ref("root");
  b.take("with");
  Type value = ValueType::get(ctx);
  // `rhs` is built before `lhs` because the source names it first, and the replacement list keeps
  // that order.
  Expr *rhs = b.member("root", "rhs", value);
  Expr *lhs = b.member("root", "lhs", value);
  Stmt *replaceStmt = ReplaceStmt::create(ctx, replace, rootRef, {rhs, lhs});
  b.popScope();
  auto *decl = UserRewriteDecl::createImpl(ctx, name, {root}, {}, std::nullopt,
                                           CompoundStmt::create(ctx, body, {replaceStmt}),
                                           TupleType::get(ctx));
  decl->setDocComment(ctx, "Swaps the operands of the root.");
  return decl;
}

// `x` and `types` are declared in the middle of operation expressions but land in the scope of the
// pattern. That is how the last statement can replace the root with `x`.
PatternDecl *buildFoldDoubleNegation(ModuleBuilder &b) {
  Context &ctx = b.context;
  const ExampleOperations &ops = b.operations;
  SMRange keyword = b.take("Pattern");
  const Name &name = b.name("FoldDoubleNegation");
  // These takes only move the cursor. The benefit of 2 and the recursion flag are not read from
  // the text but repeated as arguments to PatternDecl::create below.
  b.take("with");
  b.take("benefit");
  b.take("2");
  b.take("recursion");
  SMRange body = b.block(b.take("{"));
  b.pushScope();

  // let inner = op<calc.neg>(x: Value);
  SMRange letInner = b.statement(b.take("let"));
  // The name is taken now because its token comes first, but the variable is declared only once
  // its initialiser exists, since its type comes from there.
  const Name &innerName = b.name("inner");
  SMRange innerAt = b.expression(b.take("op"));
  const Name &innerOpName = b.opName("calc", "neg");
  const Name &xName = b.name("x");
  b.declare(xName, ValueType::get(ctx), nullptr, b.constraint<ValueConstraintDecl>("Value"));
  Expr *innerOp =
      OperationExpr::create(ctx, innerAt, &ops.neg, OpNameDecl::create(ctx, innerOpName),
                            {b.refAtDeclaration(xName)}, {}, {});
  VariableDecl *inner = b.declare(innerName, innerOp->getType(), innerOp);

  // let root = op<calc.neg>(inner) -> (types: TypeRange);
  SMRange letRoot = b.statement(b.take("let"));
  const Name &rootName = b.name("root");
  SMRange rootAt = b.expression(b.take("op"));
  const Name &rootOpName = b.opName("calc", "neg");
  Expr *innerRef = b.ref("inner");
  const Name &typesName = b.name("types");
  b.declare(typesName, TypeRangeType::get(ctx), nullptr,
            b.constraint<TypeRangeConstraintDecl>("TypeRange"));
  // The three lists are the operands, the result types and the attributes: here `inner`, `types`
  // and none.
  Expr *rootOp = OperationExpr::create(ctx, rootAt, &ops.neg, OpNameDecl::create(ctx, rootOpName),
                                       {innerRef}, {b.refAtDeclaration(typesName)}, {});
  VariableDecl *root = b.declare(rootName, rootOp->getType(), rootOp);

  // replace root with x;
  SMRange replace = b.statement(b.take("replace"));
  Expr *replaced = b.ref("root");
  b.take("with");
  Expr *replacement = b.ref("x");

  Stmt *stmts[] = {
      LetStmt::create(ctx, letInner, inner),
      LetStmt::create(ctx, letRoot, root),
      ReplaceStmt::create(ctx, replace, replaced, {replacement}),
  };
  b.popScope();
  return PatternDecl::create(ctx, TokenCursor::join(keyword, body), &name, uint16_t(2), true,
                             CompoundStmt::create(ctx, body, stmts));
}

PatternDecl *buildCommute(ModuleBuilder &b, UserConstraintDecl *hasWidth,
                          UserRewriteDecl *swapOperands) {
  Context &ctx = b.context;
  const ExampleOperations &ops = b.operations;
  Type value = ValueType::get(ctx);
  Type tuple = TupleType::get(ctx);
  SMRange keyword = b.take("Pattern");
  const Name &name = b.name("Commute");
  SMRange body = b.block(b.take("{"));
  b.pushScope();

  // let root = op<calc.add>(a: Value, b: Value) {overflow = attr<"none">} -> (t: Type);
  SMRange letRoot = b.statement(b.take("let"));
  const Name &rootName = b.name("root");
  SMRange rootAt = b.expression(b.take("op"));
  const Name &addName = b.opName("calc", "add");
  const Name &aName = b.name("a");
  b.declare(aName, value, nullptr, b.constraint<ValueConstraintDecl>("Value"));
  Expr *aOperand = b.refAtDeclaration(aName);
  const Name &bName = b.name("b");
  b.declare(bName, value, nullptr, b.constraint<ValueConstraintDecl>("Value"));
  Expr *bOperand = b.refAtDeclaration(bName);
  const Name &overflowName = b.name("overflow");
  Expr *none = AttributeExpr::create(ctx, b.literal("attr", "none"), "none");
  auto *overflow = NamedAttributeDecl::create(ctx, overflowName, none);
  const Name &tName = b.name("t");
  b.declare(tName, TypeType::get(ctx), nullptr, b.constraint<TypeConstraintDecl>("Type"));
  Expr *rootOp =
      OperationExpr::create(ctx, rootAt, &ops.add, OpNameDecl::create(ctx, addName),
                            {aOperand, bOperand}, {b.refAtDeclaration(tName)}, {overflow});
  VariableDecl *root = b.declare(rootName, rootOp->getType(), rootOp);

  // Both must be in scope before the first use of `HasWidth` below; otherwise refAt would find no
  // declaration and leave the callee without a type.
  b.addToScope(hasWidth);
  b.addToScope(swapOperands);
  // HasWidth(a, attr<"32 : i32">);
  Expr *callee32 = b.ref("HasWidth");
  // The callee's token is already taken, so the call's range starts from the location of its
  // reference.
  SMRange call32 = b.expression(callee32->getLoc());
  Expr *a32 = b.ref("a");
  Expr *width32 = AttributeExpr::create(ctx, b.literal("attr", "32 : i32"), "32 : i32");
  Expr *check32 = CallExpr::create(ctx, call32, callee32, {a32, width32}, tuple);
  // not HasWidth(b, attr<"64 : i64">);
  SMRange call64 = b.expression(b.take("not"));
  Expr *callee64 = b.ref("HasWidth");
  Expr *b64 = b.ref("b");
  Expr *width64 = AttributeExpr::create(ctx, b.literal("attr", "64 : i64"), "64 : i64");
  // The range of this call starts at `not`, and the negation itself is a flag on the call rather
  // than a node around it.
  Expr *check64 = CallExpr::create(ctx, call64, callee64, {b64, width64}, tuple, /*negated=*/true);

  // let pair = (first: a, second: b);
  SMRange letPair = b.statement(b.take("let"));
  const Name &pairName = b.name("pair");
  SMRange pairAt = b.bracketed(b.take("("));
  b.take("first");
  Expr *first = b.ref("a");
  b.take("second");
  Expr *second = b.ref("b");
  // Each label belongs to the element at the same position, so this array and the element list
  // must change together.
  StringRef names[] = {"first", "second"};
  Expr *pairExpr = TupleExpr::create(ctx, pairAt, {first, second}, names);
  VariableDecl *pair = b.declare(pairName, pairExpr->getType(), pairExpr);

  // let values: ValueRange<type<"i32">> = (a, b);
  SMRange letValues = b.statement(b.take("let"));
  const Name &valuesName = b.name("values");
  SMRange rangeKeyword = b.take("ValueRange");
  SMRange elementType = b.literal("type", "i32");
  // The literal above took the first `>` of `>>`; this takes the second, so the range covers
  // `ValueRange<type<"i32">>` in full.
  SMRange constraintAt = TokenCursor::join(rangeKeyword, b.take(">"));
  auto *valueRange = ValueRangeConstraintDecl::create(ctx, constraintAt,
                                                      TypeExpr::create(ctx, elementType, "i32"));
  SMRange valuesAt = b.bracketed(b.take("("));
  Expr *valuesA = b.ref("a");
  Expr *valuesB = b.ref("b");
  Expr *valuesExpr = RangeExpr::create(ctx, valuesAt, {valuesA, valuesB}, ValueRangeType::get(ctx));
  VariableDecl *values = b.declare(valuesName, valuesExpr->getType(), valuesExpr,
                                   ConstraintRef(valueRange, constraintAt));

  // let a = op<calc.const>;  The module redeclares `a` in the same scope: the front end reports
  // it and keeps the first.
  SMRange letA = b.statement(b.take("let"));
  const Name &redeclaredName = b.name("a");
  SMRange constantAt = b.expression(b.take("op"));
  Expr *constant =
      OperationExpr::create(ctx, constantAt, &ops.constant,
                            OpNameDecl::create(ctx, b.opName("calc", "const")), {}, {}, {});
  // This declare reports "redefinition of 'a'" with a note at the operand `a`, so each build of
  // the module sends one error to the context's diagnostic engine.
  VariableDecl *redeclared = b.declare(redeclaredName, constant->getType(), constant);

  // rewrite root with { SwapOperands(root); };
  SMRange rewrite = b.statement(b.take("rewrite"));
  Expr *rewritten = b.ref("root");
  b.take("with");
  // No scope is pushed for these braces: nothing is declared inside, and the names used there come
  // from the pattern's scope.
  SMRange rewriteBody = b.block(b.take("{"));
  Expr *swapCallee = b.ref("SwapOperands");
  SMRange swapAt = b.expression(swapCallee->getLoc());
  Expr *swap = CallExpr::create(ctx, swapAt, swapCallee, {b.ref("root")}, tuple);

  // erase root;
  SMRange erase = b.statement(b.take("erase"));
  Expr *erased = b.ref("root");
  // return pair;
  SMRange ret = b.statement(b.take("return"));
  Expr *result = b.ref("pair");

  // In source order. The two checks stand here without a wrapper because an expression is itself a
  // statement.
  Stmt *stmts[] = {
      LetStmt::create(ctx, letRoot, root),
      check32,
      check64,
      LetStmt::create(ctx, letPair, pair),
      LetStmt::create(ctx, letValues, values),
      LetStmt::create(ctx, letA, redeclared),
      RewriteStmt::create(ctx, rewrite, rewritten, CompoundStmt::create(ctx, rewriteBody, {swap})),
      EraseStmt::create(ctx, erase, erased),
      ReturnStmt::create(ctx, ret, result),
  };
  b.popScope();
  // Commute has no `with` clause, hence no benefit and no recursion.
  return PatternDecl::create(ctx, TokenCursor::join(keyword, body), &name, std::nullopt, false,
                             CompoundStmt::create(ctx, body, stmts));
}

}  // namespace

// The length leaves out the terminating null character of the array.
StringRef getExampleSource() { return StringRef(kSource, sizeof(kSource) - 1); }

Module *buildExampleModule(Context &context, const ExampleOperations &operations) {
  ModuleBuilder builder(context, operations);
  UserConstraintDecl *hasWidth = buildHasWidth(builder);
  UserRewriteDecl *swapOperands = buildSwapOperands(builder);
  PatternDecl *foldDoubleNegation = buildFoldDoubleNegation(builder);
  // The elements of a braced list are evaluated left to right, and buildCommute is the only one
  // that still takes tokens, so the cursor reaches the last declaration after the other three.
  Decl *decls[] = {hasWidth, swapOperands, foldDoubleNegation,
                   buildCommute(builder, hasWidth, swapOperands)};
  return Module::create(context, SMLoc::getFromPointer(kSource), decls);
}

}  // namespace example
}  // namespace tesk
}  // namespace vorn
