// Goal 6: what the arena reserves against what nodes ask of it, and what each kind of node takes.
// These are counts, not times: they are the same on every run.
#include <cstdio>
#include <string>
#include <vector>

#include "Benchmarks.h"
#include "Trees.h"
#include "TypeDetail.h"

namespace tesk_bench {
namespace {

// The most the arena may reserve per requested byte. It decides the printed verdict, not the
// report's return value.
constexpr double kMaxOverhead = 1.15;

// The node arena's requested bytes during `create`.
template <typename Create>
uint64_t bytesOf(Context &context, Create &&create) {
  // The counter only has to be read before and after, so whatever `create` requests from this
  // arena is included, not just the node itself. Anything a node needs but should not be charged
  // for has to exist before the call.
  uint64_t before = context.getArena().getBytesRequested();
  create();
  return context.getArena().getBytesRequested() - before;
}

// Sets the size expected from the types beside the size observed in the arena; the two are worked
// out independently, so a difference shows bytes that the expected layout does not explain.
struct Footprint {
  std::string trailing;  // the trailing arrays, as "count x element bytes"
  uint64_t layout;       // sizeof plus the trailing arrays
  uint64_t measured;     // what the create asked of the arena
};

// The parts every instance is made of, created before the measured create.
struct Parts {
  // Members are initialized in the order they are declared, not the order written here. `var`
  // needs `name`, and `attribute` needs `name` and `expr`, so those two have to stay declared
  // first.
  explicit Parts(Context &context)
      : name(Name::create(context, "n", SMRange())),
        expr(AttributeExpr::create(context, SMRange(), "")),
        opName(OpNameDecl::create(context, SMRange())),
        var(VariableDecl::create(context, name, Type(), nullptr, {})),
        constraint(TypeConstraintDecl::create(context, SMRange())),
        block(CompoundStmt::create(context, SMRange(), {})),
        attribute(NamedAttributeDecl::create(context, name, expr)) {}

  // Refers to a Name made through the context, so the context must outlive the Parts.
  const Name &name;
  Expr *expr;
  OpNameDecl *opName;
  VariableDecl *var;
  ConstraintDecl *constraint;
  CompoundStmt *block;
  NamedAttributeDecl *attribute;
};

// Declared without a general definition on purpose of the table below: a node kind that has no
// specialization stops the build instead of printing a wrong row.
template <typename NodeT>
Footprint footprint(Context &context, const Parts &p);

// For kinds without trailing arrays, where sizeof alone is the expected layout.
template <typename NodeT, typename Create>
Footprint fixedSize(Context &context, Create &&create) {
  return {"-", sizeof(NodeT), bytesOf(context, create)};
}

// Defines the specialization for one kind. The arguments after the class are passed to its create
// after the context, and they are evaluated inside the measured lambda, so they should only use
// parts that already exist. The cast to void avoids an unused-parameter warning for kinds that
// take nothing from `p`, such as TypeConstraintDecl.
#define FIXED_SIZE(Class, ...)                                                      \
  template <>                                                                       \
  Footprint footprint<Class>(Context & context, const Parts &p) {                   \
    (void)p;                                                                        \
    return fixedSize<Class>(context, [&] { Class::create(context, __VA_ARGS__); }); \
  }
// These specializations, like the ones written out further down, have to precede printNodeSizes,
// which would otherwise instantiate the template before they are declared.
FIXED_SIZE(EraseStmt, SMRange(), p.expr)
FIXED_SIZE(LetStmt, SMRange(), p.var)
FIXED_SIZE(ReturnStmt, SMRange(), p.expr)
FIXED_SIZE(RewriteStmt, SMRange(), p.expr, p.block)
FIXED_SIZE(AttributeExpr, SMRange(), "")
FIXED_SIZE(DeclRefExpr, SMRange(), p.var, Type())
FIXED_SIZE(MemberAccessExpr, SMRange(), p.expr, "", Type())
FIXED_SIZE(TypeExpr, SMRange(), "")
FIXED_SIZE(AttrConstraintDecl, SMRange(), p.expr)
FIXED_SIZE(OpConstraintDecl, SMRange(), p.opName)
FIXED_SIZE(TypeConstraintDecl, SMRange())
FIXED_SIZE(TypeRangeConstraintDecl, SMRange())
FIXED_SIZE(ValueConstraintDecl, SMRange(), p.expr)
FIXED_SIZE(ValueRangeConstraintDecl, SMRange(), p.expr)
FIXED_SIZE(NamedAttributeDecl, p.name, p.expr)
FIXED_SIZE(OpNameDecl, p.name)
FIXED_SIZE(PatternDecl, SMRange(), &p.name, 1, false, p.block)
#undef FIXED_SIZE

std::string times(unsigned count, size_t elementSize) {
  // Only formats the table cell; the product is computed separately in each layout. With 8-byte
  // pointers, two of them read "2 x 8" and add 16 bytes.
  return std::to_string(count) + " x " + std::to_string(elementSize);
}

// Nodes with trailing arrays get two elements in each.
template <>
Footprint footprint<CompoundStmt>(Context &context, const Parts &p) {
  // The same child can fill both slots, because only the number of elements matters to the size.
  Stmt *kids[] = {p.expr, p.expr};
  return {times(2, sizeof(Stmt *)), sizeof(CompoundStmt) + 2 * sizeof(Stmt *),
          bytesOf(context, [&] { CompoundStmt::create(context, SMRange(), kids); })};
}
template <>
Footprint footprint<ReplaceStmt>(Context &context, const Parts &p) {
  // Only the replacement values count as trailing; the first expression is passed on its own and
  // belongs to the fixed part.
  Expr *values[] = {p.expr, p.expr};
  return {times(2, sizeof(Expr *)), sizeof(ReplaceStmt) + 2 * sizeof(Expr *),
          bytesOf(context, [&] { ReplaceStmt::create(context, SMRange(), p.expr, values); })};
}
template <>
Footprint footprint<CallExpr>(Context &context, const Parts &p) {
  // As above, the callee is not part of the trailing count, only the two arguments are.
  Expr *args[] = {p.expr, p.expr};
  return {times(2, sizeof(Expr *)), sizeof(CallExpr) + 2 * sizeof(Expr *),
          bytesOf(context, [&] { CallExpr::create(context, SMRange(), p.expr, args, Type()); })};
}
template <>
Footprint footprint<OperationExpr>(Context &context, const Parts &p) {
  // One array serves as operands and as result types. With the attributes that makes three arrays
  // of two pointers, hence the 6 in the layout: 48 bytes with 8-byte pointers.
  Expr *exprs[] = {p.expr, p.expr};
  NamedAttributeDecl *attrs[] = {p.attribute, p.attribute};
  return {"operands, result types, attributes: 3 x " + times(2, sizeof(void *)),
          sizeof(OperationExpr) + 6 * sizeof(void *), bytesOf(context, [&] {
            OperationExpr::create(context, SMRange(), nullptr, p.opName, exprs, exprs, attrs);
          })};
}
template <>
Footprint footprint<RangeExpr>(Context &context, const Parts &p) {
  Expr *elements[] = {p.expr, p.expr};
  // Fetched outside the lambda, so that getting the type cannot add to the node's figure.
  RangeType type = ValueRangeType::get(context);
  return {times(2, sizeof(Expr *)), sizeof(RangeExpr) + 2 * sizeof(Expr *),
          bytesOf(context, [&] { RangeExpr::create(context, SMRange(), elements, type); })};
}
template <>
Footprint footprint<TupleExpr>(Context &context, const Parts &p) {
  // The layout counts the element pointers only. Element names are left out here and appear in the
  // line on type storages that closes the table.
  Expr *elements[] = {p.expr, p.expr};
  StringRef names[] = {"", ""};
  return {times(2, sizeof(Expr *)), sizeof(TupleExpr) + 2 * sizeof(Expr *),
          bytesOf(context, [&] { TupleExpr::create(context, SMRange(), elements, names); })};
}
template <>
Footprint footprint<UserConstraintDecl>(Context &context, const Parts &p) {
  // The same variables are passed as inputs and as results, which makes 4 pointers, and the native
  // types add 2 StringRefs. With 8-byte pointers and 16-byte StringRefs that is 4 x 8 + 2 x 16 =
  // 64 trailing bytes.
  VariableDecl *vars[] = {p.var, p.var};
  StringRef nativeTypes[] = {"", ""};
  return {"inputs, results: 2 x " + times(2, sizeof(VariableDecl *)) +
              "; native types: " + times(2, sizeof(StringRef)),
          sizeof(UserConstraintDecl) + 4 * sizeof(VariableDecl *) + 2 * sizeof(StringRef),
          bytesOf(context, [&] {
            UserConstraintDecl::createImpl(context, p.name, vars, nativeTypes, vars, std::nullopt,
                                           nullptr, Type());
          })};
}
template <>
Footprint footprint<UserRewriteDecl>(Context &context, const Parts &p) {
  // Inputs and results again share one array, giving 4 pointers, but there are no native types to
  // add.
  VariableDecl *vars[] = {p.var, p.var};
  return {"inputs, results: 2 x " + times(2, sizeof(VariableDecl *)),
          sizeof(UserRewriteDecl) + 4 * sizeof(VariableDecl *), bytesOf(context, [&] {
            UserRewriteDecl::createImpl(context, p.name, vars, vars, std::nullopt, nullptr, Type());
          })};
}
template <>
Footprint footprint<VariableDecl>(Context &context, const Parts &p) {
  // The element is a ConstraintRef, not a plain pointer, so its own sizeof enters the layout.
  ConstraintRef refs[] = {ConstraintRef(p.constraint), ConstraintRef(p.constraint)};
  return {times(2, sizeof(ConstraintRef)), sizeof(VariableDecl) + 2 * sizeof(ConstraintRef),
          bytesOf(context, [&] { VariableDecl::create(context, p.name, Type(), nullptr, refs); })};
}
template <>
Footprint footprint<Module>(Context &context, const Parts &p) {
  Decl *decls[] = {p.var, p.var};
  return {times(2, sizeof(Decl *)), sizeof(Module) + 2 * sizeof(Decl *),
          bytesOf(context, [&] { Module::create(context, SMLoc(), decls); })};
}

// Creates one node of each kind listed in NodeKinds.def and prints a row for it. The parts are
// made first, in the same context, so their bytes stay out of every row.
bool printNodeSizes() {
  BenchContext context;
  Parts parts(context.ast);
  std::printf(
      "\n| node kind | sizeof | trailing (count x bytes) | layout bytes | arena bytes "
      "requested | added |\n|---|---|---|---|---|---|\n");
  bool nothingAdded = true;
// Expanded once per entry of NodeKinds.def; the braces give each expansion its own `f`. The
// difference is taken in unsigned arithmetic and cast to signed for printing, so 40 measured
// against a layout of 48 shows as -8. Any difference, up or down, clears nothingAdded.
#define NODE(Class, Base)                                                                         \
  {                                                                                               \
    Footprint f = footprint<Class>(context.ast, parts);                                           \
    nothingAdded &= f.measured == f.layout;                                                       \
    std::printf("| %s | %zu | %s | %llu | %llu | %lld |\n", #Class, sizeof(Class),                \
                f.trailing.c_str(), (unsigned long long)f.layout, (unsigned long long)f.measured, \
                (long long)(f.measured - f.layout));                                              \
  }
#include "ast/NodeKinds.def"
  std::printf(
      "\nEvery node: %s. Strings are separate: a Name is %zu bytes plus its text and a "
      "NUL, a value copied with its NUL costs its length + 1.\n",
      nothingAdded ? "nothing added to the layout (goal met)" : "BYTES ADDED (goal NOT met)",
      sizeof(Name));
  namespace d = vorn::tesk::ast::detail;
  // The sizeof values cover the fixed parts. The 8 and 16 are literal text, matching a pointer and
  // a StringRef on a 64-bit platform, so they do not follow a change of the element types.
  std::printf(
      "Type storages (uniquer arena): Operation %zu + name and NUL, Range %zu, Tuple %zu + "
      "8 per element type and 16 per element name (+ text and NUL).\n",
      sizeof(d::OperationTypeStorage), sizeof(d::RangeTypeStorage), sizeof(d::TupleTypeStorage));
  // The verdict on the goal is only printed; it does not affect the result.
  return true;
}

bool printArenaOverhead() {
  std::printf(
      "\n| nodes (module trees) | bytes requested | bytes reserved | reserved / requested "
      "| goal | met |\n|---|---|---|---|---|---|\n");
  bool ok = true;
  for (uint64_t nodes : {1000, 10000, 100000, 1000000}) {
    // A fresh context per size, so the arena's totals belong to this one tree.
    BenchContext context;
    BuiltTree tree = buildModule(context.ast, nodes);
    const NodeArena &arena = context.ast.getArena();
    // For example, 1100000 bytes reserved for 1000000 requested give 1.100, which meets the goal.
    double ratio = double(arena.getTotalMemory()) / double(arena.getBytesRequested());
    // Fails only if the tree came out smaller than asked for or the arena recorded no requests; a
    // ratio above the goal leaves `ok` unchanged.
    ok &= tree.numNodes >= nodes && arena.getBytesRequested() > 0;
    std::printf("| %llu | %llu | %zu | %.3f | <= %.2f | %s |\n", (unsigned long long)tree.numNodes,
                (unsigned long long)arena.getBytesRequested(), arena.getTotalMemory(), ratio,
                kMaxOverhead, ratio <= kMaxOverhead ? "met" : "NOT met");
  }
  return ok;
}

}  // namespace

bool printMemoryReport() {
  std::printf("\nGoal 6: memory (counts, identical on every run)\n");
  bool ok = printArenaOverhead();
  // `&=` does not short-circuit, so the second table is printed even if the first part failed.
  ok &= printNodeSizes();
  return ok;
}

}  // namespace tesk_bench
