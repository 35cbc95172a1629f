#include "NodeTableSplit.h"

#include <cstring>

namespace vorn {
namespace tesk {
namespace ast {
namespace json {

bool splitAtNodeTable(std::string_view text, NodeTableSplit &out) {
  constexpr std::string_view kKey = "\"nodes\":[";
  size_t at = text.find(kKey);
  if (at == std::string_view::npos) return false;
  size_t close = text.rfind(']');
  if (close == std::string_view::npos || close < at + kKey.size()) return false;
  out.headEnd = at + kKey.size() - 1;
  out.entriesBegin = at + kKey.size();
  out.entriesEnd = close;
  return true;
}

simdjson::padded_string textWithoutNodes(std::string_view text, const NodeTableSplit &split) {
  std::string_view tail = text.substr(split.entriesEnd + 1);
  simdjson::padded_string head(split.headEnd + 2 + tail.size());
  if (!head.data()) return head;
  char *out = head.data();
  std::memcpy(out, text.data(), split.headEnd);
  out += split.headEnd;
  *out++ = '[';
  *out++ = ']';
  std::memcpy(out, tail.data(), tail.size());
  return head;
}

}  // namespace json
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
