#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include "ExitStatus.h"
#include "ast/Version.h"

namespace tesk_ast_tool {

int parseCommandLine(int argc, char **argv, Invocation &invocation) {
  CLI::App app("Reads a Tesk syntax tree in its JSON form.", "tesk-ast");
  app.set_version_flag("--version", TESK_AST_VERSION_STRING);
  app.require_subcommand(1);

  struct Subcommand {
    Command command;
    const char *name, *description;
  };
  static constexpr Subcommand kSubcommands[] = {
      {Command::Dump, "dump", "write the indented dump of the tree"},
      {Command::Check, "check", "check the file; errors show line and column"},
      {Command::Stats, "stats", "count nodes per kind, types and arena bytes"},
      {Command::Json, "json", "write the tree again in the canonical form"},
  };
  CLI::App *parsers[std::size(kSubcommands)];
  for (size_t i = 0; i != std::size(kSubcommands); ++i) {
    CLI::App *sub = app.add_subcommand(kSubcommands[i].name, kSubcommands[i].description);
    sub->add_option("FILE", invocation.file, "the JSON file, or - for standard input")->required();
    sub->add_option("--source", invocation.sources,
                    "a source file the tree's ranges refer to, named by this path");
    if (kSubcommands[i].command == Command::Json)
      sub->add_flag("--pretty", invocation.pretty, "one table entry per line");
    parsers[i] = sub;
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &error) {
    int status = app.exit(error);
    return status == 0 ? 0 : kBadUsage;
  }
  for (size_t i = 0; i != std::size(kSubcommands); ++i)
    if (parsers[i]->parsed()) invocation.command = kSubcommands[i].command;
  return -1;
}

}  // namespace tesk_ast_tool
