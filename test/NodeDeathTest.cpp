// What stops the process: counts too large for their fields, native input types missing for some
// inputs, an arena that cannot get memory, and (in debug builds) a node or name of another
// context stored by a create.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "TwoContexts.h"
#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/Types.h"
#include "qorv/Context.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

// A view claiming more elements than a 32-bit field holds, over a buffer of two null elements:
// reading any element, or anything through one, fails loudly under the sanitizers.
template <typename T>
ArrayRef<T> oversized(const T (&buffer)[2]) {
  return ArrayRef<T>(buffer, size_t(1) << 32);
}

class NodeDeathTest : public ::testing::Test, protected testing::TwoContexts {
 protected:
  void SetUp() override {
    savedStyle = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  void TearDown() override { GTEST_FLAG_SET(death_test_style, savedStyle); }

 private:
  std::string savedStyle;
};

struct OverflowCase {
  const char *kind;
  std::function<void(Context &)> create;
};

std::vector<OverflowCase> overflowCases() {
  static Stmt *const stmts[2] = {};
  static Expr *const exprs[2] = {};
  static Decl *const decls[2] = {};
  static VariableDecl *const vars[2] = {};
  static NamedAttributeDecl *const attrs[2] = {};
  static const ConstraintRef refs[2] = {ConstraintRef(nullptr), ConstraintRef(nullptr)};
  auto name = [](Context &c) -> const Name & { return Name::create(c, "n", SMRange()); };
  auto opName = [](Context &c) { return OpNameDecl::create(c, SMRange()); };
  return {
      {"CompoundStmt", [](Context &c) { CompoundStmt::create(c, SMRange(), oversized(stmts)); }},
      {"ReplaceStmt",
       [](Context &c) { ReplaceStmt::create(c, SMRange(), nullptr, oversized(exprs)); }},
      {"CallExpr",
       [](Context &c) { CallExpr::create(c, SMRange(), nullptr, oversized(exprs), Type()); }},
      {"RangeExpr",
       [](Context &c) {
         RangeExpr::create(c, SMRange(), oversized(exprs), ValueRangeType::get(c));
       }},
      {"TupleExpr",
       [](Context &c) {
         static const StringRef names[2];
         TupleExpr::create(c, SMRange(), oversized(exprs), oversized(names));
       }},
      {"OperationExpr",
       [=](Context &c) {
         OperationExpr::create(c, SMRange(), nullptr, opName(c), oversized(exprs), {}, {});
       }},
      {"OperationExpr",
       [=](Context &c) {
         OperationExpr::create(c, SMRange(), nullptr, opName(c), {}, oversized(exprs), {});
       }},
      {"OperationExpr",
       [=](Context &c) {
         OperationExpr::create(c, SMRange(), nullptr, opName(c), {}, {}, oversized(attrs));
       }},
      {"Module", [](Context &c) { Module::create(c, SMLoc(), oversized(decls)); }},
      {"VariableDecl",
       [=](Context &c) { VariableDecl::create(c, name(c), Type(), nullptr, oversized(refs)); }},
      {"UserRewriteDecl",
       [=](Context &c) {
         UserRewriteDecl::createImpl(c, name(c), oversized(vars), {}, std::nullopt, nullptr,
                                     Type());
       }},
      {"UserRewriteDecl",
       [=](Context &c) {
         UserRewriteDecl::createImpl(c, name(c), {}, oversized(vars), std::nullopt, nullptr,
                                     Type());
       }},
      {"UserConstraintDecl",
       [=](Context &c) {
         UserConstraintDecl::createImpl(c, name(c), oversized(vars), {}, {}, std::nullopt, nullptr,
                                        Type());
       }},
      {"UserConstraintDecl",
       [=](Context &c) {
         UserConstraintDecl::createImpl(c, name(c), {}, {}, oversized(vars), std::nullopt, nullptr,
                                        Type());
       }},
  };
}

TEST_F(NodeDeathTest, CountBeyond32BitsStopsWithOneLineNamingTheKind) {
  for (const OverflowCase &c : overflowCases()) {
    SCOPED_TRACE(c.kind);
    std::string line = std::string("^tesk-ast: vorn::tesk::ast::") + c.kind +
                       ": count 4294967296 does not fit its 32-bit field\n$";
    EXPECT_DEATH(c.create(context), line);
  }
}

TEST_F(NodeDeathTest, FewerNativeInputTypesThanInputsStops) {
  const Name &name = Name::create(context, "C", SMRange());
  VariableDecl *inputs[3] = {};
  StringRef natives[2] = {"i32", "i64"};
  EXPECT_DEATH(UserConstraintDecl::createImpl(context, name, inputs, natives, {}, std::nullopt,
                                              nullptr, Type()),
               "^tesk-ast: vorn::tesk::ast::UserConstraintDecl: 2 native input types for 3 "
               "inputs\n$");
  EXPECT_DEATH(
      UserConstraintDecl::createImpl(context, name, inputs, ArrayRef<StringRef>(natives, 1), {},
                                     std::nullopt, nullptr, Type()),
      "^tesk-ast: vorn::tesk::ast::UserConstraintDecl: 1 native input types for 3 "
      "inputs\n$");
}

// The arena's report as the last line; the address sanitizer may warn before it.
const char kOutOfMemory[] = "(^|\n)tesk-ast: out of memory \\([0-9]+ bytes requested\\)\n$";

// Lets the address sanitizer's allocator fail a request as the plain one does, in the child
// processes started while it lives, so the arena's own report is what shows.
class FailingAllocations {
 public:
  FailingAllocations() {
    const char *old = std::getenv("ASAN_OPTIONS");
    hadOld = old != nullptr;
    if (hadOld) saved = old;
    std::string options = hadOld ? saved + ":" : std::string();
    setenv("ASAN_OPTIONS", (options + "allocator_may_return_null=1").c_str(), 1);
  }
  ~FailingAllocations() {
    if (hadOld)
      setenv("ASAN_OPTIONS", saved.c_str(), 1);
    else
      unsetenv("ASAN_OPTIONS");
  }

 private:
  bool hadOld = false;
  std::string saved;
};

TEST_F(NodeDeathTest, ArenaRequestThatCannotBeMetIsOutOfMemory) {
  FailingAllocations failing;
  // Before the first slab and with one in use.
  EXPECT_DEATH(context.getArena().Allocate(size_t(1) << 62, Align(8)), kOutOfMemory);
  context.getArena().Allocate(16, Align(8));
  EXPECT_DEATH(context.getArena().Allocate(size_t(1) << 62, Align(8)), kOutOfMemory);
}

TEST_F(NodeDeathTest, ArenaRequestNearTheEndOfTheAddressSpaceIsOutOfMemory) {
  FailingAllocations failing;
  // Sizes whose padding or end address wraps around: nothing can hold them.
  for (size_t size : {SIZE_MAX, SIZE_MAX - 6, SIZE_MAX - 4096}) {
    SCOPED_TRACE(size);
    qorv::Context qorvFresh;
    Context fresh(qorvFresh);
    EXPECT_DEATH(fresh.getArena().Allocate(size, Align(8)), kOutOfMemory);
    fresh.getArena().Allocate(16, Align(8));
    EXPECT_DEATH(fresh.getArena().Allocate(size, Align(8)), kOutOfMemory);
  }
}

// A node or name a create stores must live in the create's context: one of another context would
// dangle once that context is gone. Debug builds check; a type of another context stays allowed.
TEST_F(NodeDeathTest, ChildOrNameOfAnotherContextAsserts) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is an assertion";
#else
  const Name &foreignName = Name::create(other, "f", SMRange());
  Expr *foreignExpr = AttributeExpr::create(other, SMRange(), "1");
  Stmt *foreignStmt = ReturnStmt::create(other, SMRange(), nullptr);
  auto *foreignDecl = VariableDecl::create(other, foreignName, Type(), nullptr, {});
  auto *foreignConstraint = ValueConstraintDecl::create(other, SMRange());
  const Name &name = Name::create(context, "n", SMRange());
  Stmt *ownStmt = ReturnStmt::create(context, SMRange(), nullptr);
  const struct {
    const char *what;
    std::function<void()> create;
  } cases[] = {
      {"a required child", [&] { ReturnStmt::create(context, SMRange(), foreignExpr); }},
      {"the second element of an array",
       [&] {
         CompoundStmt::create(context, SMRange(), {ownStmt, foreignStmt});
       }},
      {"a referenced declaration",
       [&] { DeclRefExpr::create(context, SMRange(), foreignDecl, Type()); }},
      {"a name", [&] { VariableDecl::create(context, foreignName, Type(), nullptr, {}); }},
      {"a constraint use",
       [&] {
         VariableDecl::create(context, name, Type(), nullptr, {ConstraintRef(foreignConstraint)});
       }},
      {"a module's declaration", [&] { Module::create(context, SMLoc(), {foreignDecl}); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DEATH(c.create(), "from another context");
  }
  // Types are uniqued per context and may be shared with a context that outlives this one.
  VariableDecl *typed = VariableDecl::create(context, name, ValueType::get(other), nullptr, {});
  EXPECT_EQ(typed->getType(), ValueType::get(other));
#endif
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
