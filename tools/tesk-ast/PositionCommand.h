// `tesk-ast at`: the nodes that hold a position of a source buffer, from the root down to the
// innermost.
#ifndef TESK_AST_TOOL_POSITIONCOMMAND_H
#define TESK_AST_TOOL_POSITIONCOMMAND_H

#include <string>

#include "ast/Nodes.h"
#include "support/SourceManager.h"
#include "support/raw_ostream.h"

namespace tesk_ast_tool {

// Writes the path to the innermost node holding `position` to `out`, one node per line.
// `position` is LINE:COLUMN (1-based, the column in bytes) when exactly one of the first
// `numSources` buffers of `sources` is a source, NAME:LINE:COLUMN otherwise. Returns 0, or
// kInvalidInput with a message on standard error when the position names no byte of a source or
// no node holds it, or kBadUsage when it is not written as a position.
int writeNodesAt(vorn::raw_ostream &out, const vorn::SourceManager &sources, unsigned numSources,
                 const vorn::tesk::ast::Node *root, const std::string &position);

}  // namespace tesk_ast_tool

#endif  // TESK_AST_TOOL_POSITIONCOMMAND_H
