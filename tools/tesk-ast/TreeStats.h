// The counts `tesk-ast stats` prints.
#ifndef TESK_AST_TOOL_TREESTATS_H
#define TESK_AST_TOOL_TREESTATS_H

namespace vorn {
class raw_ostream;
namespace tesk {
namespace ast {
class Context;
class Node;
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

namespace tesk_ast_tool {

// Nodes per kind, distinct types and the arena's bytes of the tree at `root`.
void printStats(vorn::raw_ostream &os, vorn::tesk::ast::Context &context,
                const vorn::tesk::ast::Node *root);

}  // namespace tesk_ast_tool

#endif  // TESK_AST_TOOL_TREESTATS_H
