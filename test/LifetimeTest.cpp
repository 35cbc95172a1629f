// Everything a context hands out goes back when the context is destroyed, however large the
// requests and however many slabs they took: nodes and texts past the slab threshold, node
// arenas past several growth steps, type keys too large for the uniquer's slabs, and scopes that
// copy thousands of names. The leak checker of the sanitizer builds (detect_leaks=1 in the asan
// preset) fails the run at exit if anything is not released.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ast/Context.h"
#include "ast/DeclScope.h"
#include "ast/Nodes.h"
#include "ast/Types.h"
#include "qorv/Context.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

constexpr size_t kWide = 5000;  // elements of each wide node: well past one 4 KiB slab

size_t countLines(const std::string &text) {
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

TEST(LifetimeTest, ContextReleasesCustomSlabsAndArenasPastSeveralGrowthSteps) {
  // Several rounds, so a slab or table kept by one context would pile up for the leak checker.
  for (int round = 0; round != 3; ++round) {
    qorv::Context qorvContext;
    Context context(qorvContext);
    NodeArena &arena = context.getArena();
    Type value = ValueType::get(context);
    VariableDecl *var =
        VariableDecl::create(context, Name::create(context, "v", {}), value, nullptr, {});

    // Small nodes until the arena is past two growth steps (128 slabs of 4 KiB, 128 of 8 KiB).
    std::vector<Stmt *> refs;
    while (arena.getNumSlabs() <= 2 * 128 + 8)
      refs.push_back(DeclRefExpr::create(context, {}, var, value));
    EXPECT_EQ(arena.getNumLargeSlabs(), 0u);

    // Each of these is one request larger than a slab, so each gets a custom slab of its own.
    std::string longText(100000, 'x');
    std::vector<Expr *> wide(kWide, cast<Expr>(refs.front()));
    std::vector<StringRef> names(kWide, "n");
    std::vector<VariableDecl *> inputs(kWide, var);
    std::vector<StringRef> nativeTypes(kWide, "Value");
    OpNameDecl *opName = OpNameDecl::create(context, Name::create(context, "test.op", {}));
    size_t largeBefore = arena.getNumLargeSlabs();
    CompoundStmt *block = CompoundStmt::create(context, {}, refs);
    Expr *attr = AttributeExpr::create(context, {}, longText);
    Expr *tuple = TupleExpr::create(context, {}, wide, names);
    Expr *op = OperationExpr::create(context, {}, nullptr, opName, wide, wide, {});
    UserConstraintDecl *constraint =
        UserConstraintDecl::createImpl(context, Name::create(context, "C", {}), inputs, nativeTypes,
                                       {}, StringRef(longText), nullptr, value);
    // The block, the tuple, the operation and the constraint for their trailing arrays; the
    // attribute's value and the constraint's code block for their texts.
    EXPECT_EQ(arena.getNumLargeSlabs(), largeBefore + 6);
    EXPECT_GE(arena.getTotalMemory(), arena.getBytesRequested());
    // The tuple's type holds kWide element types and names: a key larger than the uniquer's slabs.
    EXPECT_EQ(TupleType(tuple->getType().getImpl()).size(), kWide);
    EXPECT_EQ(TupleType::get(context, std::vector<Type>(kWide, value), names), tuple->getType());

    // The whole of it walks and dumps; the variable is reached once, printed under every use.
    CompoundStmt *body = CompoundStmt::create(context, {}, {block, attr, tuple, op});
    Module *module = Module::create(
        context, SMLoc(),
        {constraint, PatternDecl::create(context, {}, nullptr, std::nullopt, false, body)});
    size_t walked = 0;
    module->walk([&](const Node *) { ++walked; });
    // The module, the constraint, the variable, the pattern, its body, the block, the attribute,
    // the tuple, the operation and its name, and the references (the wide lists repeat one).
    EXPECT_EQ(walked, 10 + refs.size());
    std::string dump;
    raw_string_ostream os(dump);
    module->print(os);
    size_t expectedLines = 1                      // the module
                           + 2 + kWide            // the constraint, "Inputs", one line per input
                           + 2                    // the pattern and its body
                           + 1 + 2 * refs.size()  // the block; each reference over the variable
                           + 1                    // the attribute
                           + 1 + 2 * kWide        // the tuple and its references
                           + 4 + 4 * kWide;       // the operation, its name, two labels, references
    EXPECT_EQ(countLines(dump), expectedLines);
  }
}

TEST(LifetimeTest, ScopesReleaseTheirKeyCopiesBeforeTheContext) {
  qorv::Context qorvContext;
  Context context(qorvContext);
  Type value = ValueType::get(context);
  std::vector<std::unique_ptr<DeclScope>> scopes;
  scopes.push_back(std::make_unique<DeclScope>());
  std::vector<Decl *> decls;
  for (int i = 0; i != 20000; ++i) {
    // Names long enough that each key copy is a heap block of its own, in scopes ten deep.
    std::string text = "variable_with_a_long_name_" + std::to_string(i);
    decls.push_back(
        VariableDecl::create(context, Name::create(context, text, {}), value, nullptr, {}));
    if (i % 2000 == 1999) scopes.push_back(std::make_unique<DeclScope>(scopes.back().get()));
    scopes.back()->add(decls.back());
  }
  for (int i = 0; i < 20000; i += 997)
    EXPECT_EQ(scopes.back()->lookup("variable_with_a_long_name_" + std::to_string(i)), decls[i]);
  // Innermost first: a scope must not outlive its parent.
  while (!scopes.empty()) scopes.pop_back();
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
