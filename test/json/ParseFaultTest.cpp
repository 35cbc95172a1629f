// The faults behind a text simdjson's parse refused, called directly for what readTreeJSON cannot
// be made to meet cheaply: running out of memory or capacity, and long texts in which the search
// for the first ill-formed UTF-8 narrows by halves.
#include <gtest/gtest.h>

#include <string>

#include "ParseFault.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace json {
namespace {

TEST(ParseFaultTest, MemoryAndCapacityAreNotSyntaxErrorsAndAreNotSearched) {
  const std::string text = R"({"format":"tesk-ast"})";
  simdjson::dom::parser small(8);
  simdjson::dom::element top;
  simdjson::error_code capacity = small.parse(text).get(top);
  ASSERT_EQ(capacity, simdjson::CAPACITY);
  ParseFault fault = findParseFault(text, capacity, small.max_capacity(), small.max_depth());
  EXPECT_EQ(fault.path, "(top)");
  EXPECT_EQ(fault.message, std::string("the text of 21 bytes is too large: at most 8 bytes can be "
                                       "parsed (") +
                               simdjson::error_message(simdjson::CAPACITY) + ")");
  EXPECT_FALSE(fault.located);

  fault = findParseFault(text, simdjson::MEMALLOC, small.max_capacity(), small.max_depth());
  EXPECT_EQ(fault.path, "(top)");
  EXPECT_EQ(fault.message, std::string("there is not enough memory to parse the text (") +
                               simdjson::error_message(simdjson::MEMALLOC) + ")");
  EXPECT_FALSE(fault.located);
}

TEST(ParseFaultTest, TheFirstIllFormedUTF8SequenceOfALongText) {
  // Characters of one to four bytes, so that the halving cuts inside characters too.
  const char *const characters[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  const char *const illFormed[] = {
      "\xFF",
      "\x80",
      "\xC3",
      "\xE2\x82",
      "\xF0\x9F\x98",
      "\xED\xA0\x80",      // a surrogate
      "\xC0\xAF",          // an overlong form
      "\xF4\x90\x80\x80",  // past U+10FFFF
  };
  for (size_t count : {0, 1, 31, 32, 33, 1000, 40000}) {
    for (const char *bad : illFormed) {
      std::string text = "[\"";
      for (size_t i = 0; i != count; ++i) text += characters[i % 4];
      size_t expected = text.size();
      text += bad;
      text += "\xC3\xA9 and later \xFF\"]";
      simdjson::dom::parser parser;
      simdjson::dom::element top;
      simdjson::error_code error = parser.parse(text).get(top);
      ASSERT_EQ(error, simdjson::UTF8_ERROR) << count;
      ParseFault fault = findParseFault(text, error, parser.max_capacity(), parser.max_depth());
      EXPECT_TRUE(fault.located);
      EXPECT_EQ(fault.offset, expected) << count << " characters before " << int(bad[0] & 0xFF);
      EXPECT_EQ(fault.message, std::string("the text is not valid UTF-8 (") +
                                   simdjson::error_message(error) + ")");
    }
  }
}

}  // namespace
}  // namespace json
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
