/*
 * Checks the exact text that printing a type writes to a stream. One table pairs each expected
 * text with a function that builds the type in a given context. One test prints every entry alone,
 * and a second prints each as the first element of a tuple, so a new entry is checked in both
 * positions. A last test prints into a string that already has content.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ast/Context.h"
#include "ast/Types.h"
#include "qorv/Context.h"
#include "qorv/Operation.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

std::string typeText(Type type) {
  std::string text;
  raw_string_ostream os(text);
  type.print(os);
  return text;
}

// The type is built by a function rather than stored, so an entry needs no context until a test
// calls it with one.
struct TypeTextCase {
  const char *expected;
  std::function<Type(Context &)> make;
};

class TypePrinterTest : public ::testing::Test {
 protected:
  qorv::Context qorvContext;
  Context context{qorvContext};
  // Only its address is used, to give an operation type a definition; the expected text is the
  // same as without one.
  qorv::Operation operation;

  // A member function because one entry captures `this` to reach `operation`; the entries must not
  // outlive the fixture.
  std::vector<TypeTextCase> cases() {
    return {
        {"Type<NULL>", [](Context &) { return Type(); }},
        {"Attr", [](Context &c) { return AttributeType::get(c); }},
        {"Constraint", [](Context &c) { return ConstraintType::get(c); }},
        {"Op", [](Context &c) { return OperationType::get(c); }},
        {"Op", [](Context &c) { return OperationType::get(c, StringRef("")); }},
        {"Op<x.y>", [](Context &c) { return OperationType::get(c, StringRef("x.y")); }},
        // The definition is not part of the text.
        {"Op<x.y>",
         [this](Context &c) { return OperationType::get(c, StringRef("x.y"), &operation); }},
        {"Op<x.y>Range",
         [](Context &c) { return RangeType::get(c, OperationType::get(c, StringRef("x.y"))); }},
        // Names are written as stored, never escaped.
        {"Op<a\"b\n\\c>", [](Context &c) { return OperationType::get(c, StringRef("a\"b\n\\c")); }},
        {"Rewrite", [](Context &c) { return RewriteType::get(c); }},
        {"Type", [](Context &c) { return TypeType::get(c); }},
        {"Value", [](Context &c) { return ValueType::get(c); }},
        {"ValueRange", [](Context &c) { return ValueRangeType::get(c); }},
        {"TypeRange", [](Context &c) { return TypeRangeType::get(c); }},
        {"AttrRange", [](Context &c) { return RangeType::get(c, AttributeType::get(c)); }},
        {"ValueRangeRange", [](Context &c) { return RangeType::get(c, ValueRangeType::get(c)); }},
        // A range's suffix comes after the tuple it holds, and inside the tuple around it.
        {"Tuple<Tuple<e: ValueRange>RangeRange, x: Value>Range",
         [](Context &c) {
           Type inner = TupleType::get(c, {ValueRangeType::get(c)}, {"e"});
           Type ranges = RangeType::get(c, RangeType::get(c, inner));
           // An empty name drops the label and its colon, so the first element starts directly
           // with its type while the second prints as `x: Value`.
           return RangeType::get(c, TupleType::get(c, {ranges, ValueType::get(c)}, {"", "x"}));
         }},
        {"Tuple<>", [](Context &c) { return TupleType::get(c); }},
        {"Tuple<Type<NULL>>", [](Context &c) { return TupleType::get(c, {Type()}, {""}); }},
        {"Tuple<a: Value, Type>",
         [](Context &c) {
           return TupleType::get(c, {ValueType::get(c), TypeType::get(c)}, {"a", ""});
         }},
        {"Tuple<Tuple<Attr>, r: ValueRange>",
         [](Context &c) {
           // With the names left out altogether the elements still print, unlabelled; a names
           // array that is merely too short cuts elements off instead.
           Type inner = TupleType::get(c, {AttributeType::get(c)});
           return TupleType::get(c, {inner, ValueRangeType::get(c)}, {"", "r"});
         }},
        {"Tuple<Value, Attr, Rewrite>",
         [](Context &c) {
           return TupleType::get(c,
                                 {ValueType::get(c), AttributeType::get(c), RewriteType::get(c)});
         }},
        // Unequal arrays print pairs up to the shorter one, from either side.
        {"Tuple<a: Value>",
         [](Context &c) {
           // One name for two types leaves one pair, so Attr is missing from the text.
           return TupleType::get(c, {ValueType::get(c), AttributeType::get(c)}, {"a"});
         }},
        {"Tuple<a: Value>",
         [](Context &c) {
           return TupleType::get(c, {ValueType::get(c)}, {"a", "b"});
         }},
        {"Tuple<x y: Op<p.q>Range, Tuple<Type<NULL>>>",
         [](Context &c) {
           Type range = RangeType::get(c, OperationType::get(c, StringRef("p.q")));
           Type inner = TupleType::get(c, {Type()});
           return TupleType::get(c, {range, inner}, {"x y", ""});
         }},
    };
  }
};

TEST_F(TypePrinterTest, WritesTheTextOfEveryKind) {
  for (const TypeTextCase &test : cases()) {
    SCOPED_TRACE(test.expected);
    EXPECT_EQ(typeText(test.make(context)), test.expected);
  }
}

TEST_F(TypePrinterTest, NestedInATupleTheTextIsUnchanged) {
  for (const TypeTextCase &test : cases()) {
    SCOPED_TRACE(test.expected);
    // The trailing Value shows that printing carries on correctly after the nested type: `Op<x.y>`
    // must become `Tuple<e: Op<x.y>, Value>`. The null type is wrapped too, and keeps its
    // `Type<NULL>` marker.
    Type wrapped =
        TupleType::get(context, {test.make(context), ValueType::get(context)}, {"e", ""});
    EXPECT_EQ(typeText(wrapped), std::string("Tuple<e: ") + test.expected + ", Value>");
  }
}

TEST_F(TypePrinterTest, AppendsToWhatTheStreamAlreadyHolds) {
  std::string text = "before|";
  raw_string_ostream os(text);
  ValueRangeType::get(context).print(os);
  Type().print(os);
  // The two texts run together because printing adds no separator or newline. The string is read
  // while the stream is still alive and without a flush, so writes must reach it at once.
  EXPECT_EQ(text, "before|ValueRangeType<NULL>");
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
