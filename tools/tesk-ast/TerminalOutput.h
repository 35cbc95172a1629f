// How the command shows diagnostics: in colour or not, and with source lines fitted to the
// terminal they go to.
#ifndef TESK_AST_TOOL_TERMINALOUTPUT_H
#define TESK_AST_TOOL_TERMINALOUTPUT_H

#include <string>

#include "ast/DiagnosticRenderer.h"

namespace tesk_ast_tool {

// Rendering options for diagnostics written to descriptor `fd`. `colorWhen` is "always",
// "never" or "auto": colour only when `fd` is a terminal, TERM is not "dumb" and NO_COLOR is
// unset or empty. On a terminal, source lines fit its width: COLUMNS when it is set to a
// positive number, else the terminal's own size; elsewhere the renderer's fixed width stays.
vorn::tesk::ast::RenderOptions renderOptionsFor(int fd, const std::string &colorWhen);

}  // namespace tesk_ast_tool

#endif  // TESK_AST_TOOL_TERMINALOUTPUT_H
