// Why simdjson's parse refused a text, and where. The parse says only what kind of fault it met;
// on that failure path the text is walked again by simdjson's on-demand parser, which keeps
// positions, and checked with its UTF-8 validator, to find the offending byte. Nothing here runs
// for a text that parses.
#ifndef TESK_AST_JSON_PARSEFAULT_H
#define TESK_AST_JSON_PARSEFAULT_H

#include <simdjson.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn {
namespace tesk {
namespace ast {
namespace json {

struct ParseFault {
  std::string path;  // the JSON path of the value at fault, "(top)" for the text as a whole
  std::string message;
  bool located = false;  // only the memory faults are not
  size_t offset = 0;     // of the offending bytes in the text
  size_t length = 0;
};

// The fault behind `error`, which a DOM parser with these limits returned for `text`. Out of
// memory and over capacity are reported without a search, which would need memory too.
ParseFault findParseFault(std::string_view text, simdjson::error_code error, size_t maxCapacity,
                          size_t maxDepth);

// The length of the JSON string that starts, with its quote, at the start of `text`: up to its
// closing quote, or all of `text` when there is none.
size_t stringTokenLength(std::string_view text);

}  // namespace json
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_JSON_PARSEFAULT_H
