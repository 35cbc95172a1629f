#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "OutputBuffer.h"
#include "support/JSONString.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace json {
namespace {

// Numbers at both ends of every digit count, 32 and 64 bits, each written after the one before
// through a buffer no larger than its fixed copies need, so that every flush point is crossed.
TEST(OutputBufferTest, NumbersOfEveryLength) {
  std::vector<uint64_t> values = {0, 1, 9};
  for (uint64_t power = 10; power != 10000000000000000000ull; power *= 10) {
    for (uint64_t value : {power - 1, power, power + 1, 2 * power + 7, 9 * power + power - 2})
      values.push_back(value);
  }
  for (uint64_t value : {uint64_t(UINT32_MAX) - 1, uint64_t(UINT32_MAX), uint64_t(UINT32_MAX) + 1,
                         uint64_t(10000000000000000000ull), uint64_t(UINT64_MAX)})
    values.push_back(value);
  std::string written, expected;
  {
    raw_string_ostream os(written);
    char storage[OutputBuffer::kMinSize];
    OutputBuffer out(os, storage, sizeof(storage));
    for (uint64_t value : values) {
      out.number(value);
      out.put(' ');
      expected += std::to_string(value) + " ";
    }
  }
  EXPECT_EQ(written, expected);
}

// Strings plain and escaped, short and longer than the buffer, come out as the escaper writes
// them on its own.
TEST(OutputBufferTest, StringsMatchTheEscaper) {
  std::vector<std::string> texts = {"",
                                    "x",
                                    "calc.add",
                                    std::string(63, 'a'),
                                    std::string(64, 'b'),
                                    std::string(200, 'c'),
                                    "quote \" inside",
                                    "back\\slash",
                                    "tab\tand\nnewline",
                                    std::string("nul\0byte", 8),
                                    "\x7f delete",
                                    "caf\xc3\xa9",
                                    "bad \xff byte",
                                    std::string(70, 'd') + "\"",
                                    "\"" + std::string(70, 'e')};
  for (size_t size : {size_t(OutputBuffer::kMinSize), size_t(4096)}) {
    SCOPED_TRACE(size);
    std::string written, expected;
    {
      raw_string_ostream os(written);
      std::vector<char> storage(size);
      OutputBuffer out(os, storage.data(), storage.size());
      raw_string_ostream reference(expected);
      for (const std::string &text : texts) {
        out.string(text);
        out.put(',');
        writeJSONString(reference, text);
        reference << ',';
      }
    }
    EXPECT_EQ(written, expected);
  }
}

// Every byte that needs escaping, at every position of texts up to 24 bytes long, sends its text
// through the escaper; text with none is copied as it is.
TEST(OutputBufferTest, EveryEscapeAtEveryPosition) {
  const std::string specials[] = {"\"",   "\\",       "\n",  "\x1f", std::string(1, '\0'),
                                  "\x80", "\xc3\xa9", "\xff"};
  std::string written, expected;
  {
    raw_string_ostream os(written);
    std::vector<char> storage(4096);
    OutputBuffer out(os, storage.data(), storage.size());
    raw_string_ostream reference(expected);
    for (size_t size = 1; size <= 24; ++size) {
      for (size_t at = 0; at != size; ++at) {
        for (const std::string &special : specials) {
          std::string text(size, 'a');
          text.replace(at, 1, special);
          out.string(text);
          writeJSONString(reference, text);
        }
      }
      // And the same length with nothing to escape, the highest and lowest plain bytes.
      std::string plain(size, '~');
      plain[size / 2] = ' ';
      out.string(plain);
      writeJSONString(reference, plain);
    }
  }
  EXPECT_EQ(written, expected);
  EXPECT_NE(written.find("\\u001f"), std::string::npos);
}

}  // namespace
}  // namespace json
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
