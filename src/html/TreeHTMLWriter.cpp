// The page is a fixed frame around three data elements: the tree's compact JSON form, what the
// script needs beside it (title, source texts, the kinds' fields), and the script itself. Data
// goes into non-executed <script type="application/json"> elements and is read with JSON.parse,
// so the script builds every element itself and sets every text with textContent.
#include <string>

#include "ExplorerAssets.h"
#include "KindFieldTable.h"
#include "ScriptData.h"
#include "ast/TreeHTML.h"
#include "ast/TreeJSON.h"
#include "support/SourceManager.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

constexpr char kDefaultTitle[] = "Tesk tree";

// The id in `sources` of the first buffer called `name`, 0 when there is none.
unsigned findBufferNamed(const SourceManager &sources, StringRef name) {
  for (unsigned id = 1; id <= sources.getNumBuffers(); ++id)
    if (sources.getBufferName(id) == name) return id;
  return 0;
}

// {"title": ..., "sources": [text or null, ...], "fields": {...}}: a text for each name of the
// JSON form's buffer table, in its order, null for a name the manager does not hold.
void writePageData(raw_ostream &os, const Node *root, StringRef json, StringRef title,
                   const SourceManager *sources) {
  os << "{\"title\":";
  html::writeByteString(os, title);
  os << ",\"sources\":[";
  bool first = true;
  listTreeJSONBuffers(json, [&](StringRef name) {
    os << (first ? "" : ",");
    first = false;
    unsigned id = sources ? findBufferNamed(*sources, name) : 0;
    if (id)
      html::writeByteString(os, sources->getBufferText(id));
    else
      os << "null";
  });
  os << "],\"fields\":";
  html::writeKindFieldTable(os, root);
  os << '}';
}

}  // namespace

void writeTreeHTML(raw_ostream &os, const Node *root, const HTMLWriteOptions &options) {
  std::string json;
  {
    raw_buffered_string_ostream jsonStream(json, 1 << 16);
    JSONWriteOptions jsonOptions;
    jsonOptions.sources = options.sources;
    writeTreeJSON(jsonStream, root, jsonOptions);
  }
  StringRef title = options.title.empty() ? kDefaultTitle : options.title;

  os << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "script-src '"
     << html::kExplorerScriptHash << "'; style-src '" << html::kExplorerStyleHash
     << "'; base-uri 'none'; form-action 'none'\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  html::writeHTMLText(os, title);
  os << "</title>\n<style>" << html::kExplorerStyle << "</style>\n</head>\n<body>\n"
     << "<script type=\"application/json\" id=\"tesk-tree\">";
  html::writeJSONForScript(os, json);
  os << "</script>\n<script type=\"application/json\" id=\"tesk-page\">";
  writePageData(os, root, json, title, options.sources);
  os << "</script>\n<script>" << html::kExplorerScript << "</script>\n</body>\n</html>\n";
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
