#include "ErrorText.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace json {
namespace {

bool isLong(std::string_view text) { return text.size() > kMaxShownBytes; }

// The prefix of a long text that is shown, ending on a character boundary so that the message
// stays valid UTF-8 when the text is.
std::string_view shownPrefix(std::string_view text) {
  size_t end = kShownPrefixBytes;
  for (size_t back = 0;
       back != 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back)
    --end;
  return text.substr(0, end);
}

}  // namespace

std::string pathText(const PathSegment *segments, size_t count) {
  std::string result;
  for (size_t i = 0; i != count; ++i) {
    const PathSegment &segment = segments[i];
    if (!segment.key.data()) {
      result += '[' + std::to_string(segment.index) + ']';
      continue;
    }
    if (!result.empty()) result += '.';
    if (isLong(segment.key)) {
      result += shownPrefix(segment.key);
      result += "...";
    } else {
      result += segment.key;
    }
  }
  return result.empty() ? "(top)" : result;
}

std::string shown(std::string_view text) {
  if (!isLong(text)) return std::string(text);
  return std::string(shownPrefix(text)) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string quoted(std::string_view text) {
  if (!isLong(text)) return "'" + std::string(text) + "'";
  return "'" + std::string(shownPrefix(text)) + "...' (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace json
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
