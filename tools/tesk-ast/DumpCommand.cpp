/*
 * Hands the tree to printTree, choosing only how nodes are labelled and how many bytes may be
 * written, and reports a dump that was cut short.
 */
#include "DumpCommand.h"

#include <cstdio>

#include "ast/TreePrinting.h"

namespace tesk_ast_tool {

using namespace vorn;
using namespace vorn::tesk::ast;

bool writeDump(raw_ostream &out, const Node *root, const NodeIds *ids, uint64_t maxBytes) {
  TreePrintOptions options;
  options.maxBytes = maxBytes;
  // Every node of a tree that was read has an id; the address is only a fallback.
  auto writeId = [ids](raw_ostream &os, const Node *node) {
    auto found = ids->find(node);
    if (found == ids->end())
      os << static_cast<const void *>(node);
    else
      os << "#" << (unsigned long)found->second;
  };
  // writeId dereferences `ids`, so it is installed only when there is a table to look in.
  if (ids) {
    options.writeLabel = writeId;
    options.collapseRepeats = true;
  }
  TreePrintStatus status = printTree(out, root, options);
  // Flushing here puts the partial dump out before the message about it.
  out.flush();
  if (status == TreePrintStatus::StoppedAtMaxBytes) {
    std::fprintf(stderr,
                 "tesk-ast: the dump is longer than %llu bytes and was stopped there; "
                 "--max-bytes N raises the bound, --max-bytes 0 removes it\n",
                 (unsigned long long)maxBytes);
    return false;
  }
  return true;
}

}  // namespace tesk_ast_tool
