// Reading the files the command is given, with the system's reason when that fails.
#ifndef TESK_AST_TOOL_INPUTFILE_H
#define TESK_AST_TOOL_INPUTFILE_H

#include <string>

namespace tesk_ast_tool {

// Reads the whole of `path` ("-" for standard input) into `text`. On failure returns false and
// sets `reason` to what went wrong: the system's text for the error ("No such file or
// directory", "Is a directory", "Permission denied", ...) or "out of memory" with the size when
// the text does not fit.
bool readInput(const std::string &path, std::string &text, std::string &reason);

}  // namespace tesk_ast_tool

#endif  // TESK_AST_TOOL_INPUTFILE_H
