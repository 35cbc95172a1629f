// Runs each measured operation a known number of times inside a function of its own, named
// measure_*, for callgrind --toggle-collect=measure_*: only instructions executed inside those
// functions (and what they call) are counted. Prints "name calls" per operation for
// bench/callgrind.sh, which divides. Node creates run on a fresh slab with room for every call,
// so the counts are of the fast path alone; each kind is created once first, uncounted, since
// its first create registers the kind's identity. Exits non-zero if an operation did the wrong
// work; run without valgrind it is a quick check of that.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Fixtures.h"
#include "PlainNode.h"
#include "Trees.h"

using namespace tesk_bench;

namespace {

// 32 * 96 = 3072 bytes, which leaves 1024 of the slab for what startFreshSlab has already put
// there. Raising the number or the child count must keep this sum under the slab size, or the
// check on the slab count fails.
constexpr unsigned kCreates = 32;  // 32 nodes of 8 children (96 bytes) fit one 4096-byte slab
constexpr size_t kLiveTypes = 1000;
// 1000 live and 400 new types make 1400 entries, below the 1536 (3/4 of 2048) at which the table
// would grow. Growth would land inside a measured call and spread its cost over the per-call
// figure.
constexpr size_t kNewTypes = 400;  // the table holds 1000 in 2048 slots; it grows past 1536

// Only ever goes from true to false; main turns it into the exit status once everything has run.
bool allRight = true;

// Notes a wrong result and carries on, so one run shows all the failures. The message goes to
// stderr because stdout carries the "name calls" lines that the script reads.
void expect(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "callgrind driver: wrong result from %s\n", what);
    allRight = false;
  }
}

// The name must be spelled exactly like the measured function, and calls must be the number of
// times it ran, since the script divides the instructions collected for that name by this number.
void report(const char *name, size_t calls) { std::printf("%s %zu\n", name, calls); }

// Creates nodes until a new slab starts, so that the next creates find room without a refill.
void startFreshSlab(Context &context) {
  // Allocates at least once, even when the current slab is nearly empty. The node that opens the
  // new slab stays in it, so the slab is fresh except for one ReturnStmt.
  size_t slabs = context.getArena().getNumSlabs();
  while (context.getArena().getNumSlabs() == slabs) ReturnStmt::create(context, SMRange(), nullptr);
}

}  // namespace

extern "C" {
// C linkage gives the symbol exactly this name, with no namespace or parameter types, so that the
// measure_* pattern finds it. The function must not be inlined: merged into its caller it would
// have no entry or exit at which collecting could be switched.
VORN_NOINLINE void *measure_arena_allocate(NodeArena &arena) {
  return arena.Allocate(sizeof(CompoundStmt), Align(8));
}
// The smallest input for a ReturnStmt: an empty range and no result expression.
VORN_NOINLINE Node *measure_create_return(Context &context) {
  return ReturnStmt::create(context, SMRange(), nullptr);
}
// The three compound functions have the same body and differ in name only. The caller decides the
// number of children, and a name of its own for each number gives each its own count.
VORN_NOINLINE Node *measure_create_compound_k0(Context &context, ArrayRef<Stmt *> kids) {
  return CompoundStmt::create(context, SMRange(), kids);
}
VORN_NOINLINE Node *measure_create_compound_k2(Context &context, ArrayRef<Stmt *> kids) {
  return CompoundStmt::create(context, SMRange(), kids);
}
VORN_NOINLINE Node *measure_create_compound_k8(Context &context, ArrayRef<Stmt *> kids) {
  return CompoundStmt::create(context, SMRange(), kids);
}
// The plainest variable: no type, no initializer and no constraints. measure_create_variable_c2 is
// the counterpart that has all three.
VORN_NOINLINE Node *measure_create_variable(Context &context, const Name &name) {
  return VariableDecl::create(context, name, Type(), nullptr, {});
}
// The baseline of the CompoundStmt creates: the same stores through an inline bump.
VORN_NOINLINE void *measure_bump_compound_k0(InlineBump &bump, const void *kind,
                                             ArrayRef<Stmt *> kids) {
  // The kind arrives as an argument, so looking up the identity is not part of the baseline's
  // count.
  return constructPlain(bump.allocate(nodeSize(kids.size())), kind, SMRange(), kids);
}
VORN_NOINLINE void *measure_bump_compound_k2(InlineBump &bump, const void *kind,
                                             ArrayRef<Stmt *> kids) {
  return constructPlain(bump.allocate(nodeSize(kids.size())), kind, SMRange(), kids);
}
VORN_NOINLINE void *measure_bump_compound_k8(InlineBump &bump, const void *kind,
                                             ArrayRef<Stmt *> kids) {
  return constructPlain(bump.allocate(nodeSize(kids.size())), kind, SMRange(), kids);
}
}

namespace {

// Counts the bare arena allocation, with no node constructed in the memory.
void measureArena() {
  NodeArena arena;
  // Makes the arena take its first slab here, outside the measured function; otherwise the first
  // of the 32 calls would pay for it.
  arena.Allocate(8, Align(8));
  for (unsigned i = 0; i != kCreates; ++i) expect(measure_arena_allocate(arena), "arena allocate");
  report("measure_arena_allocate", kCreates);
}

// Each case follows the same steps: create one node of the kind uncounted, move to a fresh slab,
// then make 32 measured creates. The order matters, since the warming create must not use up room
// in the slab that is measured.
void measureCreates() {
  BenchContext context;
  // All eight entries point to one and the same ReturnStmt, which is enough because only the
  // pointers are stored and compared. Creating it also registers the ReturnStmt identity before
  // the first measured create.
  std::vector<Stmt *> kids(8, ReturnStmt::create(context.ast, SMRange(), nullptr));
  startFreshSlab(context.ast);
  for (unsigned i = 0; i != kCreates; ++i)
    expect(isa<ReturnStmt>(measure_create_return(context.ast)), "ReturnStmt::create");
  report("measure_create_return", kCreates);
  // Made once and shared by all the variables, so the cost of creating a name stays out of the
  // count.
  const Name &name = Name::create(context.ast, "v", SMRange());
  // The uncounted first create of a VariableDecl, which registers the kind.
  VariableDecl::create(context.ast, name, Type(), nullptr, {});
  startFreshSlab(context.ast);
  for (unsigned i = 0; i != kCreates; ++i) {
    auto *node = dyn_cast<VariableDecl>(measure_create_variable(context.ast, name));
    // Compares addresses: the node has to refer to the very Name passed in, not to an equal one.
    // These checks run in the caller, outside the measured function, and so add nothing to the
    // count.
    expect(node && node->getName() == &name && node->getConstraints().empty(),
           "VariableDecl::create");
  }
  report("measure_create_variable", kCreates);
  using Measure = Node *(*)(Context &, ArrayRef<Stmt *>);
  // The functions are called through pointers from one shared loop. The loop and the loading of
  // the pointer lie outside measure_* and are not collected.
  const struct {
    const char *name;
    Measure measure;
    size_t numChildren;
  } creates[] = {{"measure_create_compound_k0", measure_create_compound_k0, 0},
                 {"measure_create_compound_k2", measure_create_compound_k2, 2},
                 {"measure_create_compound_k8", measure_create_compound_k8, 8}};
  for (const auto &create : creates) {
    // A view of the first numChildren entries of kids: none for k0, all eight for k8.
    ArrayRef<Stmt *> children(kids.data(), create.numChildren);
    // The kind's first create registers its identity; that is not the fast path.
    CompoundStmt::create(context.ast, SMRange(), children);
    startFreshSlab(context.ast);
    // Read after startFreshSlab, so that the comparison below notices a refill during the measured
    // creates alone.
    size_t slabs = context.ast.getArena().getNumSlabs();
    for (unsigned i = 0; i != kCreates; ++i) {
      auto *node = dyn_cast<CompoundStmt>(create.measure(context.ast, children));
      // ArrayRef's == compares length and elements, so this holds when the node has its own copy
      // of the child pointers.
      expect(node && node->getChildren() == children, create.name);
    }
    // An unchanged slab count proves that no create took the refill path, which would have raised
    // the average.
    expect(context.ast.getArena().getNumSlabs() == slabs, "creates within one slab");
    report(create.name, kCreates);
  }
}

// The baseline for the compound creates: the same child counts and the same number of calls, but
// with memory from a plain buffer in place of the context's arena.
void measureBumps() {
  using Measure = void *(*)(InlineBump &, const void *, ArrayRef<Stmt *>);
  const struct {
    const char *name;
    Measure measure;
    size_t numChildren;
  } bumps[] = {{"measure_bump_compound_k0", measure_bump_compound_k0, 0},
               {"measure_bump_compound_k2", measure_bump_compound_k2, 2},
               {"measure_bump_compound_k8", measure_bump_compound_k8, 8}};
  BenchContext context;
  std::vector<Stmt *> kids(8, ReturnStmt::create(context.ast, SMRange(), nullptr));
  // Fetched once, outside the measured functions, so that the baseline stores the same kind
  // pointer as a real CompoundStmt without paying for the lookup.
  const void *kind = TypeID::get<CompoundStmt>().getAsOpaquePointer();
  // Sized for the largest case, 32 nodes of 8 children; the cases with 0 and 2 children fit with
  // room to spare.
  std::vector<char> buffer(kCreates * nodeSize(8));
  for (const auto &bump : bumps) {
    ArrayRef<Stmt *> children(kids.data(), bump.numChildren);
    // A new InlineBump for each case starts again at the front of the buffer. It overwrites the
    // nodes of the case before, which have been checked by then.
    InlineBump allocator{buffer.data(), buffer.data() + buffer.size()};
    for (unsigned i = 0; i != kCreates; ++i) {
      auto *node = static_cast<PlainNode *>(bump.measure(allocator, kind, children));
      // Reads back the kind and the children, which also keeps the stores from being useless work.
      expect(
          node->kind == kind && ArrayRef<Stmt *>(node->children(), node->numChildren) == children,
          bump.name);
    }
    report(bump.name, kCreates);
  }
}

// What the creates of every other kind take: two elements in each array, short texts, and
// children and types made in the same context.
struct Inputs {
  // Members are initialized in the order of their declaration, not of this list, and opName reads
  // *name. The name member therefore has to stay declared before opName.
  explicit Inputs(Context &context)
      : name(&Name::create(context, "n", SMRange())),
        opName(OpNameDecl::create(context, *name)),
        body(CompoundStmt::create(context, SMRange(), {})),
        type(ValueType::get(context)),
        rangeType(ValueRangeType::get(context)) {
    // The loops build on one another: vars need name and type, attrs need exprs[0], and decls need
    // vars[0]. Moving a loop up past the one it depends on would read pointers not yet set.
    for (Expr *&expr : exprs) expr = AttributeExpr::create(context, SMRange(), "0");
    for (VariableDecl *&var : vars) var = VariableDecl::create(context, *name, type, nullptr, {});
    for (NamedAttributeDecl *&attr : attrs)
      attr = NamedAttributeDecl::create(context, *name, exprs[0]);
    for (ConstraintRef &ref : refs)
      ref = ConstraintRef(ValueConstraintDecl::create(context, SMRange()));
    // Both entries are the same variable, so the Module made from them has one declaration twice.
    // That does for counting a create, which is all these inputs are for.
    for (Decl *&decl : decls) decl = vars[0];
  }

  const Name *name;
  OpNameDecl *opName;
  CompoundStmt *body;
  Type type;
  RangeType rangeType;
  // These arrays have no initializers and hold indeterminate pointers until the constructor's
  // loops have filled them.
  Expr *exprs[2];
  VariableDecl *vars[2];
  NamedAttributeDecl *attrs[2];
  ConstraintRef refs[2];
  Decl *decls[2];
  StringRef names[2] = {"a", "b"};
  StringRef text = "i32";
};

// The measured function, and an unmeasured twin for the first create of the kind.
using MeasureInput = Node *(*)(Context &, const Inputs &);
// One row for each MEASURE_CREATE below. The warm twin exists because a first create through
// measure would be collected along with the others and would add the registration of the kind to
// its figure.
struct KindCreate {
  const char *name;
  MeasureInput measure;
  MeasureInput warm;
  bool (*isRightKind)(const Node *);
};
// A static inside a function is built on the first call, so the vector exists by the time the
// first RegisterCreate object pushes into it during static initialization. As a global it would
// depend on standing before all of them.
std::vector<KindCreate> &kindCreates() {
  static std::vector<KindCreate> creates;
  return creates;
}
// Constructed only for its side effect. The objects are initialized from top to bottom of the
// file, so the rows are measured and printed in the order in which the macros are written.
struct RegisterCreate {
  RegisterCreate(KindCreate create) { kindCreates().push_back(create); }
};

}  // namespace

// Expands to the measured function, its uncounted twin, and a static object that adds both to
// kindCreates before main starts. The tag becomes part of all three names and of the printed one,
// so it must be unique: OpNameDecl appears twice, as op_name and op_name_unnamed. The cast to void
// covers the creates that take nothing from the inputs. To measure another kind, one more line
// below is enough.
#define MEASURE_CREATE(tag, Kind, ...)                                                            \
  extern "C" VORN_NOINLINE Node *measure_create_##tag(Context &c, const Inputs &in) {             \
    (void)in;                                                                                     \
    return __VA_ARGS__;                                                                           \
  }                                                                                               \
  static Node *warm_##tag(Context &c, const Inputs &in) {                                         \
    (void)in;                                                                                     \
    return __VA_ARGS__;                                                                           \
  }                                                                                               \
  static RegisterCreate register_##tag({"measure_create_" #tag, measure_create_##tag, warm_##tag, \
                                        [](const Node *node) { return isa<Kind>(node); }});
// A variable with a type, an initializer and two constraints, to set beside the bare one of
// measure_create_variable.
MEASURE_CREATE(variable_c2, VariableDecl,
               VariableDecl::create(c, *in.name, in.type, in.exprs[0], in.refs))
MEASURE_CREATE(erase, EraseStmt, EraseStmt::create(c, SMRange(), in.exprs[0]))
MEASURE_CREATE(let, LetStmt, LetStmt::create(c, SMRange(), in.vars[0]))
MEASURE_CREATE(replace, ReplaceStmt, ReplaceStmt::create(c, SMRange(), in.exprs[0], in.exprs))
MEASURE_CREATE(rewrite, RewriteStmt, RewriteStmt::create(c, SMRange(), in.exprs[0], in.body))
MEASURE_CREATE(attribute, AttributeExpr, AttributeExpr::create(c, SMRange(), in.text))
MEASURE_CREATE(call, CallExpr, CallExpr::create(c, SMRange(), in.exprs[0], in.exprs, in.type))
MEASURE_CREATE(decl_ref, DeclRefExpr, DeclRefExpr::create(c, SMRange(), in.decls[0], in.type))
MEASURE_CREATE(member_access, MemberAccessExpr,
               MemberAccessExpr::create(c, SMRange(), in.exprs[0], in.text, in.type))
MEASURE_CREATE(operation, OperationExpr,
               OperationExpr::create(c, SMRange(), nullptr, in.opName, in.exprs, in.exprs,
                                     in.attrs))
MEASURE_CREATE(range, RangeExpr, RangeExpr::create(c, SMRange(), in.exprs, in.rangeType))
MEASURE_CREATE(tuple, TupleExpr, TupleExpr::create(c, SMRange(), in.exprs, in.names))
MEASURE_CREATE(type_expr, TypeExpr, TypeExpr::create(c, SMRange(), in.text))
MEASURE_CREATE(attr_constraint, AttrConstraintDecl,
               AttrConstraintDecl::create(c, SMRange(), in.exprs[0]))
MEASURE_CREATE(op_constraint, OpConstraintDecl, OpConstraintDecl::create(c, SMRange(), in.opName))
MEASURE_CREATE(type_constraint, TypeConstraintDecl, TypeConstraintDecl::create(c, SMRange()))
MEASURE_CREATE(type_range_constraint, TypeRangeConstraintDecl,
               TypeRangeConstraintDecl::create(c, SMRange()))
MEASURE_CREATE(user_constraint, UserConstraintDecl,
               UserConstraintDecl::createImpl(c, *in.name, in.vars, {}, ArrayRef(in.vars, 1),
                                              in.text, in.body, in.type))
MEASURE_CREATE(value_constraint, ValueConstraintDecl,
               ValueConstraintDecl::create(c, SMRange(), in.exprs[0]))
MEASURE_CREATE(value_range_constraint, ValueRangeConstraintDecl,
               ValueRangeConstraintDecl::create(c, SMRange(), in.exprs[0]))
MEASURE_CREATE(named_attribute, NamedAttributeDecl,
               NamedAttributeDecl::create(c, *in.name, in.exprs[0]))
MEASURE_CREATE(op_name, OpNameDecl, OpNameDecl::create(c, *in.name))
MEASURE_CREATE(op_name_unnamed, OpNameDecl, OpNameDecl::create(c, SMRange()))
MEASURE_CREATE(pattern, PatternDecl,
               PatternDecl::create(c, SMRange(), in.name, uint16_t(1), false, in.body))
MEASURE_CREATE(user_rewrite, UserRewriteDecl,
               UserRewriteDecl::createImpl(c, *in.name, in.vars, ArrayRef(in.vars, 1), in.text,
                                           in.body, in.type))
MEASURE_CREATE(module, Module, Module::create(c, SMLoc(), in.decls))
#undef MEASURE_CREATE

namespace {

// Each kind's creates on a fresh slab with room for all of them, after one unmeasured create.
void measureKindCreates() {
  constexpr unsigned kKindCreates = 16;  // 16 of the largest (UserConstraintDecl) fit a slab
  BenchContext context;
  Inputs inputs(context.ast);
  // The list is complete here, since the static objects that fill it are initialized before main
  // runs.
  for (const KindCreate &create : kindCreates()) {
    // Runs before startFreshSlab, so that neither the registration of the kind nor the warming
    // node touches the measured slab.
    expect(create.isRightKind(create.warm(context.ast, inputs)), create.name);
    startFreshSlab(context.ast);
    size_t slabs = context.ast.getArena().getNumSlabs();
    for (unsigned i = 0; i != kKindCreates; ++i)
      expect(create.isRightKind(create.measure(context.ast, inputs)), create.name);
    // Should a node kind grow until 16 of it no longer fit, this check fails instead of letting
    // refills slip into the figures.
    expect(context.ast.getArena().getNumSlabs() == slabs, "creates within one slab");
    report(create.name, kKindCreates);
  }
}

}  // namespace

// Type gets of existing keys, of new keys (the table has room: no growth in the count) and the
// construction alone, done as the library does it, with the storage's own construct.
#define MEASURE_TYPES(Kind, tag)                                                                 \
  extern "C" VORN_NOINLINE Type measure_type_hit_##tag(Context &context, const Kind::Key &key) { \
    return Kind::get(context, key);                                                              \
  }                                                                                              \
  extern "C" VORN_NOINLINE Type measure_type_new_##tag(Context &context, const Kind::Key &key) { \
    return Kind::get(context, key);                                                              \
  }                                                                                              \
  extern "C" VORN_NOINLINE void *measure_type_construct_##tag(                                   \
      StorageUniquer::StorageAllocator &allocator, const Kind::Key &key) {                       \
    return Kind::Storage::construct(allocator, key);                                             \
  }                                                                                              \
  static void measureTypes_##tag() {                                                             \
    BenchContext context;                                                                        \
    KeySet<Kind> live(context.ast, kLiveTypes);                                                  \
    KeySet<Kind> fresh(context.ast, kNewTypes, kLiveTypes);                                      \
    std::vector<Type> handles;                                                                   \
    for (const auto &key : live.keys()) handles.push_back(Kind::get(context.ast, key));          \
    for (size_t i = 0; i != kNewTypes; ++i)                                                      \
      expect(measure_type_hit_##tag(context.ast, live.keys()[i]) == handles[i], "type hit");     \
    report("measure_type_hit_" #tag, kNewTypes);                                                 \
    for (const auto &key : fresh.keys()) {                                                       \
      Type type = measure_type_new_##tag(context.ast, key);                                      \
      expect(type &&Kind::get(context.ast, key) == type, "type new");                            \
    }                                                                                            \
    report("measure_type_new_" #tag, kNewTypes);                                                 \
    StorageUniquer::StorageAllocator allocator;                                                  \
    for (const auto &key : fresh.keys())                                                         \
      expect(measure_type_construct_##tag(allocator, key), "construct");                         \
    report("measure_type_construct_" #tag, kNewTypes);                                           \
  }
// Each use defines three measured functions and a measureTypes_ function that runs them 400 times
// each. Hits ask for the first 400 of the 1000 live keys and must return the handles stored
// earlier. A new key is checked by a second, uncounted get that must return the same type. The
// construct calls use an allocator of their own, so the same 400 keys can be built again without
// the context's table, leaving the cost of construction alone.
MEASURE_TYPES(OperationKind, operation)
MEASURE_TYPES(RangeKind, range)
MEASURE_TYPES(TupleKind, tuple)
#undef MEASURE_TYPES

int main() {
  // Every step makes its own arena or context, so none depends on the slabs or types of another;
  // the order decides only the order of the printed lines.
  measureArena();
  measureCreates();
  measureBumps();
  measureKindCreates();
  measureTypes_operation();
  measureTypes_range();
  measureTypes_tuple();
  // A wrong result does not stop the run, so the counts are printed even then, and only the exit
  // status tells that they are not to be used.
  return allRight ? 0 : 1;
}
