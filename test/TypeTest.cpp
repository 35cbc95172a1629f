// Types: singletons, the parametric kinds and their uniquing, and refinement.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TwoContexts.h"
#include "ast/Context.h"
#include "ast/Types.h"
#include "qorv/Context.h"
#include "qorv/Operation.h"
#include "support/TypeID.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

// Takes the address of the resolver's static id directly instead of asking TypeID::get, so the
// expected identity reaches the tests by its own route.
template <typename Storage>
TypeID explicitID() {
  return TypeID::getFromOpaquePointer(&vorn::detail::TypeIDResolver<Storage>::id);
}

// The two contexts come from TwoContexts. The two operations stay default constructed, and the
// tests use them only for their addresses, as the definition part of an operation type's key.
class TypeTest : public ::testing::Test, protected testing::TwoContexts {
 protected:
  qorv::Operation opA, opB;
};

// One row for each singleton kind. Plain function pointers let the tests run the same checks over
// unrelated classes by index.
struct Singleton {
  const char *name;
  Type (*get)(Context &);
  TypeID id;
  bool (*classof)(Type);
};

// The lambdas capture nothing, so they convert to the function pointer in get, and their declared
// return type of Type gives the five getters one signature. The row order matters, because
// SingletonListCoversTheKindTable compares by index.
std::vector<Singleton> singletons() {
  return {
      {"Attr", [](Context &c) -> Type { return AttributeType::get(c); },
       explicitID<detail::AttributeTypeStorage>(), &AttributeType::classof},
      {"Constraint", [](Context &c) -> Type { return ConstraintType::get(c); },
       explicitID<detail::ConstraintTypeStorage>(), &ConstraintType::classof},
      {"Rewrite", [](Context &c) -> Type { return RewriteType::get(c); },
       explicitID<detail::RewriteTypeStorage>(), &RewriteType::classof},
      {"Type", [](Context &c) -> Type { return TypeType::get(c); },
       explicitID<detail::TypeTypeStorage>(), &TypeType::classof},
      {"Value", [](Context &c) -> Type { return ValueType::get(c); },
       explicitID<detail::ValueTypeStorage>(), &ValueType::classof},
  };
}

// Compares each kind with all five, itself included. Of the 25 pairs only those with i == j may
// match, which catches a classof that accepts a neighbour and two kinds that share storage.
TEST_F(TypeTest, SingletonsAreOnePerKindAndContext) {
  std::vector<Singleton> kinds = singletons();
  for (size_t i = 0; i != kinds.size(); ++i) {
    SCOPED_TRACE(kinds[i].name);
    Type type = kinds[i].get(context);
    // The checks below ask the type for its TypeID, so a null one ends the test here.
    ASSERT_TRUE(type);
    EXPECT_EQ(kinds[i].get(context), type);
    // The type belongs to its context but the identity of its kind does not: the other context
    // gives an unequal type with an equal TypeID.
    EXPECT_NE(kinds[i].get(other), type);
    EXPECT_EQ(kinds[i].get(other).getTypeID(), type.getTypeID());
    EXPECT_EQ(type.getTypeID(), kinds[i].id);
    for (size_t j = 0; j != kinds.size(); ++j) {
      EXPECT_EQ(kinds[j].classof(type), i == j) << kinds[j].name;
      EXPECT_EQ(kinds[j].get(context) == type, i == j) << kinds[j].name;
    }
    // The parametric kinds have no row in the list, so their classof needs checking by name.
    EXPECT_FALSE(OperationType::classof(type));
    EXPECT_FALSE(RangeType::classof(type));
    EXPECT_FALSE(TupleType::classof(type));
  }
}

// The list above is written by hand so that it checks the table rather than restating it: it
// names every singleton row of the kinds table, in order, with the row's dump text and identity.
TEST_F(TypeTest, SingletonListCoversTheKindTable) {
  struct Row {
    std::string dumpText;
    TypeID id;
  };
  // Including the table inside the initializer turns each SINGLETON_TYPE row into one element.
  // TYPE_KIND is defined as nothing, so rows written with it add no element.
  std::vector<Row> rows = {
#define SINGLETON_TYPE(Name, DumpText) {DumpText, TypeID::get<detail::Name##TypeStorage>()},
#define TYPE_KIND(Name)
#include "ast/TypeKinds.def"
  };
  std::vector<Singleton> kinds = singletons();
  // The loop indexes both vectors with one counter, so unequal sizes have to stop the test first.
  ASSERT_EQ(kinds.size(), rows.size());
  for (size_t i = 0; i != rows.size(); ++i) {
    // One side is a std::string, so this compares the text and not the pointers.
    EXPECT_EQ(kinds[i].name, rows[i].dumpText);
    // The left identity came from explicitID and the right one from TypeID::get, so this also
    // shows that the two routes agree.
    EXPECT_EQ(kinds[i].id, rows[i].id) << kinds[i].name;
  }
}

// The TypeID names the kind and not the particular type: the range's element and the empty tuple
// are arbitrary choices here.
TEST_F(TypeTest, ParametricKindsHaveTheirExplicitIdentities) {
  EXPECT_EQ(OperationType::get(context).getTypeID(), explicitID<detail::OperationTypeStorage>());
  EXPECT_EQ(RangeType::get(context, ValueType::get(context)).getTypeID(),
            explicitID<detail::RangeTypeStorage>());
  EXPECT_EQ(TupleType::get(context).getTypeID(), explicitID<detail::TupleTypeStorage>());
}

// No name can be spelt as nullopt, as a default StringRef or as a zero-length StringRef, and all
// three must give one key. Otherwise equal types would compare unequal.
TEST_F(TypeTest, OperationTypeAbsentAndEmptyNamesAreOneType) {
  const char buffer[] = "x";
  OperationType unnamed = OperationType::get(context);
  EXPECT_EQ(OperationType::get(context, std::nullopt, nullptr), unnamed);
  EXPECT_EQ(OperationType::get(context, StringRef()), unnamed);
  // This reference has a non-null data pointer and length 0, so it would get a type of its own if
  // the key told null data from empty text.
  EXPECT_EQ(OperationType::get(context, StringRef(buffer, 0)), unnamed);
  EXPECT_FALSE(unnamed.getName().has_value());
  EXPECT_EQ(unnamed.getQORVOperation(), nullptr);

  // The definition still counts when the name is absent: the same empty names with opA form a
  // second type, distinct from the one with no definition.
  OperationType unnamedA = OperationType::get(context, std::nullopt, &opA);
  EXPECT_NE(unnamedA, unnamed);
  EXPECT_EQ(OperationType::get(context, StringRef(buffer, 0), &opA), unnamedA);
  EXPECT_FALSE(unnamedA.getName().has_value());
  EXPECT_EQ(unnamedA.getQORVOperation(), &opA);
}

TEST_F(TypeTest, OperationTypeIsKeyedByNameAndDefinition) {
  OperationType foo = OperationType::get(context, StringRef("foo"));
  OperationType fooA = OperationType::get(context, StringRef("foo"), &opA);
  OperationType fooB = OperationType::get(context, StringRef("foo"), &opB);
  OperationType bar = OperationType::get(context, StringRef("bar"));
  // The five keys are foo alone, foo with opA, foo with opB, bar alone, and neither name nor
  // definition. A set of five addresses proves that no two of them share storage.
  std::set<const void *> distinct = {foo.getAsOpaquePointer(), fooA.getAsOpaquePointer(),
                                     fooB.getAsOpaquePointer(), bar.getAsOpaquePointer(),
                                     OperationType::get(context).getAsOpaquePointer()};
  EXPECT_EQ(distinct.size(), 5u);
  EXPECT_EQ(foo.getName(), std::optional<StringRef>("foo"));
  EXPECT_EQ(fooA.getQORVOperation(), &opA);
  EXPECT_EQ(foo.getQORVOperation(), nullptr);

  // Equal text from another buffer finds the same storage; the name outlives that buffer.
  auto text = std::make_unique<std::string>("foo");
  EXPECT_EQ(OperationType::get(context, StringRef(*text), &opA), fooA);
  auto fresh = std::make_unique<std::string>("freshly.named");
  OperationType freshType = OperationType::get(context, StringRef(*fresh));
  // Differing data pointers show that the context holds its own copy of the characters.
  EXPECT_NE(freshType.getName()->data(), fresh->data());
  // The caller's string is destroyed before the name is read again, so a name that merely borrowed
  // the buffer would now dangle.
  fresh.reset();
  EXPECT_EQ(freshType.getName(), std::optional<StringRef>("freshly.named"));
  // "freshly.named" has 13 characters, so index 13 is the byte just past the name. A StringRef
  // alone does not promise a terminator there; the stored copy must supply it.
  EXPECT_EQ(freshType.getName()->data()[13], '\0');
  EXPECT_EQ(OperationType::get(context, StringRef("freshly.named")), freshType);
}

// Uses enough keys that lookups must stay right while the set of stored types grows, first for
// operations and then for ranges and tuples.
TEST_F(TypeTest, UniquingHoldsForThousandsOfKeys) {
  constexpr size_t kCount = 5000;
  std::vector<OperationType> first;
  std::set<const void *> distinct;
  for (size_t i = 0; i != kCount; ++i) {
    std::string name = "test.op" + std::to_string(i);
    // Odd indices carry opA and even ones no definition: test.op0 has none and test.op1 has opA.
    // The name buffer dies with each pass of the loop.
    first.push_back(OperationType::get(context, StringRef(name), i % 2 ? &opA : nullptr));
    distinct.insert(first.back().getAsOpaquePointer());
  }
  EXPECT_EQ(distinct.size(), kCount);
  // The second pass begins when all 5000 keys exist, so types handed out early must still be found
  // and still have their names.
  for (size_t i = 0; i != kCount; ++i) {
    std::string name = "test.op" + std::to_string(i);
    ASSERT_EQ(OperationType::get(context, StringRef(name), i % 2 ? &opA : nullptr), first[i])
        << name;
    ASSERT_EQ(first[i].getName(), std::optional<StringRef>(name));
  }

  // Ranges nested thousands deep, and tuples of every length up to a few hundred.
  std::vector<Type> ranges = {ValueType::get(context)};
  // Entry 0 is the value type and entry i is the range of entry i - 1, which makes 2001 entries.
  for (size_t i = 0; i != 2000; ++i) ranges.push_back(RangeType::get(context, ranges.back()));
  std::vector<Type> tuples;
  // The tuple of length n holds the first n entries of ranges: length 0 is the empty tuple and
  // length 2 is the value type followed by its range. Each key is thus a prefix of the next.
  for (size_t length = 0; length != 300; ++length)
    tuples.push_back(TupleType::get(context, ArrayRef<Type>(ranges.data(), length)));
  distinct.clear();
  // Starts at 1 because entry 0 is the value type, which is no range and has no predecessor.
  for (size_t i = 1; i != ranges.size(); ++i) {
    ASSERT_EQ(RangeType::get(context, ranges[i - 1]), ranges[i]) << i;
    ASSERT_EQ(cast<RangeType>(ranges[i]).getElementType(), ranges[i - 1]) << i;
    distinct.insert(ranges[i].getAsOpaquePointer());
  }
  for (size_t length = 0; length != tuples.size(); ++length) {
    ASSERT_EQ(TupleType::get(context, ArrayRef<Type>(ranges.data(), length)), tuples[length]);
    distinct.insert(tuples[length].getAsOpaquePointer());
  }
  // 2001 - 1 ranges and 300 tuples make 2300 addresses. Both kinds went into one set, so a range
  // sharing storage with a tuple would show as well.
  EXPECT_EQ(distinct.size(), ranges.size() - 1 + tuples.size());
}

TEST_F(TypeTest, RangeTypesOfValuesAndTypes) {
  Type value = ValueType::get(context), typeType = TypeType::get(context);
  Type attr = AttributeType::get(context);
  RangeType valueRange = RangeType::get(context, value);
  RangeType typeRange = RangeType::get(context, typeType);
  RangeType attrRange = RangeType::get(context, attr);
  // ValueRangeType and TypeRangeType are views of ordinary range types, not kinds of their own:
  // their getters must find the storage that RangeType::get made.
  EXPECT_EQ(ValueRangeType::get(context), valueRange);
  EXPECT_EQ(TypeRangeType::get(context), typeRange);
  EXPECT_NE(valueRange, typeRange);
  EXPECT_EQ(valueRange.getElementType(), value);
  EXPECT_EQ(attrRange.getElementType(), attr);

  struct Case {
    const char *name;
    Type type;
    bool isRange, isValueRange, isTypeRange;
  };
  // Its element is a range of values and not a value, so it must not count as a value range. Only
  // the direct element decides.
  RangeType rangeOfRanges = RangeType::get(context, valueRange);
  const Case cases[] = {
      {"range of values", valueRange, true, true, false},
      {"range of types", typeRange, true, false, true},
      {"range of attributes", attrRange, true, false, false},
      {"range of ranges", rangeOfRanges, true, false, false},
      {"value", value, false, false, false},
      {"type", typeType, false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RangeType::classof(c.type), c.isRange);
    EXPECT_EQ(ValueRangeType::classof(c.type), c.isValueRange);
    EXPECT_EQ(TypeRangeType::classof(c.type), c.isTypeRange);
  }
  EXPECT_NE(rangeOfRanges, valueRange);
  EXPECT_EQ(rangeOfRanges.getElementType(), valueRange);
  EXPECT_EQ(RangeType::get(context, valueRange), rangeOfRanges);
}

TEST_F(TypeTest, TupleTypesAreKeyedByElementTypesAndNames) {
  Type value = ValueType::get(context), attr = AttributeType::get(context);
  Type types[] = {value, attr};
  Type swapped[] = {attr, value};
  TupleType nameless = TupleType::get(context, types);
  // One empty name has data and the other is a default StringRef. Names that are all empty must
  // give the same key as passing no names.
  StringRef empties[] = {"", StringRef()};
  EXPECT_EQ(TupleType::get(context, types, empties), nameless);
  // A single non-empty name is enough to make another type, even though the element types are
  // equal.
  StringRef oneName[] = {"", "b"};
  EXPECT_NE(TupleType::get(context, types, oneName), nameless);
  EXPECT_NE(TupleType::get(context, swapped), nameless);
  EXPECT_NE(TupleType::get(context, ArrayRef<Type>(types, 1)), nameless);

  EXPECT_EQ(nameless.size(), 2u);
  EXPECT_EQ(nameless.getElementTypes(), ArrayRef<Type>(types));
  // A tuple made without names still reports one name for each element, so callers may index names
  // and types together.
  ASSERT_EQ(nameless.getElementNames().size(), 2u);
  EXPECT_TRUE(nameless.getElementNames()[0].empty());
  EXPECT_TRUE(nameless.getElementNames()[1].empty());

  TupleType empty = TupleType::get(context);
  EXPECT_EQ(TupleType::get(context, {}, {}), empty);
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_TRUE(empty.getElementTypes().empty());
  EXPECT_TRUE(empty.getElementNames().empty());
  EXPECT_NE(empty, nameless);
}

TEST_F(TypeTest, TupleKeysFromOtherBuffersFindTheSameStorage) {
  Type value = ValueType::get(context), attr = AttributeType::get(context);
  auto types = std::make_unique<std::vector<Type>>(std::vector<Type>{value, attr});
  auto nameText =
      std::make_unique<std::vector<std::string>>(std::vector<std::string>{"first", "second"});
  // These references point into the strings held by nameText, so they must not be used once it is
  // reset.
  std::vector<StringRef> names(nameText->begin(), nameText->end());
  TupleType tuple = TupleType::get(context, *types, names);
  // Compared while the caller's buffers are still alive; after the resets below there would be
  // nothing to compare with.
  EXPECT_NE(tuple.getElementTypes().data(), types->data());
  EXPECT_NE(tuple.getElementNames()[0].data(), (*nameText)[0].data());
  types.reset();
  nameText.reset();

  ASSERT_EQ(tuple.size(), 2u);
  EXPECT_EQ(tuple.getElementTypes()[0], value);
  EXPECT_EQ(tuple.getElementTypes()[1], attr);
  EXPECT_EQ(tuple.getElementNames()[0], "first");
  EXPECT_EQ(tuple.getElementNames()[1], "second");

  // Equal contents at new addresses must lead back to the first tuple, so the key compares
  // elements and text, not buffers.
  std::vector<Type> otherTypes = {value, attr};
  std::string first = "first", second = "second";
  StringRef otherNames[] = {first, second};
  EXPECT_EQ(TupleType::get(context, otherTypes, otherNames), tuple);
}

TEST_F(TypeTest, RefineWithFollowsTheOperationRules) {
  // Serves both as an operand and as the result that means the two types do not refine.
  Type null;
  Type value = ValueType::get(context), attr = AttributeType::get(context);
  Type constraint = ConstraintType::get(context), rewrite = RewriteType::get(context);
  Type typeType = TypeType::get(context), valueRange = ValueRangeType::get(context);
  Type tuple = TupleType::get(context, value);
  Type op = OperationType::get(context);
  // From here on the local opA, a type, hides the fixture's operation of that name, hence
  // this->opA.
  Type opA = OperationType::get(context, std::nullopt, &this->opA);
  Type foo = OperationType::get(context, StringRef("foo"));
  Type fooA = OperationType::get(context, StringRef("foo"), &this->opA);
  Type fooB = OperationType::get(context, StringRef("foo"), &opB);
  Type bar = OperationType::get(context, StringRef("bar"));

  struct Case {
    const char *name;
    Type lhs, rhs, expected;
  };
  // Order matters when both operations are unnamed: the left one is returned, so op with opA gives
  // op, while opA with op gives opA. Against a named operation the unnamed one loses its
  // definition too, as opA with foo gives plain foo.
  const Case cases[] = {
      // A type refines with itself, whatever its kind.
      {"null, null", null, null, null},
      {"value, value", value, value, value},
      {"attr, attr", attr, attr, attr},
      {"constraint, constraint", constraint, constraint, constraint},
      {"rewrite, rewrite", rewrite, rewrite, rewrite},
      {"type, type", typeType, typeType, typeType},
      {"range, range", valueRange, valueRange, valueRange},
      {"tuple, tuple", tuple, tuple, tuple},
      {"op, op", op, op, op},
      {"foo, foo", foo, foo, foo},
      {"fooA, fooA", fooA, fooA, fooA},
      // Anything else that is not two operations does not refine.
      {"value, attr", value, attr, null},
      {"range, value", valueRange, value, null},
      {"tuple, range", tuple, valueRange, null},
      {"value, op", value, op, null},
      {"op, value", op, value, null},
      {"foo, type", foo, typeType, null},
      // An unnamed operation gives way to the other one.
      {"foo, op", foo, op, foo},
      {"op, foo", op, foo, foo},
      {"fooA, op", fooA, op, fooA},
      {"op, fooA", op, fooA, fooA},
      {"op, opA", op, opA, op},
      {"opA, op", opA, op, opA},
      {"opA, foo", opA, foo, foo},
      // Two named operations only when they are the same.
      {"foo, bar", foo, bar, null},
      {"foo, fooA", foo, fooA, null},
      {"fooA, fooB", fooA, fooB, null},
      // Exactly one null.
      {"null, value", null, value, null},
      {"value, null", value, null, null},
      {"null, op", null, op, null},
      {"op, null", op, null, null},
      {"foo, null", foo, null, null},
  };
  for (const Case &c : cases) EXPECT_EQ(c.lhs.refineWith(c.rhs), c.expected) << c.name;
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
