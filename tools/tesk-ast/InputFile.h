// Reading the files the command is given.
#ifndef TESK_AST_TOOL_INPUTFILE_H
#define TESK_AST_TOOL_INPUTFILE_H

#include <string>

namespace tesk_ast_tool {

// Reads the whole of `path` ("-" for standard input) into `text`; false when it cannot.
bool readInput(const std::string &path, std::string &text);

}  // namespace tesk_ast_tool

#endif  // TESK_AST_TOOL_INPUTFILE_H
