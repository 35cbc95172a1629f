// The names in a JSON text's `buffers` table, found by simdjson's on-demand parser, which
// builds no tree of the document and stops once the table is read.
#include <simdjson.h>

#include <string_view>
#include <vector>

#include "ast/TreeJSON.h"

namespace vorn {
namespace tesk {
namespace ast {

bool listTreeJSONBuffers(StringRef text, function_ref<void(StringRef)> each) {
  simdjson::padded_string padded(text.data(), text.size());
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

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
