/*
 * Escapes text for the places it takes in the page: finished JSON, raw bytes turned into a JSON
 * string, and HTML text. The two JSON writers copy unchanged stretches whole and stop only at a
 * character that needs an escape.
 */
#include "ScriptData.h"

#include "support/UTF8.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace html {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void writeUnicodeEscape(raw_ostream &os, unsigned unit) {
  char escape[6] = {'\\',
                    'u',
                    kHexDigits[(unit >> 12) & 15],
                    kHexDigits[(unit >> 8) & 15],
                    kHexDigits[(unit >> 4) & 15],
                    kHexDigits[unit & 15]};
  os.write(escape, sizeof escape);
}

}  // namespace

void writeJSONForScript(raw_ostream &os, StringRef json) {
  size_t start = 0;
  for (size_t at = json.find('<'); at != StringRef::npos; at = json.find('<', start)) {
    os << json.substr(start, at - start);
    writeUnicodeEscape(os, '<');
    start = at + 1;
  }
  os << json.substr(start);
}

void writeByteString(raw_ostream &os, StringRef text) {
  const auto *cur = reinterpret_cast<const unsigned char *>(text.data());
  const auto *end = cur + text.size();
  os << '"';
  // Bytes from run up to cur are accepted but not yet written; flush writes them and must come
  // before any escape to keep the order.
  const unsigned char *run = cur;
  auto flush = [&] { os.write(reinterpret_cast<const char *>(run), size_t(cur - run)); };
  while (cur != end) {
    unsigned char byte = *cur;
    if (byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\' && byte != '<') {
      ++cur;
      continue;
    }
    if (byte >= 0x80) {
      // A sequence is accepted whole; on length 0 just this one byte is escaped and the next is
      // examined afresh.
      if (size_t length = vorn::detail::validUTF8Length(cur, end)) {
        cur += length;
        continue;
      }
    }
    flush();
    switch (byte) {
      case '"':
        os << "\\\"";
        break;
      case '\\':
        os << "\\\\";
        break;
      case '\n':
        os << "\\n";
        break;
      case '\t':
        os << "\\t";
        break;
      default:
        writeUnicodeEscape(os, byte >= 0x80 ? 0xDC00 + byte : byte);
        break;
    }
    run = ++cur;
  }
  flush();
  os << '"';
}

void writeHTMLText(raw_ostream &os, StringRef text) {
  for (char c : text) {
    switch (c) {
      case '&':
        os << "&amp;";
        break;
      case '<':
        os << "&lt;";
        break;
      case '>':
        os << "&gt;";
        break;
      case '"':
        os << "&quot;";
        break;
      default:
        os << c;
    }
  }
}

}  // namespace html
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
