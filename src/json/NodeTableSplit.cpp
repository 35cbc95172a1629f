/*
 * Locates the node table by a forward search for its key and a backward one for its closing
 * bracket, then uses those offsets to rebuild the text around an empty array.
 */
#include "NodeTableSplit.h"

#include <cstring>

namespace vorn {
namespace tesk {
namespace ast {
namespace json {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

bool splitAtNodeTable(std::string_view text, NodeTableSplit &out) {
  constexpr std::string_view kKey = "\"nodes\"";
  for (size_t at = text.find(kKey); at != std::string_view::npos; at = text.find(kKey, at + 1)) {
    // The compact form writes `"nodes":[`, the pretty one `"nodes": [`.
    size_t next = at + kKey.size();
    while (next != text.size() && isSpace(text[next])) ++next;
    if (next == text.size() || text[next] != ':') continue;
    // Set before the `[` is confirmed, so `out` is meaningful only when the result is true.
    out.headEnd = ++next;
    while (next != text.size() && isSpace(text[next])) ++next;
    if (next == text.size() || text[next] != '[') continue;
    size_t close = text.rfind(']');
    // For `"nodes":[]`, `close` is `next + 1` and the entry range is empty.
    if (close == std::string_view::npos || close <= next) return false;
    out.entriesBegin = next + 1;
    out.entriesEnd = close;
    return true;
  }
  return false;
}

simdjson::padded_string textWithoutNodes(std::string_view text, const NodeTableSplit &split) {
  std::string_view tail = text.substr(split.entriesEnd + 1);
  simdjson::padded_string head(split.headEnd + 2 + tail.size());
  // A failed allocation leaves null data, which the caller must check for.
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
