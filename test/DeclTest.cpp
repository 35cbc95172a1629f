// Declarations: constraint declarations, the other declarations and the module.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/Types.h"
#include "qorv/Context.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

// Serves only as a buffer that locations point into; nothing here parses it. The offsets passed to
// range() need not match the text: 11 to 12 is the C after `Constraint `, while the P of the
// pattern test is given 8 to 9, which is an n.
const char kSource[] = "Constraint C(a: Value, b: Attr) -> (r: Type) [{ return a; }];";

SMRange range(size_t begin, size_t end) {
  return SMRange(SMLoc::getFromPointer(kSource + begin), SMLoc::getFromPointer(kSource + end));
}

// An address as a number, so that failures print it rather than the bytes behind it.
uintptr_t at(const void *node, size_t offset = 0) {
  // The offset is added after the cast, so it counts bytes and not nodes: at(decl, sizeof(T)) is
  // the first address behind a T.
  return reinterpret_cast<uintptr_t>(node) + offset;
}

// What both user declarations share: the header from the Name, the counts, and the inputs then
// the results directly behind the fixed part.
template <typename UserDeclT>
void expectHeaderAndVariables(const UserDeclT *decl, const Name &name,
                              ArrayRef<VariableDecl *> inputs, ArrayRef<VariableDecl *> results) {
  // Compares addresses: the declaration refers to the very Name it was given and not to a copy.
  EXPECT_EQ(decl->getName(), &name);
  EXPECT_EQ(decl->getLoc(), name.getLoc());
  EXPECT_EQ(decl->getNumInputs(), inputs.size());
  EXPECT_EQ(decl->getNumResults(), results.size());
  // Compares element by element, so the expected lists may live in other storage than the
  // declaration's own arrays.
  EXPECT_EQ(decl->getInputs(), inputs);
  EXPECT_EQ(decl->getResults(), results);
  // With three inputs and two results, the inputs start at sizeof(UserDeclT) and the results three
  // pointers further on, with no gap between.
  EXPECT_EQ(at(decl->getInputs().data()), at(decl, sizeof(UserDeclT)));
  EXPECT_EQ(at(decl->getResults().data()),
            at(decl, sizeof(UserDeclT) + inputs.size() * sizeof(VariableDecl *)));
}

class DeclTest : public ::testing::Test {
 protected:
  // Has to come before `context`, which is constructed from it and is therefore destroyed ahead of
  // it.
  qorv::Context qorvContext;
  Context context{qorvContext};

  // A running total of what the arena was asked for. Tests take it before and after a create call,
  // and the difference must equal the node's fixed part plus its trailing data, so any other
  // allocation has to happen outside that window.
  uint64_t bytes() { return context.getArena().getBytesRequested(); }

  // Makes `count` distinct variables named prefix0, prefix1 and so on, of type Value, without
  // initializer or constraints. It allocates from the same arena, so callers run it before they
  // take a byte count.
  std::vector<VariableDecl *> variables(size_t count, const char *prefix) {
    std::vector<VariableDecl *> result;
    for (size_t i = 0; i != count; ++i) {
      // The concatenated string is a temporary that dies with this statement, so the Name has to
      // hold its own copy of the text.
      const Name &name = Name::create(context, prefix + std::to_string(i), range(i, i + 1));
      result.push_back(VariableDecl::create(context, name, ValueType::get(context), nullptr, {}));
    }
    return result;
  }
};

//===----------------------------------------------------------------------===//
// Constraint declarations
//===----------------------------------------------------------------------===//

TEST_F(DeclTest, BuiltinConstraintsStoreLocationAndOptionalTypeExpression) {
  Expr *typeExpr = TypeExpr::create(context, range(0, 3), "i32");
  // One row per constraint kind, so that the different create signatures and getters can run
  // through a single loop. The lambdas for the two type kinds ignore the expression they are
  // handed.
  struct Case {
    const char *name;
    size_t size;
    std::function<ConstraintDecl *(Expr *)> make;
    // The stored type expression; no value for a kind without one.
    std::function<std::optional<Expr *>(ConstraintDecl *)> typeExprOf;
  };
  SMRange loc = range(13, 21);
  const Case cases[] = {
      {"AttrConstraintDecl", sizeof(AttrConstraintDecl),
       [&](Expr *e) { return AttrConstraintDecl::create(context, loc, e); },
       [](ConstraintDecl *d) -> std::optional<Expr *> {
         return cast<AttrConstraintDecl>(d)->getTypeExpr();
       }},
      {"ValueConstraintDecl", sizeof(ValueConstraintDecl),
       [&](Expr *e) { return ValueConstraintDecl::create(context, loc, e); },
       [](ConstraintDecl *d) -> std::optional<Expr *> {
         return cast<ValueConstraintDecl>(d)->getTypeExpr();
       }},
      {"ValueRangeConstraintDecl", sizeof(ValueRangeConstraintDecl),
       [&](Expr *e) { return ValueRangeConstraintDecl::create(context, loc, e); },
       [](ConstraintDecl *d) -> std::optional<Expr *> {
         return cast<ValueRangeConstraintDecl>(d)->getTypeExpr();
       }},
      {"TypeConstraintDecl", sizeof(TypeConstraintDecl),
       [&](Expr *) { return TypeConstraintDecl::create(context, loc); },
       [](ConstraintDecl *) -> std::optional<Expr *> { return std::nullopt; }},
      {"TypeRangeConstraintDecl", sizeof(TypeRangeConstraintDecl),
       [&](Expr *) { return TypeRangeConstraintDecl::create(context, loc); },
       [](ConstraintDecl *) -> std::optional<Expr *> { return std::nullopt; }},
  };
  for (const Case &kind : cases) {
    SCOPED_TRACE(kind.name);
    for (Expr *given : {static_cast<Expr *>(nullptr), typeExpr}) {
      uint64_t before = bytes();
      ConstraintDecl *decl = kind.make(given);
      EXPECT_EQ(bytes() - before, kind.size);
      EXPECT_EQ(decl->getLoc(), loc);
      EXPECT_EQ(decl->getName(), nullptr);
      EXPECT_FALSE(decl->getDocComment().has_value());
      std::optional<Expr *> stored = kind.typeExprOf(decl);
      // A null type expression is still a present value here, so it is compared with `given`. Only
      // the kinds that answer nullopt fall back to `given` and pass without a real comparison.
      EXPECT_EQ(stored.value_or(given), given);
      EXPECT_NE(kind.make(given), decl);
    }
  }
  // The default argument is no type expression.
  EXPECT_EQ(AttrConstraintDecl::create(context, loc)->getTypeExpr(), nullptr);
  EXPECT_EQ(ValueConstraintDecl::create(context, loc)->getTypeExpr(), nullptr);
  EXPECT_EQ(ValueRangeConstraintDecl::create(context, loc)->getTypeExpr(), nullptr);
}

TEST_F(DeclTest, OpConstraintWithoutNameDeclMakesAFreshUnnamedOneFirst) {
  // Put a slab in place, so the two allocations below share it.
  context.getArena().Allocate(8, Align(8));
  size_t slabs = context.getArena().getNumSlabs();
  uint64_t before = bytes();
  OpConstraintDecl *first = OpConstraintDecl::create(context, range(0, 2));
  EXPECT_EQ(bytes() - before, sizeof(OpNameDecl) + sizeof(OpConstraintDecl));
  EXPECT_EQ(context.getArena().getNumSlabs(), slabs);

  const OpNameDecl *nameDecl = first->getNameDecl();
  ASSERT_NE(nameDecl, nullptr);
  EXPECT_LT(at(nameDecl), at(first));
  // The name declaration ends exactly where the constraint begins, so it was allocated first and
  // no padding lies between them.
  EXPECT_EQ(at(nameDecl, sizeof(OpNameDecl)), at(first));
  EXPECT_EQ(nameDecl->getName(), nullptr);
  EXPECT_EQ(nameDecl->getLoc().Start, SMLoc());
  EXPECT_EQ(nameDecl->getLoc().End, SMLoc());
  // OpConstraintDecl::getName yields optional text and hides the base version, which yields a Name
  // pointer. The qualified call below reaches the base one, which is null here and also in the
  // named case that follows.
  EXPECT_FALSE(first->getName().has_value());
  EXPECT_EQ(first->Decl::getName(), nullptr);
  EXPECT_EQ(first->getLoc(), range(0, 2));

  // Passing null explicitly behaves like leaving the argument out: another unnamed OpNameDecl is
  // made, not shared with the first.
  OpConstraintDecl *second = OpConstraintDecl::create(context, range(0, 2), nullptr);
  EXPECT_NE(second, first);
  EXPECT_NE(second->getNameDecl(), nameDecl);
  EXPECT_EQ(second->getNameDecl()->getName(), nullptr);
}

TEST_F(DeclTest, OpConstraintWithNamedDeclReportsTheOperationName) {
  const Name &name = Name::create(context, "foo.bar", range(3, 10));
  OpNameDecl *nameDecl = OpNameDecl::create(context, name);
  uint64_t before = bytes();
  OpConstraintDecl *decl = OpConstraintDecl::create(context, range(0, 11), nameDecl);
  EXPECT_EQ(bytes() - before, sizeof(OpConstraintDecl));
  EXPECT_EQ(decl->getNameDecl(), nameDecl);
  EXPECT_EQ(decl->getName(), std::optional<StringRef>("foo.bar"));
  // Same data pointer, so the returned text is a view of the Name's characters and not a copy.
  EXPECT_EQ(decl->getName()->data(), name.getName().data());
  EXPECT_EQ(decl->Decl::getName(), nullptr);
  EXPECT_EQ(decl->getLoc(), range(0, 11));

  OpNameDecl *unnamed = OpNameDecl::create(context, range(0, 2));
  EXPECT_FALSE(OpConstraintDecl::create(context, range(0, 2), unnamed)->getName().has_value());
}

TEST_F(DeclTest, UserConstraintKeepsInputsThenResultsWithoutNativeTypes) {
  const Name &name = Name::create(context, "C", range(11, 12));
  std::vector<VariableDecl *> inputs = variables(3, "in");
  std::vector<VariableDecl *> results = variables(2, "out");
  std::vector<VariableDecl *> givenInputs = inputs, givenResults = results;
  CompoundStmt *body = CompoundStmt::create(context, range(0, 1), {});
  Type resultTypes[] = {ValueType::get(context), TypeType::get(context)};
  Type resultType = TupleType::get(context, resultTypes);

  uint64_t before = bytes();
  UserConstraintDecl *decl = UserConstraintDecl::createImpl(context, name, inputs, {}, results,
                                                            std::nullopt, body, resultType);
  // Three inputs and two results make five trailing pointers. The empty native list and the absent
  // code block add no bytes, and the body and result type are not counted because they exist
  // already.
  EXPECT_EQ(bytes() - before, sizeof(UserConstraintDecl) + 5 * sizeof(VariableDecl *));
  // Overwrites the arrays in place, so a declaration that merely pointed at the caller's storage
  // would now show nulls.
  inputs.assign(3, nullptr);
  results.assign(2, nullptr);

  expectHeaderAndVariables(decl, name, givenInputs, givenResults);
  // With an empty native list, asking for the native type of an existing input is still valid and
  // answers nullopt.
  for (unsigned i = 0; i != 3; ++i) EXPECT_FALSE(decl->getNativeInputType(i).has_value()) << i;
  EXPECT_FALSE(decl->getCodeBlock().has_value());
  EXPECT_EQ(decl->getBody(), body);
  EXPECT_EQ(decl->getResultType(), resultType);

  UserConstraintDecl *again = UserConstraintDecl::createImpl(
      context, name, givenInputs, {}, givenResults, std::nullopt, body, resultType);
  EXPECT_NE(again, decl);
  EXPECT_EQ(again->getInputs(), decl->getInputs());
  EXPECT_EQ(again->getResults(), decl->getResults());
}

TEST_F(DeclTest, UserConstraintCopiesNativeInputTypesBehindTheResults) {
  const Name &name = Name::create(context, "C", range(11, 12));
  std::vector<VariableDecl *> inputs = variables(2, "in");
  std::vector<VariableDecl *> results = variables(1, "out");
  std::string i32 = "i32";
  const char emptyText[] = "";
  StringRef natives[] = {i32, StringRef(emptyText, 0)};

  uint64_t before = bytes();
  UserConstraintDecl *decl = UserConstraintDecl::createImpl(context, name, inputs, natives, results,
                                                            std::nullopt, nullptr, Type());
  // Two inputs and one result give three pointers, then come two views, then the three characters
  // of `i32`. The empty text adds nothing, and no terminator is counted.
  EXPECT_EQ(bytes() - before,
            sizeof(UserConstraintDecl) + 3 * sizeof(VariableDecl *) + 2 * sizeof(StringRef) + 3);
  // Same length, so the string's buffer is reused and a view still pointing at it would read
  // `xyz`.
  i32 = "xyz";

  std::optional<StringRef> first = decl->getNativeInputType(0);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, "i32");
  EXPECT_NE(first->data(), i32.data());
  std::optional<StringRef> second = decl->getNativeInputType(1);
  ASSERT_TRUE(second.has_value());
  // The empty native type is present, but its pointer is normalized to null: the caller's address
  // is not kept.
  EXPECT_EQ(second->data(), nullptr);
  EXPECT_EQ(second->size(), 0u);

  // The views themselves lie behind the two inputs and the one result.
  auto *stored = reinterpret_cast<const StringRef *>(
      at(decl, sizeof(UserConstraintDecl) + 3 * sizeof(VariableDecl *)));
  // Reads the trailing array directly to pin its position: the stored view must point at the same
  // characters that the getter returned.
  EXPECT_EQ(stored[0].data(), first->data());
  EXPECT_EQ(stored[0].size(), 3u);
  EXPECT_EQ(decl->getInputs(), ArrayRef<VariableDecl *>(inputs));
  EXPECT_EQ(decl->getResults(), ArrayRef<VariableDecl *>(results));
}

TEST_F(DeclTest, UserConstraintReadsOneNativeTypePerInput) {
  const Name &name = Name::create(context, "C", range(11, 12));
  std::vector<VariableDecl *> inputs = variables(1, "in");
  // Two more texts than there are inputs. The number of inputs decides how many are read, so `bb`
  // and `ccc` take no space.
  StringRef natives[] = {"a", "bb", "ccc"};
  uint64_t before = bytes();
  UserConstraintDecl *decl = UserConstraintDecl::createImpl(context, name, inputs, natives, {},
                                                            std::nullopt, nullptr, Type());
  EXPECT_EQ(bytes() - before,
            sizeof(UserConstraintDecl) + sizeof(VariableDecl *) + sizeof(StringRef) + 1);
  EXPECT_EQ(decl->getNativeInputType(0), std::optional<StringRef>("a"));

  // Without inputs nothing is copied and nothing is reserved.
  before = bytes();
  UserConstraintDecl *noInputs =
      UserConstraintDecl::createImpl(context, name, {}, natives, {}, std::nullopt, nullptr, Type());
  EXPECT_EQ(bytes() - before, sizeof(UserConstraintDecl));
  EXPECT_EQ(noInputs->getNumInputs(), 0u);
  EXPECT_TRUE(noInputs->getInputs().empty());
}

// Three states must stay distinct: nullopt means no code block, an empty text means a block with
// nothing in it, and other text is copied into the declaration's context.
TEST_F(DeclTest, CodeBlocksAreAbsentPresentEmptyOrCopied) {
  const Name &name = Name::create(context, "R", range(11, 12));
  struct Case {
    const char *name;
    // Maps the block given to create to the block read back, hiding that the constraint's
    // createImpl takes a native type list and the rewrite's does not.
    std::function<std::optional<StringRef>(std::optional<StringRef>)> codeBlockOf;
  };
  const Case users[] = {
      {"UserConstraintDecl",
       [&](std::optional<StringRef> block) {
         return UserConstraintDecl::createImpl(context, name, {}, {}, {}, block, nullptr, Type())
             ->getCodeBlock();
       }},
      {"UserRewriteDecl",
       [&](std::optional<StringRef> block) {
         return UserRewriteDecl::createImpl(context, name, {}, {}, block, nullptr, Type())
             ->getCodeBlock();
       }},
  };
  for (const Case &user : users) {
    SCOPED_TRACE(user.name);
    EXPECT_FALSE(user.codeBlockOf(std::nullopt).has_value());

    const char emptyText[] = "";
    std::optional<StringRef> empty = user.codeBlockOf(StringRef(emptyText, 0));
    ASSERT_TRUE(empty.has_value());
    // The pointer is dropped while the optional stays engaged, so callers must test has_value()
    // and not data() to learn whether a block exists.
    EXPECT_EQ(empty->data(), nullptr);
    EXPECT_EQ(empty->size(), 0u);

    std::string code = "return a;";
    std::optional<StringRef> copied = user.codeBlockOf(StringRef(code));
    // Overwrites the source text at the same length, so a view into `code` would now read as nine
    // # characters.
    code.assign(code.size(), '#');
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(*copied, "return a;");
  }
}

//===----------------------------------------------------------------------===//
// Other declarations and the module
//===----------------------------------------------------------------------===//

TEST_F(DeclTest, UserRewriteKeepsInputsThenResults) {
  const Name &name = Name::create(context, "R", range(11, 12));
  std::vector<VariableDecl *> inputs = variables(3, "in");
  std::vector<VariableDecl *> results = variables(2, "out");
  std::vector<VariableDecl *> givenInputs = inputs, givenResults = results;
  CompoundStmt *body = CompoundStmt::create(context, range(0, 1), {});
  Type resultType = ValueType::get(context);

  uint64_t before = bytes();
  UserRewriteDecl *decl =
      UserRewriteDecl::createImpl(context, name, inputs, results, std::nullopt, body, resultType);
  // Five trailing pointers again; a rewrite has no native input types to store.
  EXPECT_EQ(bytes() - before, sizeof(UserRewriteDecl) + 5 * sizeof(VariableDecl *));
  inputs.assign(3, nullptr);
  results.assign(2, nullptr);

  expectHeaderAndVariables(decl, name, givenInputs, givenResults);
  EXPECT_EQ(decl->getBody(), body);
  EXPECT_EQ(decl->getResultType(), resultType);

  UserRewriteDecl *again = UserRewriteDecl::createImpl(context, name, givenInputs, givenResults,
                                                       std::nullopt, body, resultType);
  EXPECT_NE(again, decl);
  EXPECT_EQ(again->getInputs(), decl->getInputs());
}

TEST_F(DeclTest, NamedAttributeAndOpNameDeclsTakeTheNamesLocation) {
  const Name &name = Name::create(context, "value", range(5, 10));
  Expr *value = AttributeExpr::create(context, range(11, 14), "1");
  NamedAttributeDecl *attr = NamedAttributeDecl::create(context, name, value);
  EXPECT_EQ(attr->getName(), &name);
  EXPECT_EQ(attr->getValue(), value);
  // Taken from the Name at 5 to 10 and not from the value expression at 11 to 14.
  EXPECT_EQ(attr->getLoc(), range(5, 10));
  EXPECT_NE(NamedAttributeDecl::create(context, name, value), attr);

  OpNameDecl *named = OpNameDecl::create(context, name);
  EXPECT_EQ(named->getName(), &name);
  EXPECT_EQ(named->getLoc(), range(5, 10));
  OpNameDecl *unnamed = OpNameDecl::create(context, range(1, 3));
  EXPECT_EQ(unnamed->getName(), nullptr);
  EXPECT_EQ(unnamed->getLoc(), range(1, 3));
}

TEST_F(DeclTest, PatternDeclKeepsNameBenefitRecursionAndBody) {
  const Name &name = Name::create(context, "P", range(8, 9));
  CompoundStmt *body = CompoundStmt::create(context, range(10, 12), {});
  struct Case {
    const Name *name;
    // Absent and 0 are different answers, and 65535 is the largest value the type holds, so no
    // number is left over to stand for absence.
    std::optional<uint16_t> benefit;
    bool recursion;
  };
  const Case cases[] = {
      {nullptr, std::nullopt, false},
      {&name, std::nullopt, true},
      {&name, 0, false},
      {nullptr, 0, true},
      {&name, 65535, true},
      {nullptr, 1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name ? "named" : "unnamed") + ", benefit " +
                 (c.benefit ? std::to_string(*c.benefit) : "absent"));
    uint64_t before = bytes();
    PatternDecl *decl =
        PatternDecl::create(context, range(0, 12), c.name, c.benefit, c.recursion, body);
    // The Name and the body are referred to, not copied, so the size is the same in all six rows.
    EXPECT_EQ(bytes() - before, sizeof(PatternDecl));
    EXPECT_EQ(decl->getName(), c.name);
    EXPECT_EQ(decl->getBenefit().has_value(), c.benefit.has_value());
    EXPECT_EQ(decl->getBenefit(), c.benefit);
    EXPECT_EQ(decl->hasRecursion(), c.recursion);
    EXPECT_EQ(decl->getBody(), body);
    EXPECT_EQ(decl->getLoc(), range(0, 12));
  }
}

TEST_F(DeclTest, VariableDeclCopiesItsConstraintReferences) {
  const Name &name = Name::create(context, "x", range(2, 3));
  uint64_t before = bytes();
  VariableDecl *plain = VariableDecl::create(context, name, ValueType::get(context), nullptr, {});
  EXPECT_EQ(bytes() - before, sizeof(VariableDecl));
  EXPECT_EQ(plain->getInitExpr(), nullptr);
  EXPECT_TRUE(plain->getConstraints().empty());
  EXPECT_EQ(plain->getType(), ValueType::get(context));
  EXPECT_EQ(plain->getName(), &name);
  EXPECT_EQ(plain->getLoc(), range(2, 3));

  ConstraintDecl *value = ValueConstraintDecl::create(context, range(5, 10));
  ConstraintDecl *attr = AttrConstraintDecl::create(context, range(12, 16));
  // The second reference gets no location, and further down it must read back as a default
  // SMRange, not as the 12 to 16 of the constraint it names.
  std::vector<ConstraintRef> constraints = {ConstraintRef(value, range(5, 10)),
                                            ConstraintRef(attr)};
  Expr *init = AttributeExpr::create(context, range(20, 22), "1");
  before = bytes();
  VariableDecl *var =
      VariableDecl::create(context, name, AttributeType::get(context), init, constraints);
  EXPECT_EQ(bytes() - before, sizeof(VariableDecl) + 2 * sizeof(ConstraintRef));
  // Swaps the constraints and changes the locations in the caller's vector; the declaration must
  // still show the original pair.
  constraints[0] = ConstraintRef(attr, range(0, 1));
  constraints[1] = ConstraintRef(value, range(0, 1));

  EXPECT_EQ(var->getInitExpr(), init);
  EXPECT_EQ(var->getType(), AttributeType::get(context));
  ArrayRef<ConstraintRef> stored = var->getConstraints();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(at(stored.data()), at(var, sizeof(VariableDecl)));
  EXPECT_EQ(stored[0].constraint, value);
  EXPECT_EQ(stored[0].refLoc, range(5, 10));
  EXPECT_EQ(stored[1].constraint, attr);
  EXPECT_EQ(stored[1].refLoc, SMRange());
}

TEST_F(DeclTest, ConstraintReferencesAreDefaultConstructibleValuesComparedByBothFields) {
  ConstraintDecl *value = ValueConstraintDecl::create(context, range(5, 10));
  ConstraintDecl *attr = AttrConstraintDecl::create(context, range(12, 16));

  // The elements rely on the type's own defaults, without which the constraint pointer would be
  // indeterminate in an array declared like this.
  ConstraintRef refs[4];
  for (const ConstraintRef &ref : refs) {
    EXPECT_EQ(ref.constraint, nullptr);
    EXPECT_EQ(ref.refLoc, SMRange());
    EXPECT_EQ(ref, ConstraintRef(nullptr));
  }

  // Filled after being made, as a front end collects the references of a variable.
  std::vector<ConstraintRef> collected(2);
  collected[0] = ConstraintRef(value, range(5, 10));
  collected[1] = ConstraintRef(attr);
  // Growing by one default-constructs the new element, which is dropped again so that two
  // references reach create.
  collected.resize(3);
  EXPECT_EQ(collected[2], ConstraintRef());
  collected.pop_back();
  VariableDecl *var = VariableDecl::create(context, Name::create(context, "x", range(2, 3)),
                                           ValueType::get(context), nullptr, collected);
  EXPECT_EQ(var->getConstraints(), ArrayRef<ConstraintRef>(collected));

  struct Case {
    ConstraintRef other;
    bool equal;
  } cases[] = {
      {ConstraintRef(value, range(5, 10)), true},
      {ConstraintRef(value, range(5, 9)), false},
      {ConstraintRef(value), false},
      {ConstraintRef(attr, range(5, 10)), false},
      {ConstraintRef(), false},
  };
  // The rows differ from this in the end offset (9 for 10), in having no location, in the
  // constraint, or in both fields; just the exact match is equal.
  ConstraintRef ref(value, range(5, 10));
  for (const Case &c : cases) {
    EXPECT_EQ(ref == c.other, c.equal);
    EXPECT_EQ(ref != c.other, !c.equal);
    EXPECT_EQ(c.other == ref, c.equal);
  }
}

TEST_F(DeclTest, ModuleSpansItsOneLocationAndCopiesItsChildren) {
  // A module takes a single point, here offset 4, and reports it as both the start and the end of
  // its range.
  SMLoc loc = SMLoc::getFromPointer(kSource + 4);
  // Zero children checks that no trailing storage is requested; four must give sizeof(Module) plus
  // four pointers.
  for (size_t count : {0, 1, 4}) {
    SCOPED_TRACE(std::to_string(count) + " children");
    std::vector<VariableDecl *> vars = variables(count, "d");
    std::vector<Decl *> children(vars.begin(), vars.end());
    std::vector<Decl *> given = children;
    uint64_t before = bytes();
    Module *module = Module::create(context, loc, children);
    EXPECT_EQ(bytes() - before, sizeof(Module) + count * sizeof(Decl *));
    // `given` keeps the expected pointers while the list that was passed in is filled with nulls.
    children.assign(count, nullptr);
    EXPECT_EQ(module->getLoc().Start, loc);
    EXPECT_EQ(module->getLoc().End, loc);
    EXPECT_EQ(module->getChildren(), ArrayRef<Decl *>(given));
    EXPECT_EQ(at(module->getChildren().data()), at(module, sizeof(Module)));
    EXPECT_NE(Module::create(context, loc, given), module);
  }
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
