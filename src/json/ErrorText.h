// How the reader's errors show pieces of the input: the JSON path of the offending value and the
// offending texts themselves. Input can be of any length, so a long text is shown as a short
// prefix, and in messages with its length, to keep every error one short line.
#ifndef TESK_AST_JSON_ERRORTEXT_H
#define TESK_AST_JSON_ERRORTEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn {
namespace tesk {
namespace ast {
namespace json {

// Texts up to this many bytes are shown whole; longer ones by their first kShownPrefixBytes
// (fewer when that would cut a UTF-8 sequence).
constexpr size_t kMaxShownBytes = 64;
constexpr size_t kShownPrefixBytes = 32;

// One step of a JSON path: a key of an object, or (with a null key) an index into an array.
struct PathSegment {
  std::string_view key;
  size_t index;
};

// `nodes[3].range.begin`, or `(top)` for no step.
std::string pathText(const PathSegment *segments, size_t count);

// The text itself, or `prefix... (N bytes)` for a long text.
std::string shown(std::string_view text);

// 'text', or 'prefix...' (N bytes) for a long text.
std::string quoted(std::string_view text);

}  // namespace json
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_JSON_ERRORTEXT_H
