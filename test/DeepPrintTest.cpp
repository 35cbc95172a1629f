// Dumps and type texts a million levels deep, each printed in a child process on its main
// thread's default stack: a printer that recursed per level would crash there, and the crash
// fails the one test instead of ending the test binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "DumpTestUtil.h"
#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/Types.h"
#include "qorv/Context.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

using testing::normalizeAddresses;

constexpr size_t kDepth = 1000000;

// Keeps the size, the first and the last bytes of what it is given, and nothing else: a dump
// of a chain n levels deep is about n^2 bytes, far too many to hold.
class ShapeSink final : public raw_ostream {
 public:
  static constexpr size_t kHeadBytes = 1 << 16, kTailBytes = 1 << 12;

  uint64_t size = 0;
  std::string head, tail;

 private:
  void writeImpl(const char *ptr, size_t length) override {
    size += length;
    if (head.size() < kHeadBytes) head.append(ptr, std::min(length, kHeadBytes - head.size()));
    if (length >= kTailBytes) {
      tail.assign(ptr + length - kTailBytes, kTailBytes);
    } else {
      tail.append(ptr, length);
      if (tail.size() > kTailBytes) tail.erase(0, tail.size() - kTailBytes);
    }
  }
  uint64_t currentPos() const override { return size; }
};

// Runs `check` in a child process (the test binary started again), whose main thread has the
// stack every program gets. `check` returns what went wrong, or nothing.
void expectInChildProcess(const std::function<std::string()> &check) {
  std::string savedStyle = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::string failure = check();
        std::fputs(failure.c_str(), stderr);
        std::_Exit(failure.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, savedStyle);
}

std::string addressOf(const Node *node) {
  std::string text;
  raw_string_ostream os(text);
  os << static_cast<const void *>(node);
  return text;
}

// A chain of member accesses `depth` deep over an attribute, outermost first: levels[0] is the
// root and levels[depth] the attribute.
std::vector<const Expr *> memberChain(Context &context, size_t depth) {
  std::vector<const Expr *> levels(depth + 1);
  levels[depth] = AttributeExpr::create(context, {}, "leaf");
  Type value = ValueType::get(context);
  for (size_t i = depth; i-- != 0;)
    levels[i] = MemberAccessExpr::create(context, {}, levels[i + 1], "m", value);
  return levels;
}

// The dump's line for levels[level]: each level is the last (only) child of the one above.
std::string memberChainLine(const std::vector<const Expr *> &levels, size_t level) {
  std::string line;
  if (level > 0) {
    line.assign(2 * (level - 1), ' ');
    line += " `";
  }
  if (level + 1 < levels.size())
    return line + "-MemberAccessExpr " + addressOf(levels[level]) + " Member<m> Type<Value>\n";
  return line + "-AttributeExpr " + addressOf(levels[level]) + " Value<\"leaf\">\n";
}

TEST(DeepPrintTest, MemberChainLinesFollowTheDumpAtSmallDepth) {
  qorv::Context qorvContext;
  Context context(qorvContext);
  std::vector<const Expr *> levels = memberChain(context, 3);
  std::string lines;
  for (size_t level = 0; level != levels.size(); ++level) lines += memberChainLine(levels, level);
  const char *golden =
      "-MemberAccessExpr A1 Member<m> Type<Value>\n"
      " `-MemberAccessExpr A2 Member<m> Type<Value>\n"
      "   `-MemberAccessExpr A3 Member<m> Type<Value>\n"
      "     `-AttributeExpr A4 Value<\"leaf\">\n";
  EXPECT_EQ(normalizeAddresses(lines), golden);
  EXPECT_EQ(testing::dump(levels[0]), golden);
}

TEST(DeepPrintTest, MillionDeepMemberChainDumps) {
  expectInChildProcess([] {
    qorv::Context qorvContext;
    Context context(qorvContext);
    std::vector<const Expr *> levels = memberChain(context, kDepth);
    ShapeSink sink;
    levels[0]->print(sink);

    uint64_t expectedSize = 0;
    std::string expectedHead;
    for (size_t level = 0; level != levels.size(); ++level) {
      // Every line but the leaf's is the same apart from its indentation and address.
      size_t length = level + 1 < levels.size()
                          ? 2 * level + addressOf(levels[level]).size() +
                                sizeof("-MemberAccessExpr  Member<m> Type<Value>\n") - 1
                          : memberChainLine(levels, level).size();
      expectedSize += length;
      if (expectedHead.size() < ShapeSink::kHeadBytes)
        expectedHead += memberChainLine(levels, level);
    }
    expectedHead.resize(ShapeSink::kHeadBytes);
    std::string last = memberChainLine(levels, kDepth);
    std::string expectedTail = last.substr(last.size() - ShapeSink::kTailBytes);

    std::string failure;
    if (sink.size != expectedSize)
      failure +=
          "size " + std::to_string(sink.size) + ", expected " + std::to_string(expectedSize) + "\n";
    if (sink.head != expectedHead) failure += "the first lines differ\n";
    if (sink.tail != expectedTail) failure += "the last line differs\n";
    return failure;
  });
}

// Types nested a million levels deep, in a dump and alone: ranges (whose text grows at its end),
// tuples (at both ends) and ranges of tuples in turn.
TEST(DeepPrintTest, MillionDeepTypeTexts) {
  struct Case {
    const char *name;
    std::function<Type(Context &, Type)> wrap;
    const char *open, *close;
  };
  const Case cases[] = {
      {"ranges", [](Context &c, Type inner) { return Type(RangeType::get(c, inner)); }, "",
       "Range"},
      {"tuples", [](Context &c, Type inner) { return Type(TupleType::get(c, {inner}, {"e"})); },
       "Tuple<e: ", ">"},
      {"ranges of tuples",
       [](Context &c, Type inner) {
         return Type(RangeType::get(c, TupleType::get(c, {inner}, {""})));
       },
       "Tuple<", ">Range"},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    expectInChildProcess([&test] {
      qorv::Context qorvContext;
      Context context(qorvContext);
      Type type = ValueType::get(context);
      for (size_t i = 0; i != kDepth; ++i) type = test.wrap(context, type);
      std::string text;
      for (size_t i = 0; i != kDepth; ++i) text += test.open;
      text += "Value";
      for (size_t i = 0; i != kDepth; ++i) text += test.close;

      std::string failure;
      std::string printed;
      raw_string_ostream os(printed);
      type.print(os);
      if (printed != text) failure += "the type's text differs\n";
      std::string dumped;
      raw_string_ostream dumpStream(dumped);
      VariableDecl::create(context, Name::create(context, "v", {}), type, nullptr, {})
          ->print(dumpStream);
      if (normalizeAddresses(dumped) != "-VariableDecl A1 Name<v> Type<" + text + ">\n")
        failure += "the dump differs\n";
      return failure;
    });
  }
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
