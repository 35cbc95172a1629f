/*
 * Runs listTreeJSONBuffers over a table of JSON texts, checking both its result and the names it
 * hands to its callback. Each text is a test of its own, with the expected names in order. A
 * refused text must yield no names at all, so passing some on before meeting a fault fails the
 * test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/TreeJSON.h"

namespace {

using vorn::StringRef;
using vorn::tesk::ast::listTreeJSONBuffers;

struct ListCase {
  // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char *label;
  std::string text;
  bool listed;
  // Empty for every refused text, but also for an accepted one whose table is empty, which is why
  // `listed` is kept apart.
  std::vector<std::string> names;
};

class ListTreeJSONBuffersTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListTreeJSONBuffersTest, NamesInOrderOrNoneAtAll) {
  const ListCase &c = GetParam();
  std::vector<std::string> names;
  // Each name is copied into a string of its own, so the comparison after the call does not depend
  // on the memory the StringRef points to.
  bool listed = listTreeJSONBuffers(c.text, [&](StringRef name) { names.push_back(name.str()); });
  EXPECT_EQ(listed, c.listed);
  EXPECT_EQ(names, c.names);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ListTreeJSONBuffersTest,
    ::testing::Values(
        // The table may stand anywhere among the fields; escapes are decoded.
        ListCase{"Ordered",
                 R"({"format":"tesk-ast","buffers":["a.tesk","b/c.tesk"],"root":0})",
                 true,
                 {"a.tesk", "b/c.tesk"}},
        ListCase{
            "Last", R"({"nodes":[{"id":0}],"types":[],"buffers":["x\u0041\n"]})", true, {"xA\n"}},
        ListCase{"Empty", R"({"buffers":[]})", true, {}},
        // A byte order mark, which the reader skips, before the writer's layout and before another.
        ListCase{"ByteOrderMark",
                 "\xEF\xBB\xBF"
                 R"({"buffers":["a.tesk"],"types":[],"nodes":[{"id":0}],"root":0})",
                 true,
                 {"a.tesk"}},
        ListCase{"ByteOrderMarkOtherLayout",
                 "\xEF\xBB\xBF"
                 R"({"buffers":["b"]})",
                 true,
                 {"b"}},
        ListCase{"TwoByteOrderMarks",
                 "\xEF\xBB\xBF\xEF\xBB\xBF"
                 R"({"buffers":["b"]})",
                 false,
                 {}},
        ListCase{"NulInName",
                 std::string(R"({"buffers":["a\u0000b"]})"),
                 true,
                 {std::string("a\0b", 3)}},
        // A string after a bad entry is not passed on: nothing is.
        ListCase{"EntryNotString", R"({"buffers":["a",1,"b"]})", false, {}},
        ListCase{"NotArray", R"({"buffers":"a"})", false, {}},
        ListCase{"Missing", R"({"format":"tesk-ast"})", false, {}},
        ListCase{"NotObject", R"(["buffers"])", false, {}},
        ListCase{"NotJSON", "{\"buffers\":[\"a\"", false, {}},
        ListCase{"InvalidUTF8", "{\"buffers\":[\"\xff\"]}", false, {}}),
    [](const ::testing::TestParamInfo<ListCase> &info) { return std::string(info.param.label); });

}  // namespace
