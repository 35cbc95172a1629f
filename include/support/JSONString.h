// JSON string literals from arbitrary bytes.
#ifndef VORN_SUPPORT_JSONSTRING_H
#define VORN_SUPPORT_JSONSTRING_H

#include "support/Compiler.h"
#include "support/StringRef.h"
#include "support/raw_ostream.h"

namespace vorn {

/// Writes `text` as a quoted JSON string: quotes and backslashes escaped, control characters as
/// `\b` `\f` `\n` `\r` `\t` or `\u00XX`, well-formed UTF-8 kept as it is, and every byte that is
/// not part of a well-formed UTF-8 sequence replaced by U+FFFD, so the output is always valid JSON
/// in UTF-8.
VORN_EXPORT void writeJSONString(raw_ostream &os, StringRef text);

}  // namespace vorn

#endif  // VORN_SUPPORT_JSONSTRING_H
