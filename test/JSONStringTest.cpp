/*
 * Runs a table of input texts through the JSON string writer and compares the whole quoted output.
 * The cases cover escapes, valid UTF-8 that passes through unchanged, and malformed UTF-8, where
 * each bad byte becomes one replacement character.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/JSONString.h"
#include "support/raw_ostream.h"

namespace {

using vorn::StringRef;

std::string json(StringRef text) {
  std::string out;
  vorn::raw_string_ostream os(out);
  vorn::writeJSONString(os, text);
  return out;
}

TEST(JSONStringTest, EscapesAndReplacementTable) {
  // U+FFFD in UTF-8. The truncated pair E2 82 yields it twice, once per byte, not once for the
  // whole sequence.
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char *name;
    // Strings rather than char pointers, so a text can contain a zero byte when built with an
    // explicit length.
    std::string text, expected;
  } cases[] = {
      {"empty", "", R"("")"},
      {"plain", "calc.add 1", R"("calc.add 1")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"other controls", std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"slash kept", "a/b", R"("a/b")"},
      {"valid utf-8 kept", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"lone continuation", "a\x80z", "\"a" + fffd + "z\""},
      {"truncated sequence, one per byte", "\xE2\x82", "\"" + fffd + fffd + "\""},
      {"truncated at the end after text", "ab\xF0\x9F\x98", "\"ab" + fffd + fffd + fffd + "\""},
      {"overlong", "\xC0\xAF", "\"" + fffd + fffd + "\""},
      {"overlong three bytes", "\xE0\x80\xAF", "\"" + fffd + fffd + fffd + "\""},
      {"surrogate", "\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},
      {"highest code point kept", "\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},
      {"invalid lead bytes", "\xF5\xFF", "\"" + fffd + fffd + "\""},
      {"bad byte then quote", "\xFE\"", "\"" + fffd + "\\\"\""},
  };
  // The case name is printed on failure, as the raw bytes may be unreadable.
  for (const Case &test : cases) EXPECT_EQ(json(test.text), test.expected) << test.name;
}

}  // namespace
