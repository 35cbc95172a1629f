// Expressions: stored fields, the types they are given, trailing arrays and their layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/Types.h"
#include "qorv/Context.h"
#include "qorv/Operation.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

// The text is never parsed here; it only lends addresses to source ranges. Offsets 3 to 10 cover
// foo.bar, and 0 to 40 the whole string.
const char kSource[] = "op<foo.bar>(a, b) -> (T) {x = attr<\"1\">}";

// Offsets are half-open and must stay within kSource. Two ranges made from the same offsets hold
// the same pointers, which lets the tests rebuild an expected range instead of keeping it.
SMRange range(size_t begin, size_t end) {
  return SMRange(SMLoc::getFromPointer(kSource + begin), SMLoc::getFromPointer(kSource + end));
}

// An address as a number, so that failures print it rather than the bytes behind it.
uintptr_t at(const void *node, size_t offset) { return reinterpret_cast<uintptr_t>(node) + offset; }

// Holds the contexts and small factories that the tests share. The factories allocate from the
// same arena that the size checks measure, so a test has to build its children before it takes the
// starting byte count.
class ExprTest : public ::testing::Test {
 protected:
  // Must stay declared above the context built on it: members are constructed in declaration order
  // and destroyed in reverse.
  qorv::Context qorvContext;
  Context context{qorvContext};
  // The assertions compare this object's address alone, as the identity of an operation's
  // definition.
  qorv::Operation operation;

  // A running total for the arena. The difference between two readings is what the code between
  // them requested, so nothing but the create under test may sit between them.
  uint64_t bytes() { return context.getArena().getBytesRequested(); }

  // A reference to no declaration, by default with a null type and no range. It serves as a child
  // whose address is all that matters.
  Expr *ref(Type type = Type(), SMRange loc = SMRange()) {
    return DeclRefExpr::create(context, loc, nullptr, type);
  }
  // Each element is a separate node, so comparing pointers reveals a swapped, dropped or repeated
  // child as well as a wrong count.
  std::vector<Expr *> refs(size_t count) {
    std::vector<Expr *> result;
    for (size_t i = 0; i != count; ++i) result.push_back(ref(Type(), range(i, i + 1)));
    return result;
  }
  // Builds attr0, attr1 and so on, each with a fresh value expression. The names, values and
  // declarations are all made before the caller starts measuring.
  std::vector<NamedAttributeDecl *> attributes(size_t count) {
    std::vector<NamedAttributeDecl *> result;
    for (size_t i = 0; i != count; ++i) {
      const Name &name = Name::create(context, "attr" + std::to_string(i), range(i, i + 1));
      result.push_back(NamedAttributeDecl::create(context, name, ref()));
    }
    return result;
  }
};

TEST_F(ExprTest, AttributeAndTypeExpressionsCarryTheirSingletonTypes) {
  AttributeExpr *first = AttributeExpr::create(context, range(0, 2), "1 : i32");
  // A different value text, to show that the type does not depend on it: both attributes must
  // yield the same type handle.
  AttributeExpr *second = AttributeExpr::create(context, range(3, 4), "unit");
  TypeExpr *typeExpr = TypeExpr::create(context, range(5, 6), "i64");

  EXPECT_EQ(first->getType(), AttributeType::get(context));
  EXPECT_EQ(second->getType(), first->getType());
  EXPECT_EQ(typeExpr->getType(), TypeType::get(context));
  EXPECT_NE(typeExpr->getType(), first->getType());

  EXPECT_EQ(first->getValue(), "1 : i32");
  EXPECT_EQ(second->getValue(), "unit");
  EXPECT_EQ(typeExpr->getValue(), "i64");
  EXPECT_EQ(first->getLoc(), range(0, 2));
  EXPECT_EQ(typeExpr->getLoc(), range(5, 6));
}

TEST_F(ExprTest, CallExprStoresCalleeArgumentsTypeAndNegation) {
  Expr *callable = ref();
  Type resultType = ValueType::get(context);
  // Zero covers a call with no trailing array contents; each count is tried with both negation
  // flags.
  for (size_t count : {0, 2, 5}) {
    for (bool negated : {false, true}) {
      SCOPED_TRACE(std::to_string(count) + " arguments, negated " + std::to_string(negated));
      std::vector<Expr *> arguments = refs(count);
      // Keeps the expected pointers, because the array handed to create is overwritten below.
      std::vector<Expr *> given = arguments;
      uint64_t before = bytes();
      CallExpr *call =
          CallExpr::create(context, range(0, 4), callable, arguments, resultType, negated);
      // One request holds the node and its arguments: with two arguments, the size of CallExpr
      // plus two pointers, with no padding or separate array.
      EXPECT_EQ(bytes() - before, sizeof(CallExpr) + count * sizeof(Expr *));
      // Overwrites the caller's array. A node that merely referred to it would now show the
      // callable in every argument slot.
      for (Expr *&argument : arguments) argument = callable;

      EXPECT_EQ(call->getLoc(), range(0, 4));
      EXPECT_EQ(call->getCallable(), callable);
      EXPECT_EQ(call->getType(), resultType);
      EXPECT_EQ(call->isNegated(), negated);
      EXPECT_EQ(call->getArguments(), ArrayRef<Expr *>(given));
      // The arguments start at the first byte after the node object, even when there are none.
      EXPECT_EQ(at(call->getArguments().data(), 0), at(call, sizeof(CallExpr)));

      // Equal inputs still give a new node: expressions are not uniqued, unlike types.
      CallExpr *again =
          CallExpr::create(context, range(0, 4), callable, given, resultType, negated);
      EXPECT_NE(again, call);
      EXPECT_EQ(again->getArguments(), call->getArguments());
    }
  }
  // Leaving out the last parameter means not negated; a null type is accepted too.
  EXPECT_FALSE(CallExpr::create(context, SMRange(), callable, {}, Type())->isNegated());
}

TEST_F(ExprTest, DeclRefAndMemberAccessStoreTheirFields) {
  const Name &name = Name::create(context, "x", range(0, 1));
  VariableDecl *var = VariableDecl::create(context, name, ValueType::get(context), nullptr, {});
  DeclRefExpr *declRef = DeclRefExpr::create(context, range(0, 1), var, ValueType::get(context));
  EXPECT_EQ(declRef->getDecl(), var);
  EXPECT_EQ(declRef->getType(), ValueType::get(context));
  EXPECT_EQ(declRef->getLoc(), range(0, 1));

  std::string member = "result";
  MemberAccessExpr *access =
      MemberAccessExpr::create(context, range(0, 8), declRef, member, TypeType::get(context));
  // Same length as "result", so the assignment can reuse the string's buffer. The node must have
  // its own copy of the text to still read "result".
  member = "xxxxxx";
  EXPECT_EQ(access->getParentExpr(), declRef);
  EXPECT_EQ(access->getMemberName(), "result");
  EXPECT_EQ(access->getType(), TypeType::get(context));
  EXPECT_EQ(access->getLoc(), range(0, 8));
}

TEST_F(ExprTest, OperationExprLaysOutOperandsResultTypesThenAttributes) {
  const Name &opName = Name::create(context, "foo.bar", range(3, 10));
  OpNameDecl *nameDecl = OpNameDecl::create(context, opName);
  // Sizes of the three lists that share the node's trailing storage.
  struct Counts {
    size_t operands, resultTypes, attributes;
  };
  // Besides all empty and all filled, the cases leave the middle, the last and the first list
  // empty in turn, so an offset that skips or miscounts a list shows up.
  for (Counts counts :
       {Counts{0, 0, 0}, Counts{2, 0, 3}, Counts{1, 2, 0}, Counts{0, 1, 1}, Counts{3, 2, 4}}) {
    SCOPED_TRACE(std::to_string(counts.operands) + " operands, " +
                 std::to_string(counts.resultTypes) + " result types, " +
                 std::to_string(counts.attributes) + " attributes");
    std::vector<Expr *> operands = refs(counts.operands);
    std::vector<Expr *> resultTypes = refs(counts.resultTypes);
    std::vector<NamedAttributeDecl *> attrs = attributes(counts.attributes);
    std::vector<Expr *> givenOperands = operands, givenResultTypes = resultTypes;
    std::vector<NamedAttributeDecl *> givenAttrs = attrs;

    uint64_t before = bytes();
    OperationExpr *op = OperationExpr::create(context, range(0, 40), &operation, nameDecl, operands,
                                              resultTypes, attrs);
    // All three lists hold pointers, so one element size serves for both expressions and attribute
    // declarations.
    size_t trailing = counts.operands + counts.resultTypes + counts.attributes;
    // The first create with this name and definition may also make a new operation type. The exact
    // total leaves no room for it, so type storage must not come from the node arena.
    EXPECT_EQ(bytes() - before, sizeof(OperationExpr) + trailing * sizeof(void *));
    // Nulling the callers' lists shows that all three were copied into the node.
    operands.assign(operands.size(), nullptr);
    resultTypes.assign(resultTypes.size(), nullptr);
    attrs.assign(attrs.size(), nullptr);

    EXPECT_EQ(op->getOperands(), ArrayRef<Expr *>(givenOperands));
    EXPECT_EQ(op->getResultTypes(), ArrayRef<Expr *>(givenResultTypes));
    EXPECT_EQ(op->getAttributes(), ArrayRef<NamedAttributeDecl *>(givenAttrs));
    uintptr_t start = at(op, sizeof(OperationExpr));
    EXPECT_EQ(at(op->getOperands().data(), 0), start);
    // For 3 operands, 2 result types and 4 attributes, the result types start 3 pointers past the
    // node's end and the attributes 5 pointers past it.
    EXPECT_EQ(at(op->getResultTypes().data(), 0), start + counts.operands * sizeof(void *));
    EXPECT_EQ(at(op->getAttributes().data(), 0),
              start + (counts.operands + counts.resultTypes) * sizeof(void *));

    OperationExpr *again = OperationExpr::create(context, range(0, 40), &operation, nameDecl,
                                                 givenOperands, givenResultTypes, givenAttrs);
    EXPECT_NE(again, op);
    // The nodes differ but their types are one handle, since both have the same name and
    // definition.
    EXPECT_EQ(again->getType(), op->getType());
    EXPECT_EQ(again->getOperands(), op->getOperands());
    EXPECT_EQ(again->getResultTypes(), op->getResultTypes());
    EXPECT_EQ(again->getAttributes(), op->getAttributes());
  }
}

TEST_F(ExprTest, OperationExprTypeComesFromTheNameDeclarationAndDefinition) {
  const Name &opName = Name::create(context, "foo.bar", range(3, 10));
  OpNameDecl *named = OpNameDecl::create(context, opName);
  // Made from a range alone, this declaration has no name, yet still supplies a location for the
  // operation's name.
  OpNameDecl *unnamed = OpNameDecl::create(context, range(0, 2));

  // The four cases cross a present or absent name with a present or absent definition, as each is
  // a separate part of the type.
  struct Case {
    const char *name;
    const OpNameDecl *nameDecl;
    const qorv::Operation *operation;
    std::optional<StringRef> expectedName;
    SMRange expectedNameLoc;
  };
  const Case cases[] = {
      {"named with definition", named, &operation, StringRef("foo.bar"), range(3, 10)},
      {"named without definition", named, nullptr, StringRef("foo.bar"), range(3, 10)},
      {"unnamed with definition", unnamed, &operation, std::nullopt, range(0, 2)},
      {"unnamed without definition", unnamed, nullptr, std::nullopt, range(0, 2)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OperationExpr *op =
        OperationExpr::create(context, range(0, 40), c.operation, c.nameDecl, {}, {}, {});
    EXPECT_EQ(op->getType(), OperationType::get(context, c.expectedName, c.operation));
    EXPECT_EQ(op->getName(), c.expectedName);
    EXPECT_EQ(op->getNameDecl(), c.nameDecl);
    // A named declaration reports its name's range, 3 to 10; the unnamed one falls back on its
    // own, 0 to 2.
    EXPECT_EQ(op->getNameLoc(), c.expectedNameLoc);
    EXPECT_EQ(op->getLoc(), range(0, 40));
    OperationType type = cast<OperationType>(op->getType());
    EXPECT_EQ(type.getName(), c.expectedName);
    EXPECT_EQ(type.getQORVOperation(), c.operation);
  }
}

TEST_F(ExprTest, RangeExprStoresElementsAndType) {
  // The caller supplies the type. The elements below have null types, so it cannot have been
  // derived from them.
  RangeType valueRange = ValueRangeType::get(context);
  for (size_t count : {0, 1, 4}) {
    SCOPED_TRACE(std::to_string(count) + " elements");
    std::vector<Expr *> elements = refs(count);
    std::vector<Expr *> given = elements;
    uint64_t before = bytes();
    RangeExpr *node = RangeExpr::create(context, range(0, 5), elements, valueRange);
    EXPECT_EQ(bytes() - before, sizeof(RangeExpr) + count * sizeof(Expr *));
    elements.assign(count, nullptr);
    EXPECT_EQ(node->getType(), valueRange);
    EXPECT_EQ(node->getLoc(), range(0, 5));
    EXPECT_EQ(node->getNumElements(), count);
    EXPECT_EQ(node->getElements(), ArrayRef<Expr *>(given));
    EXPECT_EQ(at(node->getElements().data(), 0), at(node, sizeof(RangeExpr)));
    RangeExpr *again = RangeExpr::create(context, range(0, 5), given, valueRange);
    EXPECT_NE(again, node);
    EXPECT_EQ(again->getElements(), node->getElements());
  }
}

TEST_F(ExprTest, TupleExprTypeIsTheTupleOfItsElementTypesAndNames) {
  const Type kinds[] = {ValueType::get(context), AttributeType::get(context),
                        TypeType::get(context), ValueRangeType::get(context),
                        OperationType::get(context, StringRef("foo"))};
  // Up to 10 elements: six and fewer fit the create's inline list, more do not.
  for (size_t count = 0; count <= 10; ++count) {
    SCOPED_TRACE(std::to_string(count) + " elements");
    std::vector<Expr *> elements;
    std::vector<Type> types;
    std::vector<std::string> nameStorage;
    for (size_t i = 0; i != count; ++i) {
      // Five kinds in rotation, so from six elements on a type repeats and position matters as
      // well as kind.
      types.push_back(kinds[i % 5]);
      elements.push_back(ref(types.back(), range(i, i + 1)));
      // Indices 1, 4 and 7 get empty names. Five elements are therefore named n0, empty, n2, n3,
      // empty.
      nameStorage.push_back(i % 3 == 1 ? "" : "n" + std::to_string(i));
    }
    // These are views into nameStorage, so they are taken only after it has stopped growing; a
    // reallocation would move short strings and leave the views dangling.
    std::vector<StringRef> names(nameStorage.begin(), nameStorage.end());
    std::vector<Expr *> given = elements;

    uint64_t before = bytes();
    TupleExpr *tuple = TupleExpr::create(context, range(0, 9), elements, names);
    // The tuple type, with its element types and names, is not counted here: only the node and its
    // element pointers come from the arena.
    EXPECT_EQ(bytes() - before, sizeof(TupleExpr) + count * sizeof(Expr *));
    elements.assign(count, nullptr);
    // Overwrites the characters in place, so the views passed to create now read as # signs. The
    // type has to own copies of the names to pass the checks below.
    for (std::string &name : nameStorage) name.assign(name.size(), '#');

    EXPECT_EQ(tuple->getLoc(), range(0, 9));
    EXPECT_EQ(tuple->getNumElements(), count);
    EXPECT_EQ(tuple->getElements(), ArrayRef<Expr *>(given));
    EXPECT_EQ(at(tuple->getElements().data(), 0), at(tuple, sizeof(TupleExpr)));

    // Stops the test before the cast, which requires this type.
    ASSERT_TRUE(isa<TupleType>(tuple->getType()));
    auto type = cast<TupleType>(tuple->getType());
    EXPECT_EQ(type.getElementTypes(), ArrayRef<Type>(types));
    // A fatal check, because the loop below indexes the names up to count.
    ASSERT_EQ(type.getElementNames().size(), count);
    for (size_t i = 0; i != count; ++i)
      EXPECT_EQ(type.getElementNames()[i], i % 3 == 1 ? "" : "n" + std::to_string(i));

    // Other elements of the same types under the same names share the type.
    std::vector<Expr *> others;
    for (Type elementType : types) others.push_back(ref(elementType));
    // Fresh strings are needed, since the first set now holds only # signs. Equality must
    // therefore come from the text and not from its address.
    std::vector<std::string> sameNames;
    for (size_t i = 0; i != count; ++i)
      sameNames.push_back(i % 3 == 1 ? "" : "n" + std::to_string(i));
    std::vector<StringRef> sameNameRefs(sameNames.begin(), sameNames.end());
    TupleExpr *other = TupleExpr::create(context, range(0, 9), others, sameNameRefs);
    EXPECT_NE(other, tuple);
    EXPECT_EQ(other->getType(), tuple->getType());
    // Asking for the type directly, without any expression, must reach the same handle.
    EXPECT_EQ(other->getType(), TupleType::get(context, types, sameNameRefs));
  }
}

TEST_F(ExprTest, EmptyTupleExprHasTheEmptyTupleType) {
  uint64_t before = bytes();
  TupleExpr *tuple = TupleExpr::create(context, range(0, 2), {}, {});
  EXPECT_EQ(bytes() - before, sizeof(TupleExpr));
  // Empty lists give the same type as the form of get that takes no lists.
  EXPECT_EQ(tuple->getType(), TupleType::get(context));
  EXPECT_EQ(tuple->getNumElements(), 0u);
  EXPECT_TRUE(tuple->getElements().empty());
}

TEST_F(ExprTest, TupleExprElementNamesDistinguishTypes) {
  // One element is enough: it converts to a list of one, and sharing it leaves the name as the
  // only difference between the three tuples.
  Expr *element = ref(ValueType::get(context));
  TupleExpr *named = TupleExpr::create(context, SMRange(), element, StringRef("a"));
  TupleExpr *renamed = TupleExpr::create(context, SMRange(), element, StringRef("b"));
  TupleExpr *unnamed = TupleExpr::create(context, SMRange(), element, StringRef());
  EXPECT_NE(named->getType(), renamed->getType());
  EXPECT_NE(named->getType(), unnamed->getType());
  // Leaving the names out is the same as giving each element an empty name.
  EXPECT_EQ(unnamed->getType(), TupleType::get(context, ValueType::get(context)));
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
