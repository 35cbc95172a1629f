// The node table's place in a JSON text of the writer's layout, and the text without its entries:
// what the reader's fast path and the listing of buffer names read instead of the whole text.
#ifndef TESK_AST_JSON_NODETABLESPLIT_H
#define TESK_AST_JSON_NODETABLESPLIT_H

#include <simdjson.h>

#include <cstddef>
#include <string_view>

namespace vorn {
namespace tesk {
namespace ast {
namespace json {

// How much of the node table the fast path reads at a time: large enough that a window's set-up
// is nothing next to its entries, small enough that a window's text and index stay in the core's
// caches.
constexpr size_t kNodeWindowBytes = 256 << 10;

// Where the writer's layout puts the node table in a text: `head` ends after the colon of the
// first key `"nodes"` followed by an array, whose entries lie in [entriesBegin, entriesEnd)
// before the text's last `]`.
// Found by searching the bytes, not by parsing: a text may put other bytes there, and a reader
// of the pieces must check what it reads (see TreeReaderFastPath.cpp).
struct NodeTableSplit {
  size_t headEnd = 0;
  size_t entriesBegin = 0;
  size_t entriesEnd = 0;
};
bool splitAtNodeTable(std::string_view text, NodeTableSplit &out);
// The text without the node table's entries: `"nodes":[]` in its place, padded for simdjson.
simdjson::padded_string textWithoutNodes(std::string_view text, const NodeTableSplit &split);

}  // namespace json
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_JSON_NODETABLESPLIT_H
