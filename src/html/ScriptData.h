// Texts put inside the page's data elements (<script type="application/json">). The HTML parser
// ends such an element at the first "</script" and treats "<!--" specially, so no '<' may reach
// it: every one is written as the JSON escape \u003c, which JSON.parse turns back into '<'.
#ifndef TESK_AST_HTML_SCRIPTDATA_H
#define TESK_AST_HTML_SCRIPTDATA_H

#include "support/StringRef.h"

namespace vorn {
class raw_ostream;

namespace tesk {
namespace ast {
namespace html {

// Copies the JSON text `json` with each '<' escaped. In JSON a '<' can stand only inside a
// string, where the escape means the same character.
void writeJSONForScript(raw_ostream &os, StringRef json);

// Writes `text` as a JSON string that keeps its bytes countable: well-formed UTF-8 as it is, and
// each byte that is not part of well-formed UTF-8 as the lone surrogate \uDC80 + (byte - 0x80),
// one UTF-16 unit standing for one byte, so the page can map byte offsets to characters exactly.
void writeByteString(raw_ostream &os, StringRef text);

// Writes `text` as HTML text content, with '&', '<', '>' and '"' as character references.
void writeHTMLText(raw_ostream &os, StringRef text);

}  // namespace html
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_HTML_SCRIPTDATA_H
