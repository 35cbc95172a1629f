// Locations in the example's source by position: the text is split into tokens once, and the
// builder takes them in the order they appear, so every range it makes names the token it means.
#ifndef TESK_AST_EXAMPLES_TOKENCURSOR_H
#define TESK_AST_EXAMPLES_TOKENCURSOR_H

#include <vector>

#include "support/SMLoc.h"
#include "support/StringRef.h"

namespace vorn {
namespace tesk {
namespace example {

// Tokens: words (identifiers and numbers), string literals, native code blocks `[{ ... }]`,
// `->` and single punctuation characters. Comments and white space separate them.
class TokenCursor {
 public:
  explicit TokenCursor(StringRef source);

  // Takes the next token spelt `text` and returns its range. Only punctuation and code blocks
  // may be passed over on the way; a word or string in between means the builder is out of step
  // with the source, and the program stops, naming the line.
  SMRange take(StringRef text);

  // From the start of `first` to the end of the next `terminator` outside brackets opened after
  // `first`, the terminator included (`Through`) or not (`Before`). Takes nothing.
  SMRange spanThrough(SMRange first, StringRef terminator) const;
  SMRange spanBefore(SMRange first, StringRef terminator) const;

  // From `first` to the end of `last`.
  static SMRange join(SMRange first, SMRange last) { return SMRange(first.Start, last.End); }

 private:
  struct Token {
    StringRef text;
    bool word;  // must be taken, never passed over
  };
  size_t indexOf(SMRange first) const;
  size_t findTerminator(size_t from, StringRef terminator) const;
  [[noreturn]] void outOfStep(StringRef expected, size_t at) const;

  StringRef source;
  std::vector<Token> tokens;
  size_t next = 0;
};

}  // namespace example
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_EXAMPLES_TOKENCURSOR_H
