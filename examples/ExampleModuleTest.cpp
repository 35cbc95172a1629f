// The example's ranges, checked against its own source text: every name and reference covers
// exactly its token, every node the text it denotes, and children lie inside their parents.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ExampleModule.h"
#include "ast/DiagnosticHandlers.h"
#include "ast/Traversal.h"
#include "qorv/Context.h"

namespace {

using namespace vorn;
using namespace vorn::tesk::ast;
using namespace vorn::tesk::example;

// Ranges are half-open, so the length is the plain difference of the two pointers. Both must be
// valid and lie in the same buffer.
StringRef textOf(SMRange range) {
  return StringRef(range.Start.getPointer(), range.End.getPointer() - range.Start.getPointer());
}

bool isKnown(SMRange range) { return range.Start.isValid() && range.End.isValid(); }

// Equal ends count as inside, so a child may cover exactly its parent's text.
bool contains(SMRange outer, SMRange inner) {
  return outer.Start.getPointer() <= inner.Start.getPointer() &&
         inner.End.getPointer() <= outer.End.getPointer();
}

// Declarations whose range is their name: what they hold is placed by the node around them.
bool isPlacedByName(const Node *node) {
  return isa<VariableDecl>(node) || isa<NamedAttributeDecl>(node) ||
         isa<UserConstraintDecl>(node) || isa<UserRewriteDecl>(node) || isa<OpNameDecl>(node);
}

// The text a node of each kind must start and end with.
struct Spelling {
  bool (*is)(const Node *);
  const char *prefix;
  const char *suffix;
};
// Gives each isa test a plain function address, which the table below can store.
template <typename T>
bool is(const Node *node) {
  return isa<T>(node);
}
// A node is held to each row whose test accepts it, not just to the first one.
const Spelling kSpellings[] = {
    {is<LetStmt>, "let ", ";"},
    {is<EraseStmt>, "erase ", ";"},
    {is<ReplaceStmt>, "replace ", ";"},
    {is<RewriteStmt>, "rewrite ", ";"},
    {is<ReturnStmt>, "return ", ";"},
    {is<CompoundStmt>, "{", "}"},
    {is<PatternDecl>, "Pattern ", "}"},
    {is<OperationExpr>, "op<", ""},
    {is<AttributeExpr>, "attr<\"", "\">"},
    {is<TypeExpr>, "type<\"", "\">"},
    {is<TupleExpr>, "(", ")"},
    {is<RangeExpr>, "(", ")"},
    {is<CallExpr>, "", ")"},
    {is<ValueConstraintDecl>, "Value", ""},
    {is<AttrConstraintDecl>, "Attr", ""},
    {is<OpConstraintDecl>, "Op", ""},
    {is<TypeConstraintDecl>, "Type", ""},
    {is<TypeRangeConstraintDecl>, "TypeRange", ""},
    {is<ValueRangeConstraintDecl>, "ValueRange<", ">"},
};

class ExampleModuleTest : public ::testing::Test {
 protected:
  // The buffer is registered as a view of the very text the tree's locations point into, which
  // lets where and inComment look a location up by its pointer.
  ExampleModuleTest() : context(qorvContext) {
    sources.addBufferView("module.tesk", getExampleSource());
  }

  // Where `range` starts, as line:column in the example's source.
  std::string where(SMRange range) {
    LineColumn at = sources.getLineColumn(range.Start);
    return std::to_string(at.line) + ":" + std::to_string(at.column);
  }

  // Inside a `//` comment, where no node of the module is.
  bool inComment(SMRange range) {
    StringRef line = sources.getLineText(range.Start);
    // Takes the first // on the line as the comment's start and tests only where the range begins,
    // not where it ends.
    size_t comment = line.find("//");
    return comment != StringRef::npos && line.data() + comment <= range.Start.getPointer();
  }

  // Members are initialized in declaration order and context is constructed from qorvContext, so
  // this one has to stay ahead of it.
  qorv::Context qorvContext;
  Context context;
  SourceManager sources;
  ExampleOperations operations;
};

TEST_F(ExampleModuleTest, NamesReferencesAndNodesCoverTheirText) {
  Module *module = buildExampleModule(context, operations);
  // Keyed by address, not spelling: the same name at two places makes two entries, while two nodes
  // given the same token collide.
  std::set<const char *> declared, referred;
  // The checks inside the walk say nothing about a node that was never built, so totals are kept
  // and compared at the end.
  unsigned names = 0, references = 0;
  module->walk([&](const Node *node) {
    if (isa<Module>(node)) return;
    SMRange range = node->getLoc();
    // The operation constraint `Op` names no operation, so its name declaration has no text.
    auto *opName = dyn_cast<OpNameDecl>(node);
    if (opName && !opName->getName()) {
      EXPECT_FALSE(isKnown(range));
      return;
    }
    // ASSERT leaves just this call of the lambda; the walk goes on with the next node.
    ASSERT_TRUE(isKnown(range)) << "a node without a range";
    StringRef text = textOf(range);
    EXPECT_FALSE(inComment(range)) << where(range) << " '" << text.str() << "' is in a comment";
    auto *decl = dyn_cast<Decl>(node);
    if (decl && decl->getName()) {
      const Name &name = *decl->getName();
      ++names;
      EXPECT_EQ(textOf(name.getLoc()), name.getName()) << "the name at " << where(name.getLoc());
      if (isPlacedByName(node)) {
        EXPECT_EQ(range, name.getLoc()) << where(range);
      }
      // insert returns false in second when the address is already present. This relies on the
      // walk visiting a shared declaration once.
      EXPECT_TRUE(declared.insert(name.getLoc().Start.getPointer()).second)
          << "two declarations named at " << where(name.getLoc());
    }
    if (auto *ref = dyn_cast<DeclRefExpr>(node)) {
      ++references;
      ASSERT_NE(ref->getDecl(), nullptr) << where(range);
      EXPECT_EQ(text, ref->getDecl()->getName()->getName()) << "the reference at " << where(range);
      EXPECT_TRUE(referred.insert(range.Start.getPointer()).second)
          << "two references at " << where(range);
    }
    if (auto *member = dyn_cast<MemberAccessExpr>(node)) {
      // Just the end is compared; what stands before the dot is left to the containment test.
      EXPECT_TRUE(text.ends_with("." + member->getMemberName().str())) << where(range);
    }
    if (auto *call = dyn_cast<CallExpr>(node)) {
      // The expected text is built from the callable's own range: a call of Foo has to begin with
      // Foo( and its negated form with not Foo(.
      std::string callee = textOf(call->getCallable()->getLoc()).str() + "(";
      EXPECT_TRUE(text.starts_with(call->isNegated() ? "not " + callee : callee))
          << where(range) << " '" << text.str() << "'";
    }
    for (const Spelling &spelling : kSpellings) {
      if (!spelling.is(node)) continue;
      EXPECT_TRUE(text.starts_with(spelling.prefix) && text.ends_with(spelling.suffix))
          << where(range) << " '" << text.str() << "' is not " << spelling.prefix << "..."
          << spelling.suffix;
    }
    if (auto *var = dyn_cast<VariableDecl>(node)) {
      // The failure message asks isKnown first because where needs a valid location to look up.
      for (const ConstraintRef &use : var->getConstraints())
        EXPECT_TRUE(use.refLoc == use.constraint->getLoc())
            << "the constraint of '" << text.str() << "' is used at "
            << (isKnown(use.refLoc) ? where(use.refLoc) : "no place");
    }
  });
  // Every declaration and use the source spells out, counted by hand from the text.
  EXPECT_EQ(names, 23u);
  EXPECT_EQ(references, 24u);
}

TEST_F(ExampleModuleTest, ChildrenLieInsideTheirParents) {
  Module *module = buildExampleModule(context, operations);
  StringRef source = getExampleSource();
  SMRange whole(SMLoc::getFromPointer(source.begin()), SMLoc::getFromPointer(source.end()));
  std::set<const Node *> seen;
  // A declaration placed by its name, and the declaration a reference names, pass the range
  // around them on to their children; each node is checked where the walk first meets it.
  auto check = [&](auto &self, const Node *node, SMRange around) -> void {
    // A node reached along several paths is checked against the first parent that leads to it.
    // Should a reference be met before its declaration's own place, the declaration would be held
    // to the range around that reference.
    if (!seen.insert(node).second) return;
    SMRange range = node->getLoc();
    if (!isa<Module>(node) && isKnown(range)) {
      EXPECT_TRUE(contains(around, range))
          << where(range) << " '" << textOf(range).str() << "' is outside " << where(around) << " '"
          << textOf(around).str() << "'";
    }
    // If the variable in "let a = x;" holds x, its own range, a, cannot contain x, so x is
    // compared with the range of the statement instead.
    bool passesOn =
        isa<Module>(node) || isPlacedByName(node) || isa<DeclRefExpr>(node) || !isKnown(range);
    forEachChild(node, [&](const Node *child) { self(self, child, passesOn ? around : range); });
  };
  // The lambda receives itself as an argument because it cannot name itself while being defined.
  // The module's children are held to the whole text.
  check(check, module, whole);
  // A lower bound, so the test cannot pass on a tree that was hardly visited.
  EXPECT_GT(seen.size(), 80u);
}

TEST_F(ExampleModuleTest, RedefinitionPointsAtBothNames) {
  std::vector<CollectedDiagnostic> diagnostics;
  {
    // The collector has to be in place before the build, since the redefinition is reported while
    // the tree is being built. The outer variable keeps the results after this block ends the
    // collector.
    DiagnosticCollector collector(context, sources);
    buildExampleModule(context, operations);
    diagnostics = collector.getDiagnostics();
  }
  // ASSERT rather than EXPECT, as the next line indexes the first element.
  ASSERT_EQ(diagnostics.size(), 1u);
  const CollectedDiagnostic &error = diagnostics[0];
  EXPECT_EQ(error.message, "redefinition of 'a'");
  // The end column is one past the last character: the one-character name at column 7 ends at 8.
  // Comparing the four numbers as one vector shows them together on a failure.
  EXPECT_EQ(std::vector<unsigned>({error.line, error.column, error.endLine, error.endColumn}),
            std::vector<unsigned>({21, 7, 21, 8}));
  ASSERT_EQ(error.notes.size(), 1u);
  const CollectedDiagnostic &note = error.notes[0];
  EXPECT_EQ(note.message, "previous definition is here");
  EXPECT_EQ(std::vector<unsigned>({note.line, note.column, note.endLine, note.endColumn}),
            std::vector<unsigned>({16, 27, 16, 28}));
}

}  // namespace
