// Builds the tree of a small Tesk module the way a front end would: names resolved through
// nested scopes while building, one problem reported through the context's diagnostic engine,
// then the tree dumped and walked.
#include <memory>
#include <string>
#include <vector>

#include "ast/Context.h"
#include "ast/DeclScope.h"
#include "ast/NodeVisitor.h"
#include "ast/Nodes.h"
#include "ast/Traversal.h"
#include "ast/Types.h"
#include "qorv/Context.h"
#include "qorv/Operation.h"
#include "support/raw_ostream.h"

using namespace vorn;
using namespace vorn::tesk::ast;

namespace {

// The module's source text. Locations in the tree point into it.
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
  HasWidth(a, attr<"32">);
  not HasWidth(b, attr<"64">);
  let pair = (first: a, second: b);
  let values: ValueRange = (a, b);
  let a = op<calc.const>;
  rewrite root with { SwapOperands(root); };
  erase root;
  return pair;
}
)tesk";

// The range of the n-th occurrence (from 0) of `token` in the source.
SMRange rangeOf(StringRef token, unsigned occurrence = 0) {
  StringRef source(kSource);
  size_t at = source.find(token);
  while (occurrence-- != 0 && at != StringRef::npos) at = source.find(token, at + 1);
  if (at == StringRef::npos) return SMRange();
  const char *start = kSource + at;
  return SMRange(SMLoc::getFromPointer(start), SMLoc::getFromPointer(start + token.size()));
}

// The range of `token` at its first occurrence inside the first occurrence of `around`.
SMRange rangeIn(StringRef around, StringRef token) {
  SMRange outer = rangeOf(around);
  if (!outer.isValid()) return SMRange();
  StringRef text(outer.Start.getPointer(), around.size());
  size_t at = text.find(token);
  if (at == StringRef::npos) return SMRange();
  return SMRange(SMLoc::getFromPointer(text.data() + at),
                 SMLoc::getFromPointer(text.data() + at + token.size()));
}

// "line:column" of a location in the source.
std::string lineAndColumn(SMLoc loc) {
  unsigned line = 1, column = 1;
  for (const char *p = kSource; p != loc.getPointer(); ++p) {
    if (*p == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return std::to_string(line) + ":" + std::to_string(column);
}

void printDiagnostic(const Diagnostic &diagnostic, unsigned depth = 0) {
  static const char *const kSeverities[] = {"error", "warning", "note", "remark"};
  raw_ostream &os = outs();
  for (unsigned i = 0; i != depth; ++i) os << "  ";
  os << "module.tesk:" << lineAndColumn(diagnostic.getLocation().Start) << ": "
     << kSeverities[static_cast<int>(diagnostic.getSeverity())] << ": " << diagnostic.getMessage()
     << "\n";
  for (const auto &note : diagnostic.getNotes()) printDiagnostic(*note, depth + 1);
}

// What a parser keeps while it builds: the context, the operation definitions it knows and
// the scope chain.
class ModuleBuilder {
 public:
  explicit ModuleBuilder(Context &context) : context(context) {}

  const Name &name(StringRef text, unsigned occurrence = 0) {
    return Name::create(context, text, rangeOf(text, occurrence));
  }
  const Name &nameIn(StringRef around, StringRef text) {
    return Name::create(context, text, rangeIn(around, text));
  }

  // Declares a variable in the current scope, reporting a name that is already taken there.
  VariableDecl *declare(const Name &varName, Type type, Expr *init,
                        ArrayRef<ConstraintRef> constraints = {}) {
    VariableDecl *var = VariableDecl::create(context, varName, type, init, constraints);
    if (declaredInCurrentScope(varName.getName())) {
      Decl *previous = currentScope().lookup(varName.getName());
      InFlightDiagnostic diag = context.getDiagnosticEngine().emitError(
          varName.getLoc(), "redefinition of '" + varName.getName().str() + "'");
      diag.attachNote("previous definition is here", previous->getLoc());
      diag.report();
    }
    currentScope().add(var);
    return var;
  }

  // A use of a name, resolved innermost scope first.
  DeclRefExpr *ref(StringRef text, unsigned occurrence) {
    Decl *decl = currentScope().lookup(text);
    Type type;
    if (auto *var = dyn_cast_or_null<VariableDecl>(decl)) type = var->getType();
    if (decl && isa<UserConstraintDecl>(decl)) type = ConstraintType::get(context);
    if (decl && isa<UserRewriteDecl>(decl)) type = RewriteType::get(context);
    return DeclRefExpr::create(context, rangeOf(text, occurrence), decl, type);
  }

  void pushScope() { scopes.push_back(std::make_unique<DeclScope>(&currentScope())); }
  void popScope() { scopes.pop_back(); }
  void addToScope(Decl *decl) { currentScope().add(decl); }

  Context &context;
  qorv::Operation neg, add, constant;

 private:
  DeclScope &currentScope() { return *scopes.back(); }
  // Taken in this scope when the innermost declaration of the name is not the one the
  // enclosing scopes see.
  bool declaredInCurrentScope(StringRef text) {
    Decl *innermost = currentScope().lookup(text);
    DeclScope *parent = currentScope().getParentScope();
    return innermost && (!parent || parent->lookup(text) != innermost);
  }

  std::vector<std::unique_ptr<DeclScope>> scopes = [] {
    std::vector<std::unique_ptr<DeclScope>> outermost;
    outermost.push_back(std::make_unique<DeclScope>(nullptr));
    return outermost;
  }();
};

UserConstraintDecl *buildHasWidth(ModuleBuilder &b) {
  Context &ctx = b.context;
  VariableDecl *value =
      VariableDecl::create(ctx, b.name("value"), ValueType::get(ctx), nullptr,
                           ConstraintRef(ValueConstraintDecl::create(ctx, rangeOf("Value", 0))));
  VariableDecl *width =
      VariableDecl::create(ctx, b.name("width"), AttributeType::get(ctx), nullptr,
                           ConstraintRef(AttrConstraintDecl::create(ctx, rangeOf("Attr", 0))));
  StringRef nativeTypes[] = {"ir::Value", "ir::IntegerAttr"};
  auto *decl = UserConstraintDecl::createImpl(ctx, b.name("HasWidth"), {value, width}, nativeTypes,
                                              {}, StringRef("return hasWidth(value, width);"),
                                              nullptr, TupleType::get(ctx));
  decl->setDocComment(ctx, "True when the value has the given integer width.");
  return decl;
}

UserRewriteDecl *buildSwapOperands(ModuleBuilder &b) {
  Context &ctx = b.context;
  b.pushScope();
  VariableDecl *root = b.declare(b.name("root", 0), OperationType::get(ctx), nullptr,
                                 ConstraintRef(OpConstraintDecl::create(ctx, rangeOf("Op"))));
  Type value = ValueType::get(ctx);
  Expr *rhs = MemberAccessExpr::create(ctx, rangeOf("root.rhs"), b.ref("root", 2), "rhs", value);
  Expr *lhs = MemberAccessExpr::create(ctx, rangeOf("root.lhs"), b.ref("root", 3), "lhs", value);
  Stmt *replace = ReplaceStmt::create(ctx, rangeOf("replace root"), b.ref("root", 1), {rhs, lhs});
  auto *body = CompoundStmt::create(ctx, rangeOf("{\n  replace"), {replace});
  b.popScope();
  auto *decl = UserRewriteDecl::createImpl(ctx, b.name("SwapOperands"), {root}, {}, std::nullopt,
                                           body, TupleType::get(ctx));
  decl->setDocComment(ctx, "Swaps the operands of the root.");
  return decl;
}

PatternDecl *buildFoldDoubleNegation(ModuleBuilder &b) {
  Context &ctx = b.context;
  b.pushScope();
  Type value = ValueType::get(ctx);
  b.declare(b.name("x", 0), value, nullptr,
            ConstraintRef(ValueConstraintDecl::create(ctx, rangeOf("Value", 2))));
  const Name &negName = b.name("calc.neg", 0);
  Expr *innerOp = OperationExpr::create(ctx, rangeOf("op<calc.neg>(x"), &b.neg,
                                        OpNameDecl::create(ctx, negName), {b.ref("x", 1)}, {}, {});
  VariableDecl *inner = b.declare(b.name("inner", 0), innerOp->getType(), innerOp);
  b.declare(b.name("types", 0), TypeRangeType::get(ctx), nullptr,
            ConstraintRef(TypeRangeConstraintDecl::create(ctx, rangeOf("TypeRange"))));
  Expr *rootOp = OperationExpr::create(ctx, rangeOf("op<calc.neg>(inner"), &b.neg,
                                       OpNameDecl::create(ctx, b.name("calc.neg", 1)),
                                       {b.ref("inner", 1)}, {b.ref("types", 0)}, {});
  VariableDecl *root = b.declare(b.name("root", 4), rootOp->getType(), rootOp);
  Stmt *stmts[] = {
      LetStmt::create(ctx, rangeOf("let inner"), inner),
      LetStmt::create(ctx, rangeOf("let root", 0), root),
      ReplaceStmt::create(ctx, rangeOf("replace root", 1), b.ref("root", 5), {b.ref("x", 2)}),
  };
  auto *body = CompoundStmt::create(ctx, rangeOf("{\n  let inner"), stmts);
  b.popScope();
  return PatternDecl::create(ctx, rangeOf("Pattern FoldDoubleNegation"),
                             &b.name("FoldDoubleNegation"), uint16_t(2), true, body);
}

PatternDecl *buildCommute(ModuleBuilder &b, UserConstraintDecl *hasWidth,
                          UserRewriteDecl *swapOperands) {
  Context &ctx = b.context;
  Type value = ValueType::get(ctx);
  b.pushScope();
  b.declare(b.nameIn("(a: Value", "a"), value, nullptr,
            ConstraintRef(ValueConstraintDecl::create(ctx, rangeOf("Value", 3))));
  b.declare(b.name("b", 0), value, nullptr,
            ConstraintRef(ValueConstraintDecl::create(ctx, rangeOf("Value", 4))));
  b.declare(b.name("t", 0), TypeType::get(ctx), nullptr,
            ConstraintRef(TypeConstraintDecl::create(ctx, rangeOf("Type", 0))));
  Expr *none = AttributeExpr::create(ctx, rangeOf("attr<\"none\">"), "none");
  auto *overflow = NamedAttributeDecl::create(ctx, b.name("overflow"), none);
  Expr *rootOp = OperationExpr::create(ctx, rangeOf("op<calc.add>"), &b.add,
                                       OpNameDecl::create(ctx, b.name("calc.add")),
                                       {b.ref("a", 2), b.ref("b", 1)}, {b.ref("t", 1)}, {overflow});
  VariableDecl *root = b.declare(b.name("root", 7), rootOp->getType(), rootOp);

  b.addToScope(hasWidth);
  b.addToScope(swapOperands);
  Type tuple = TupleType::get(ctx);
  Expr *check32 =
      CallExpr::create(ctx, rangeOf("HasWidth(a"), b.ref("HasWidth", 1),
                       {b.ref("a", 3), AttributeExpr::create(ctx, {}, "32 : i32")}, tuple);
  Expr *check64 = CallExpr::create(ctx, rangeOf("not HasWidth"), b.ref("HasWidth", 2),
                                   {b.ref("b", 2), AttributeExpr::create(ctx, {}, "64 : i64")},
                                   tuple, /*negated=*/true);
  StringRef names[] = {"first", "second"};
  Expr *pairExpr = TupleExpr::create(ctx, rangeOf("(first"), {b.ref("a", 4), b.ref("b", 3)}, names);
  VariableDecl *pair = b.declare(b.name("pair", 0), pairExpr->getType(), pairExpr);
  Expr *valuesExpr = RangeExpr::create(ctx, rangeOf("(a, b)"), {b.ref("a", 5), b.ref("b", 4)},
                                       ValueRangeType::get(ctx));
  auto *valueRange = ValueRangeConstraintDecl::create(ctx, rangeOf("ValueRange"),
                                                      TypeExpr::create(ctx, {}, "i32"));
  VariableDecl *values = b.declare(b.name("values", 0), valuesExpr->getType(), valuesExpr,
                                   ConstraintRef(valueRange, rangeOf("ValueRange")));
  // The module redeclares `a` in the same scope: the front end reports it and keeps the first.
  Expr *constant = OperationExpr::create(ctx, rangeOf("op<calc.const>"), &b.constant,
                                         OpNameDecl::create(ctx, b.name("calc.const")), {}, {}, {});
  VariableDecl *redeclared = b.declare(b.nameIn("let a =", "a"), constant->getType(), constant);

  Expr *swap = CallExpr::create(ctx, rangeOf("SwapOperands(root)"), b.ref("SwapOperands", 1),
                                {b.ref("root", 9)}, tuple);
  auto *rewriteBody = CompoundStmt::create(ctx, rangeOf("{ SwapOperands"), {swap});
  Stmt *stmts[] = {
      LetStmt::create(ctx, rangeOf("let root", 1), root),
      check32,
      check64,
      LetStmt::create(ctx, rangeOf("let pair"), pair),
      LetStmt::create(ctx, rangeOf("let values"), values),
      LetStmt::create(ctx, rangeOf("let a"), redeclared),
      RewriteStmt::create(ctx, rangeOf("rewrite root"), b.ref("root", 8), rewriteBody),
      EraseStmt::create(ctx, rangeOf("erase root"), b.ref("root", 10)),
      ReturnStmt::create(ctx, rangeOf("return pair"), b.ref("pair", 1)),
  };
  auto *body = CompoundStmt::create(ctx, rangeOf("{\n  let root"), stmts);
  b.popScope();
  return PatternDecl::create(ctx, rangeOf("Pattern Commute"), &b.name("Commute"), std::nullopt,
                             false, body);
}

// Counts the nodes of each category; every kind falls back to its category's method.
class KindCounter : public NodeVisitor<KindCounter> {
 public:
  using NodeVisitor::visitConstraintDecl;
  using NodeVisitor::visitDecl;
  using NodeVisitor::visitExpr;
  using NodeVisitor::visitModule;
  using NodeVisitor::visitStmt;
  void visitStmt(const Stmt *) { ++statements; }
  void visitExpr(const Expr *) { ++expressions; }
  void visitConstraintDecl(const ConstraintDecl *) { ++constraints; }
  void visitDecl(const Decl *) { ++decls; }
  void visitModule(const Module *) { ++modules; }

  unsigned statements = 0, expressions = 0, constraints = 0, decls = 0, modules = 0;
};

}  // namespace

int main() {
  qorv::Context qorvContext;
  Context context(qorvContext);
  context.getDiagnosticEngine().setHandlerFn([](Diagnostic &diag) { printDiagnostic(diag); });

  ModuleBuilder builder(context);
  outs() << "== diagnostics\n";
  UserConstraintDecl *hasWidth = buildHasWidth(builder);
  UserRewriteDecl *swapOperands = buildSwapOperands(builder);
  Decl *decls[] = {hasWidth, swapOperands, buildFoldDoubleNegation(builder),
                   buildCommute(builder, hasWidth, swapOperands)};
  Module *module = Module::create(context, SMLoc::getFromPointer(kSource), decls);

  outs() << "\n== dump\n";
  module->print(outs());

  outs() << "\n== walk\n";
  // Stop at the first erase; the statements before it are entered, nothing after it is.
  const EraseStmt *firstErase = nullptr;
  unsigned before = 0;
  WalkStatus status = traverse(module, [&](const Node *node) {
    if ((firstErase = dyn_cast<EraseStmt>(node))) return WalkAction::Stop;
    ++before;
    return WalkAction::Advance;
  });
  if (status == WalkStatus::Stopped) {
    SMRange loc = firstErase->getLoc();
    outs() << "first erase: \""
           << StringRef(loc.Start.getPointer(), loc.End.getPointer() - loc.Start.getPointer())
           << "\", after " << before << " nodes\n";
  }

  KindCounter counter;
  module->walk([&](const Node *node) { counter.visit(node); });
  outs() << "statements: " << counter.statements << ", expressions: " << counter.expressions
         << ", constraint declarations: " << counter.constraints
         << ", other declarations: " << counter.decls << ", modules: " << counter.modules << "\n";
  outs().flush();
  return 0;
}
