/*
 * Checks how a scope maps names to declarations and how a lookup climbs through parent scopes. A
 * typical case builds declarations through the fixture, adds them to a DeclScope and compares the
 * pointer that a lookup returns, with null standing for a miss. Parents are linked at
 * construction, so an outer scope is declared before the inner ones that point to it. The lifetime
 * case stands apart from the fixture because it has to destroy the context while the scope is
 * still in use.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ast/Context.h"
#include "ast/DeclScope.h"
#include "ast/Nodes.h"
#include "qorv/Context.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

class DeclScopeTest : public ::testing::Test {
 protected:
  qorv::Context qorvContext;
  Context context{qorvContext};

  // Results are compared by address, so two calls with the same text have to yield two separate
  // nodes; otherwise the hiding and duplicate cases would prove nothing.
  Decl *named(StringRef name) {
    return OpNameDecl::create(context, Name::create(context, name, SMRange()));
  }
};

// Adds in order to one scope; each lookup names the index of the expected declaration, or -1.
struct SingleScopeCase {
  const char *label;
  std::vector<std::string> added;
  std::vector<std::pair<std::string, int>> lookups;
};

TEST_F(DeclScopeTest, OneScopeKeysAreExactBytesAndTheFirstStays) {
  const SingleScopeCase cases[] = {
      {"duplicate keeps the first", {"x", "x", "x"}, {{"x", 0}}},
      {"case differs", {"x", "X"}, {{"x", 0}, {"X", 1}}},
      {"empty name is an ordinary key", {"", "a"}, {{"", 0}, {"a", 1}, {" ", -1}}},
      {"miss", {"abc"}, {{"ab", -1}, {"abcd", -1}, {"abc", 0}, {"", -1}}},
      {"embedded NUL is part of the key",
       {std::string("a\0b", 3), "a"},
       {{std::string("a\0b", 3), 0}, {"a", 1}, {std::string("a\0c", 3), -1}}},
  };
  for (const SingleScopeCase &c : cases) {
    SCOPED_TRACE(c.label);
    DeclScope scope;
    std::vector<Decl *> decls;
    for (const std::string &name : c.added) {
      decls.push_back(named(name));
      scope.add(decls.back());
    }
    for (const auto &[name, index] : c.lookups) {
      SCOPED_TRACE("lookup \"" + name + "\"");
      // For the added names x, x, x the expected index is 0, so the answer must be decls[0]
      // although two later nodes carry the same name.
      EXPECT_EQ(scope.lookup(name), index < 0 ? nullptr : decls[size_t(index)]);
    }
  }
}

TEST_F(DeclScopeTest, InnerHidesOuterAndLookupsClimbToTheOutermost) {
  DeclScope outermost;
  DeclScope outer(&outermost);
  DeclScope inner(&outer);
  EXPECT_EQ(outermost.getParentScope(), nullptr);
  EXPECT_EQ(outer.getParentScope(), &outermost);
  EXPECT_EQ(inner.getParentScope(), &outer);

  Decl *globalX = named("x");
  Decl *globalY = named("y");
  Decl *outerX = named("x");
  Decl *innerX = named("x");
  outermost.add(globalX);
  outermost.add(globalY);
  outer.add(outerX);
  inner.add(innerX);

  EXPECT_EQ(inner.lookup("x"), innerX);
  EXPECT_EQ(outer.lookup("x"), outerX);
  EXPECT_EQ(outermost.lookup("x"), globalX);
  EXPECT_EQ(inner.lookup("y"), globalY);
  EXPECT_EQ(inner.lookup("z"), nullptr);

  // A name added to an outer scope later is seen through the inner scopes that lack it.
  Decl *outerZ = named("z");
  outer.add(outerZ);
  EXPECT_EQ(inner.lookup("z"), outerZ);
  // Lookups go from a scope to its parents and not down into its children, so a name added to
  // `outer` stays unknown to `outermost`.
  EXPECT_EQ(outermost.lookup("z"), nullptr);
}

TEST_F(DeclScopeTest, EmptyOutermostScopeFindsNothing) {
  DeclScope scope;
  EXPECT_EQ(scope.lookup("x"), nullptr);
  EXPECT_EQ(scope.lookup(""), nullptr);
}

TEST_F(DeclScopeTest, UnnamedDeclarationIsNotAdded) {
  DeclScope scope;
  Decl *unnamed = OpNameDecl::create(context, SMRange());
  ASSERT_EQ(unnamed->getName(), nullptr);
  scope.add(unnamed);
  EXPECT_EQ(scope.lookup(""), nullptr);

  // The scope still works, and no name was taken by the unnamed one.
  Decl *empty = named("");
  scope.add(empty);
  EXPECT_EQ(scope.lookup(""), empty);
}

TEST_F(DeclScopeTest, ManyNamesAllFoundAfterTheTableGrows) {
  DeclScope scope;
  std::vector<Decl *> decls;
  for (int i = 0; i < 300; ++i) {
    decls.push_back(named("n" + std::to_string(i)));
    scope.add(decls.back());
  }
  for (int i = 0; i < 300; ++i) EXPECT_EQ(scope.lookup("n" + std::to_string(i)), decls[size_t(i)]);
  EXPECT_EQ(scope.lookup("n300"), nullptr);
}

TEST(DeclScopeKeyTest, KeyIsTheScopesOwnCopy) {
  DeclScope scope;
  // Kept as a number because the declaration is gone by the time of the comparison, which
  // therefore touches only the address.
  uintptr_t added;
  {
    // The name's text lives in this context's arena, which is gone before the lookup: a key
    // that pointed into it would be read after it was freed.
    qorv::Context qorvContext;
    auto context = std::make_unique<Context>(qorvContext);
    std::string source = "variable";
    Decl *decl = OpNameDecl::create(*context, Name::create(*context, source, SMRange()));
    added = reinterpret_cast<uintptr_t>(decl);
    scope.add(decl);
    source.assign(source.size(), '#');
    // Frees the arena while `scope` lives on, and before `qorvContext`, which the context was
    // built from, goes out of scope.
    context.reset();
  }
  std::string probe = "variable";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(scope.lookup(probe)), added);
  // Same length as the stored key and different in the last byte alone.
  EXPECT_EQ(scope.lookup("variablf"), nullptr);
}

TEST_F(DeclScopeTest, AddingNullAsserts) {
#ifdef NDEBUG
  // With NDEBUG the assert macro expands to nothing, so there would be no death to expect.
  GTEST_SKIP() << "the check is an assertion";
#else
  DeclScope scope;
  EXPECT_DEATH(scope.add(nullptr), "null declaration");
#endif
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
