/*
 * Turns source text into pointer ranges for single tokens and for spans of them. The constructor
 * splits the text once; take then moves one index, next, forward through the list, while the span
 * functions search the same list from a given token and leave next alone. Tokens are views, so the
 * text has to outlive the cursor and its ranges. A search that fails ends the program through
 * outOfStep.
 */
#include "TokenCursor.h"

#include <cctype>
#include <cstdlib>

#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace example {

namespace {

// The cast matters: isalnum is undefined for a negative char.
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

SMRange rangeOf(StringRef text) {
  return SMRange(SMLoc::getFromPointer(text.begin()), SMLoc::getFromPointer(text.end()));
}

}  // namespace

TokenCursor::TokenCursor(StringRef source) : source(source) {
  size_t i = 0, size = source.size();
  auto add = [&](size_t end, bool word) {
    tokens.push_back({source.substr(i, end - i), word});
    i = end;
  };
  while (i < size) {
    char c = source[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (source.substr(i).starts_with("//")) {
      // The newline is left to the white space branch. Testing for // ahead of punctuation keeps a
      // comment from becoming two / tokens.
      size_t end = source.find('\n', i);
      i = end == StringRef::npos ? size : end;
    } else if (source.substr(i).starts_with("[{")) {
      size_t end = source.find("}]", i);
      add(end == StringRef::npos ? size : end + 2, /*word=*/false);
    } else if (c == '"') {
      size_t end = source.find('"', i + 1);
      add(end == StringRef::npos ? size : end + 1, /*word=*/true);
    } else if (isWordChar(c)) {
      size_t end = i;
      while (end < size && isWordChar(source[end])) ++end;
      add(end, /*word=*/true);
    } else {
      // An arrow stays one token, so its > cannot be mistaken for a closing angle bracket.
      add(i + (source.substr(i).starts_with("->") ? 2 : 1), /*word=*/false);
    }
  }
}

SMRange TokenCursor::take(StringRef text) {
  for (size_t at = next; at < tokens.size(); ++at) {
    if (tokens[at].text == text) {
      next = at + 1;
      return rangeOf(tokens[at].text);
    }
    // Tested after the match, so a wanted word is taken and an unwanted one stops the program.
    // With "return x;" ahead, asking for x fails at return.
    if (tokens[at].word) outOfStep(text, at);
  }
  outOfStep(text, tokens.size());
}

SMRange TokenCursor::spanThrough(SMRange first, StringRef terminator) const {
  size_t at = findTerminator(indexOf(first), terminator);
  return SMRange(first.Start, SMLoc::getFromPointer(tokens[at].text.end()));
}

SMRange TokenCursor::spanBefore(SMRange first, StringRef terminator) const {
  size_t from = indexOf(first);
  size_t at = findTerminator(from, terminator);
  if (at == from) outOfStep("an expression", at);
  // Ending at the previous token leaves out white space and comments before the terminator.
  return SMRange(first.Start, SMLoc::getFromPointer(tokens[at - 1].text.end()));
}

size_t TokenCursor::indexOf(SMRange first) const {
  // Compares addresses, so repeated spellings stay distinct.
  for (size_t at = 0; at < tokens.size(); ++at)
    if (tokens[at].text.begin() == first.Start.getPointer()) return at;
  outOfStep("a token taken before", tokens.size());
}

// From f in "f(a, b), c", a search for a comma skips the one at depth 1 and returns the one after
// the closing bracket. Angle brackets do not change the depth.
size_t TokenCursor::findTerminator(size_t from, StringRef terminator) const {
  int depth = 0;
  for (size_t at = from; at < tokens.size(); ++at) {
    StringRef text = tokens[at].text;
    if (depth == 0 && at != from && text == terminator) return at;
    if (text == "(" || text == "{" || text == "[") ++depth;
    // A closing bracket as the terminator ends the span that `first` opened.
    if ((text == ")" || text == "}" || text == "]") && --depth == 0 && text == terminator)
      return at;
  }
  outOfStep(terminator, tokens.size());
}

void TokenCursor::outOfStep(StringRef expected, size_t at) const {
  const char *where = at < tokens.size() ? tokens[at].text.begin() : source.end();
  unsigned line = 1;
  for (const char *c = source.begin(); c != where; ++c) line += *c == '\n';
  errs() << "example: expected '" << expected << "' at line " << line << " of the module, found '"
         << (at < tokens.size() ? tokens[at].text : StringRef("the end")) << "'\n";
  // abort runs no destructors, so the message is flushed first.
  errs().flush();
  std::abort();
}

}  // namespace example
}  // namespace tesk
}  // namespace vorn
