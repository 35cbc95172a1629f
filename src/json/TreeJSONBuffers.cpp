// The names in a JSON text's `buffers` table, found by simdjson's on-demand parser, which
// builds no tree of the document and stops once the table is read. The node table, by far the
// largest part of a text and one that names no buffer, is left out when the text has the
// writer's layout: then neither a copy nor an index of the whole text is made.
#include <simdjson.h>

#include <string_view>
#include <vector>

#include "NodeTableSplit.h"
#include "ast/TreeJSON.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

bool listBuffers(const simdjson::padded_string &padded, function_ref<void(StringRef)> each) {
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document document;
  simdjson::ondemand::object top;
  simdjson::ondemand::array buffers;
  if (parser.iterate(padded).get(document) || document.get_object().get(top) ||
      top.find_field_unordered("buffers").get_array().get(buffers))
    return false;
  // Collected first, so that a fault halfway leaves `each` uncalled.
  std::vector<std::string_view> names;
  for (auto entry : buffers) {
    std::string_view name;
    if (entry.get_string().get(name)) return false;
    names.push_back(name);
  }
  for (std::string_view name : names) each(StringRef(name.data(), name.size()));
  return true;
}

}  // namespace

bool listTreeJSONBuffers(StringRef text, function_ref<void(StringRef)> each) {
  // The reader skips a byte order mark before the text; a listing of the same text must too.
  constexpr StringRef kByteOrderMark("\xEF\xBB\xBF", 3);
  if (text.starts_with(kByteOrderMark)) text = text.drop_front(kByteOrderMark.size());
  std::string_view whole(text.data(), text.size());
  json::NodeTableSplit split;
  if (json::splitAtNodeTable(whole, split)) {
    simdjson::padded_string head = json::textWithoutNodes(whole, split);
    if (head.data() && listBuffers(head, each)) return true;
  }
  return listBuffers(simdjson::padded_string(text.data(), text.size()), each);
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
