/*
 * Turns the argument vector into an Invocation with CLI11. One table of subcommands drives the
 * parsers, the list printed after an error, and the step from the parser that matched back to its
 * Command. The options of every subcommand write straight into the same Invocation, which works
 * because at most one subcommand is accepted per run. Words the top level does not know are kept
 * during the parse and reported afterwards.
 */
#include "CommandLine.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iterator>

#include "ExitStatus.h"
#include "ast/Version.h"

namespace tesk_ast_tool {
namespace {

struct Subcommand {
  Command command;
  const char *name, *description;
};

// The order here is the order of the printed list, and a row's index also finds its parser in
// parseCommandLine. A new command needs a row here and a case in addOwnOptions.
constexpr Subcommand kSubcommands[] = {
    {Command::Dump, "dump", "write the indented dump of the tree"},
    {Command::Check, "check", "check the file; errors show line and column"},
    {Command::Stats, "stats", "count nodes per kind, types and arena bytes"},
    {Command::Json, "json", "write the tree again in the canonical form"},
    {Command::At, "at", "list the nodes that hold a source position, outermost first"},
    {Command::Dot, "dot", "write the tree as a Graphviz digraph (dot -Tsvg draws it)"},
    {Command::Html, "html", "write the tree's explorer page, linked to its source"},
};

constexpr const char *kSourceHelp =
    "a source file the tree's ranges refer to (repeatable): PATH names the buffer by the path as "
    "given, NAME=PATH reads the buffer NAME from PATH. An argument that names an existing file "
    "as a whole is a PATH even when it holds '='; otherwise it splits at its first '='";
constexpr const char *kSourceDirHelp =
    "read each buffer the JSON names from DIR joined with its name, unless --source gives it; "
    "absolute names and names with a '..' component are refused";

constexpr const char *kColorHelp =
    "colour in diagnostics: always, never, or auto (only on a terminal, and not with TERM=dumb "
    "or NO_COLOR set)";

// Digits only: an unsigned conversion would take "-1" as 2^64 - 1.
std::string checkByteCount(const std::string &text) {
  // CLI11 takes an empty result as accepted and any other text as the error. The empty argument is
  // tested apart because find_first_not_of finds nothing wrong in it: "12" passes, while "" and
  // "1k" are refused.
  bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  return digits ? std::string() : "--max-bytes takes a number of bytes, not '" + text + "'";
}
// A number of nodes: digits only, so that "-1" is refused rather than wrapped to "no limit".
const CLI::Validator kCount(
    [](std::string &text) {
      // Same contract as checkByteCount. The validator's empty description adds nothing to the
      // option's line in the help.
      bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
      return digits ? std::string() : "'" + text + "' is not a number of nodes";
    },
    "");

// Options every subcommand takes.
void addInputOptions(CLI::App &command, Invocation &invocation) {
  // A name without dashes makes a positional argument.
  command.add_option("FILE", invocation.file, "the JSON file, or - for standard input")->required();
  command.add_option("--source", invocation.sources, kSourceHelp)->type_name("PATH|NAME=PATH");
  command.add_option("--source-dir", invocation.sourceDir, kSourceDirHelp)->type_name("DIR");
  // The default shown in the help is read from `colorWhen` at this point, so the Invocation must
  // hold its defaults before parsing starts.
  command.add_option("--color", invocation.colorWhen, kColorHelp)
      ->check(CLI::IsMember({"auto", "always", "never"}))
      ->capture_default_str();
}

// Options of one subcommand only.
void addOwnOptions(const Subcommand &subcommand, CLI::App &command, Invocation &invocation) {
  // There is no default case, so a compiler that warns about unhandled enumerators points here
  // when a Command is added.
  switch (subcommand.command) {
    case Command::Json:
      command.add_flag("--pretty", invocation.pretty, "one table entry per line");
      break;
    case Command::Dot:
      // The check sees the text before it is converted to a number.
      command
          .add_option("--max-nodes", invocation.maxNodes, "draw at most N nodes, count the rest")
          ->type_name("N")
          ->check(kCount)
          ->capture_default_str();
      break;
    case Command::Html:
      command.add_option("-o,--output", invocation.output, "write the page to OUT")
          ->type_name("OUT");
      break;
    case Command::Dump:
      command.add_flag("--ids", invocation.ids,
                       "name nodes #ID by their index in the file's nodes table, and show a node "
                       "met again as one line");
      command
          .add_option("--max-bytes", invocation.maxBytes,
                      "stop past this many bytes of output (0: no bound)")
          ->check(checkByteCount)
          ->capture_default_str();
      break;
    case Command::At:
      // The second positional, since addInputOptions has already added FILE: `at tree.json 3:7`
      // gives FILE `tree.json` and POSITION `3:7`.
      command
          .add_option("POSITION", invocation.position,
                      "LINE:COLUMN in the one source given (1-based, the column in bytes), or "
                      "NAME:LINE:COLUMN in the source buffer NAME")
          ->required();
      break;
    case Command::Check:
    case Command::Stats:
      break;
  }
}

void printSubcommands(std::FILE *out) {
  std::fputs("The commands are:\n", out);
  // The column is six wide; a longer name would push its description out of line.
  for (const Subcommand &subcommand : kSubcommands)
    std::fprintf(out, "  %-6s %s\n", subcommand.name, subcommand.description);
  std::fputs("Run 'tesk-ast COMMAND --help' for a command's options.\n", out);
}

// Says what stands where a subcommand should: `remaining` holds the words the top level did not
// take, none when no subcommand was given at all.
int reportMissingSubcommand(const std::vector<std::string> &remaining) {
  // A bare "--" only separates arguments, so it is passed over: from "--", "dmp" the word named is
  // "dmp". The pointer refers into `remaining`.
  const std::string *word = nullptr;
  for (const std::string &argument : remaining)
    if (argument != "--") {
      word = &argument;
      break;
    }
  // A lone "-" counts as a command, not an option, hence the size test.
  if (!word)
    std::fputs("tesk-ast: no command given\n", stderr);
  else if (word->size() > 1 && (*word)[0] == '-')
    std::fprintf(stderr, "tesk-ast: unknown option '%s'\n", word->c_str());
  else
    std::fprintf(stderr, "tesk-ast: unknown command '%s'\n", word->c_str());
  printSubcommands(stderr);
  return kBadUsage;
}

}  // namespace

// Returns -1 when `invocation` is filled in and the command should run. Any other value is the
// exit status to end with: 0 after help or the version, kBadUsage after a mistake.
int parseCommandLine(int argc, char **argv, Invocation &invocation) {
  CLI::App app("Reads a Tesk syntax tree in its JSON form.", "tesk-ast");
  app.set_version_flag("--version", TESK_AST_VERSION_STRING);

  // Indexed like kSubcommands; `app` owns the parsers.
  CLI::App *parsers[std::size(kSubcommands)];
  for (size_t i = 0; i != std::size(kSubcommands); ++i) {
    parsers[i] = app.add_subcommand(kSubcommands[i].name, kSubcommands[i].description);
    addInputOptions(*parsers[i], invocation);
    addOwnOptions(kSubcommands[i], *parsers[i], invocation);
    parsers[i]->allow_extras(false);
  }
  // The top level keeps what it does not understand instead of failing, so that a word which is
  // no subcommand can be named; each subcommand still refuses words it does not take.
  app.require_subcommand(0, 1);
  app.allow_extras();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &error) {
    // Help and version requests also arrive as exceptions. exit() prints the fitting text and
    // gives 0 for those two; CLI11's various error codes are folded into kBadUsage.
    int status = app.exit(error);
    return status == 0 ? 0 : kBadUsage;
  }
  std::vector<std::string> remaining = app.remaining();
  // Leftover words win over a subcommand that did parse: `--foo dump tree.json` reports the
  // unknown option `--foo` and runs nothing.
  if (remaining.empty())
    for (size_t i = 0; i != std::size(kSubcommands); ++i)
      if (parsers[i]->parsed()) {
        invocation.command = kSubcommands[i].command;
        return -1;
      }
  // Reached with leftover words, or with none when no subcommand was given, which the minimum of 0
  // above lets through the parse.
  return reportMissingSubcommand(remaining);
}

}  // namespace tesk_ast_tool
