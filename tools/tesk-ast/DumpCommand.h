// `tesk-ast dump`: the indented dump, with nodes named by their ids in the file when asked, and
// a bound on the size of what it writes.
#ifndef TESK_AST_TOOL_DUMPCOMMAND_H
#define TESK_AST_TOOL_DUMPCOMMAND_H

#include <cstdint>
#include <unordered_map>

#include "ast/Nodes.h"
#include "support/raw_ostream.h"

namespace tesk_ast_tool {

// Each node read, by its index in the file's `nodes` table.
using NodeIds = std::unordered_map<const vorn::tesk::ast::Node *, size_t>;

// Writes the dump of `root` to `out`. With `ids`, each node shows as `#id` in place of its
// address and a node met again is one line. Past `maxBytes` (0: no bound) it stops with a
// message on standard error and returns false.
bool writeDump(vorn::raw_ostream &out, const vorn::tesk::ast::Node *root, const NodeIds *ids,
               uint64_t maxBytes);

}  // namespace tesk_ast_tool

#endif  // TESK_AST_TOOL_DUMPCOMMAND_H
