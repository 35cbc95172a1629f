// The command's words: its subcommands and their options, declared in one place.
#ifndef TESK_AST_TOOL_COMMANDLINE_H
#define TESK_AST_TOOL_COMMANDLINE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tesk_ast_tool {

enum class Command { Dump, Check, Stats, Json, At, Dot, Html };

// What one run of the command is asked to do.
struct Invocation {
  Command command = Command::Check;
  // The JSON file; "-" is standard input.
  std::string file;
  // Each --source argument as given: PATH, or NAME=PATH.
  std::vector<std::string> sources;
  // The directory --source-dir names; empty when not given.
  std::string sourceDir;
  bool pretty = false;
  // When diagnostics are coloured: "auto", "always" or "never".
  std::string colorWhen = "auto";
  // dump: nodes named by their index in the file's nodes table, a node met again as one line.
  bool ids = false;
  // dump: the bound on its output in bytes; 0 for none.
  uint64_t maxBytes = uint64_t(1) << 30;
  // at: the position asked about, as [NAME:]LINE:COLUMN.
  std::string position;
  // The vertices `dot` draws for nodes before it counts the rest in one vertex.
  size_t maxNodes = 5000;
  // The file -o names; empty for standard output.
  std::string output;
};

// Fills `invocation` from the arguments. Returns -1 when the command should go on, otherwise the
// exit status, having printed the help, the version or what is wrong with the arguments.
int parseCommandLine(int argc, char **argv, Invocation &invocation);

}  // namespace tesk_ast_tool

#endif  // TESK_AST_TOOL_COMMANDLINE_H
