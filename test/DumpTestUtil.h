// Helpers for comparing tree dumps as whole texts: addresses differ between runs, so each
// distinct address becomes A1, A2, ... in order of first appearance.
#ifndef TESK_AST_TEST_DUMPTESTUTIL_H
#define TESK_AST_TEST_DUMPTESTUTIL_H

#include <map>
#include <string>

#include "ast/Nodes.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace testing {

inline bool isLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Replaces every "0x" followed by lowercase hex digits; the same address keeps its label.
inline std::string normalizeAddresses(const std::string &text) {
  std::map<std::string, std::string> labels;
  std::string result;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '0' && i + 2 < text.size() && text[i + 1] == 'x' &&
        isLowerHexDigit(text[i + 2])) {
      size_t end = i + 2;
      while (end < text.size() && isLowerHexDigit(text[end])) ++end;
      std::string address = text.substr(i, end - i);
      auto inserted = labels.emplace(address, "A" + std::to_string(labels.size() + 1));
      result += inserted.first->second;
      i = end;
    } else {
      result += text[i++];
    }
  }
  return result;
}

// The dump of `node` with its addresses normalised.
inline std::string dump(const Node *node) {
  std::string text;
  raw_string_ostream os(text);
  node->print(os);
  return normalizeAddresses(text);
}

}  // namespace testing
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_TEST_DUMPTESTUTIL_H
