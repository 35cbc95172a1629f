#include "PositionCommand.h"

#include <cstdio>
#include <cstdlib>

#include "ExitStatus.h"
#include "ast/LocationIndex.h"

using namespace vorn;
using namespace vorn::tesk::ast;

namespace tesk_ast_tool {
namespace {

// A 1-based number of at most nine digits, so that it fits in an unsigned.
bool parseNumber(const std::string &text, unsigned &number) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  number = unsigned(std::strtoul(text.c_str(), nullptr, 10));
  return number != 0;
}

// Splits NAME:LINE:COLUMN from the right, so that a buffer name may hold ':' itself.
bool parsePosition(const std::string &position, std::string &name, unsigned &line,
                   unsigned &column) {
  size_t second = position.rfind(':');
  if (second == std::string::npos || second == 0) return false;
  size_t first = position.rfind(':', second - 1);
  size_t lineStart = first == std::string::npos ? 0 : first + 1;
  name = first == std::string::npos ? std::string() : position.substr(0, first);
  return parseNumber(position.substr(lineStart, second - lineStart), line) &&
         parseNumber(position.substr(second + 1), column);
}

// The source buffer the position names: the one named, or the only one.
unsigned findSource(const SourceManager &sources, unsigned numSources, const std::string &name) {
  if (name.empty()) return numSources == 1 ? 1 : 0;
  for (unsigned id = 1; id <= numSources; ++id)
    if (sources.getBufferName(id) == StringRef(name)) return id;
  return 0;
}

}  // namespace

int writeNodesAt(raw_ostream &out, const SourceManager &sources, unsigned numSources,
                 const Node *root, const std::string &position) {
  std::string name;
  unsigned line = 0, column = 0;
  if (!parsePosition(position, name, line, column)) {
    std::fprintf(stderr, "tesk-ast: '%s' is no position: write LINE:COLUMN or NAME:LINE:COLUMN\n",
                 position.c_str());
    return kBadUsage;
  }
  unsigned buffer = findSource(sources, numSources, name);
  if (!buffer) {
    if (name.empty())
      std::fprintf(stderr, "tesk-ast: %u sources are given: name the buffer as NAME:%u:%u\n",
                   numSources, line, column);
    else
      std::fprintf(stderr, "tesk-ast: no source named '%s' is given\n", name.c_str());
    return kInvalidInput;
  }
  SMLoc lineStart = sources.getLineStart(buffer, line);
  StringRef lineText = lineStart.isValid() ? sources.getLineText(lineStart) : StringRef();
  // The column just past the line's last byte names its terminator, which nodes may hold too.
  if (!lineStart.isValid() || column > lineText.size() + 1) {
    std::fprintf(stderr, "tesk-ast: '%s' has no line %u with a column %u\n",
                 sources.getBufferName(buffer).str().c_str(), line, column);
    return kInvalidInput;
  }
  NodePath path = findNodesAt(root, SMLoc::getFromPointer(lineStart.getPointer() + column - 1));
  if (path.empty()) {
    std::fprintf(stderr, "tesk-ast: no node holds %s\n", position.c_str());
    return kInvalidInput;
  }
  printNodePath(out, path, sources);
  return 0;
}

}  // namespace tesk_ast_tool
