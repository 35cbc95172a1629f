// The command's exit statuses besides 0 for success.
#ifndef TESK_AST_TOOL_EXITSTATUS_H
#define TESK_AST_TOOL_EXITSTATUS_H

namespace tesk_ast_tool {

// Input that is invalid, unreadable or too large to hold.
constexpr int kInvalidInput = 1;
// Arguments the command does not understand.
constexpr int kBadUsage = 2;

}  // namespace tesk_ast_tool

#endif  // TESK_AST_TOOL_EXITSTATUS_H
