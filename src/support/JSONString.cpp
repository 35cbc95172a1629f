/*
 * Writes text as a quoted JSON string, passing valid UTF-8 through and replacing only bytes that
 * need an escape or are malformed.
 */
#include "support/JSONString.h"

#include "support/UTF8.h"

namespace vorn {

void writeJSONString(raw_ostream &os, StringRef text) {
  static const char hexDigits[] = "0123456789abcdef";
  os << '"';
  const auto *cur = reinterpret_cast<const unsigned char *>(text.data());
  const auto *end = cur + text.size();
  // Runs of bytes that stand for themselves go out in one write each.
  const auto *run = cur;
  // Does not advance `run`; after a replacement the loop must move it past the replaced byte, or
  // old bytes would be written again.
  auto flushRun = [&] {
    if (run != cur) os.write(reinterpret_cast<const char *>(run), size_t(cur - run));
  };
  while (cur != end) {
    unsigned char byte = *cur;
    if (byte >= 0x20 && byte != '"' && byte != '\\' && byte < 0x80) {
      ++cur;
      continue;
    }
    if (byte >= 0x80) {
      if (size_t length = detail::validUTF8Length(cur, end)) {
        cur += length;
        continue;
      }
      flushRun();
      os.write("\xEF\xBF\xBD", 3);
      // Skips a single byte, so two stray bytes give two replacement characters and decoding
      // resumes at the very next byte.
      run = ++cur;
      continue;
    }
    flushRun();
    switch (byte) {
      case '"':
        os.write("\\\"", 2);
        break;
      case '\\':
        os.write("\\\\", 2);
        break;
      case '\b':
        os.write("\\b", 2);
        break;
      case '\f':
        os.write("\\f", 2);
        break;
      case '\n':
        os.write("\\n", 2);
        break;
      case '\r':
        os.write("\\r", 2);
        break;
      case '\t':
        os.write("\\t", 2);
        break;
      default: {
        char escaped[6] = {'\\', 'u', '0', '0', hexDigits[byte >> 4], hexDigits[byte & 15]};
        os.write(escaped, 6);
      }
    }
    run = ++cur;
  }
  flushRun();
  os << '"';
}

}  // namespace vorn
