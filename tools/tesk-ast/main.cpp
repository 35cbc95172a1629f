// tesk-ast: the command-line face of the JSON form of trees.
//
//   tesk-ast dump FILE [--ids] [--max-bytes N]   the indented dump
//   tesk-ast check FILE         nothing on success; errors with line, column and caret
//   tesk-ast stats FILE         nodes per kind, distinct types, arena bytes
//   tesk-ast json FILE [--pretty]   the canonical rewrite
//
// FILE "-" is standard input. `--source PATH` (repeatable) makes a source buffer of that name
// known, so that ranges into it are kept. `--color=auto|always|never` colours diagnostics.
// Exit status: 0 on success, 1 on invalid or unreadable input, 2 on bad usage.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DumpCommand.h"
#include "TerminalOutput.h"
#include "ast/Context.h"
#include "ast/DiagnosticRenderer.h"
#include "ast/NodeKind.h"
#include "ast/Nodes.h"
#include "ast/TreeJSON.h"
#include "ast/Types.h"
#include "ast/Version.h"
#include "qorv/Context.h"
#include "support/SourceManager.h"
#include "support/raw_ostream.h"

using namespace vorn;
using namespace vorn::tesk::ast;
using vorn::tesk::ast::detail::NodeKind;
using vorn::tesk::ast::detail::NodeKindTable;

namespace {

constexpr int kInvalidInput = 1;
constexpr int kBadUsage = 2;

bool readInput(const std::string &path, std::string &text) {
  if (path == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return !std::cin.bad();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream contents;
  contents << in.rdbuf();
  text = contents.str();
  return !in.bad();
}

const char *kindName(NodeKind kind) {
  static constexpr const char *kNames[] = {
#define NODE(Class, Base) #Class,
#include "ast/NodeKinds.def"
      "<unknown>"};
  return kNames[unsigned(kind)];
}

// The distinct types the tree holds, their components included.
size_t countTypes(const Node *root) {
  std::set<const void *> seen;
  std::vector<Type> pending;
  auto add = [&](Type type) {
    if (type && seen.insert(type.getAsOpaquePointer()).second) pending.push_back(type);
  };
  root->walk([&](const Node *node) {
    if (auto *expr = dyn_cast<Expr>(node)) add(expr->getType());
    if (auto *var = dyn_cast<VariableDecl>(node)) add(var->getType());
    if (auto *constraint = dyn_cast<UserConstraintDecl>(node)) add(constraint->getResultType());
    if (auto *rewrite = dyn_cast<UserRewriteDecl>(node)) add(rewrite->getResultType());
  });
  while (!pending.empty()) {
    Type type = pending.back();
    pending.pop_back();
    if (RangeType::classof(type)) add(RangeType(type.getImpl()).getElementType());
    if (TupleType::classof(type))
      for (Type element : TupleType(type.getImpl()).getElementTypes()) add(element);
  }
  return seen.size();
}

void printStats(raw_ostream &os, Context &context, const Node *root) {
  unsigned counts[size_t(NodeKind::Unknown) + 1] = {};
  size_t total = 0;
  root->walk([&](const Node *node) {
    ++counts[unsigned(NodeKindTable::get().lookup(node->getTypeID()))];
    ++total;
  });
  os << "nodes: " << (unsigned long)total << "\n";
  for (unsigned kind = 0; kind != unsigned(NodeKind::Unknown); ++kind)
    if (counts[kind]) os << "  " << kindName(NodeKind(kind)) << ": " << counts[kind] << "\n";
  os << "types: " << (unsigned long)countTypes(root) << "\n";
  os << "arena bytes: " << (unsigned long)context.getArena().getBytesRequested() << " requested, "
     << (unsigned long)context.getArena().getTotalMemory() << " in slabs\n";
}

}  // namespace

int main(int argc, char **argv) {
  CLI::App app("Reads a Tesk syntax tree in its JSON form.", "tesk-ast");
  app.set_version_flag("--version", TESK_AST_VERSION_STRING);
  app.require_subcommand(1);

  std::string file;
  std::vector<std::string> sourcePaths;
  bool pretty = false;
  std::string colorWhen = "auto";
  bool ids = false;
  uint64_t maxBytes = tesk_ast_tool::kDefaultDumpBytes;
  auto addInput = [&](CLI::App *command) {
    command->add_option("FILE", file, "the JSON file, or - for standard input")->required();
    command->add_option("--source", sourcePaths,
                        "a source file the tree's ranges refer to, named by this path");
    command->add_option("--color", colorWhen, "colour in diagnostics: auto, always or never")
        ->check(CLI::IsMember({"auto", "always", "never"}));
  };
  CLI::App *dump = app.add_subcommand("dump", "write the indented dump of the tree");
  CLI::App *check = app.add_subcommand("check", "check the file; errors show line and column");
  CLI::App *stats = app.add_subcommand("stats", "count nodes per kind, types and arena bytes");
  CLI::App *json = app.add_subcommand("json", "write the tree again in the canonical form");
  for (CLI::App *command : {dump, check, stats, json}) addInput(command);
  json->add_flag("--pretty", pretty, "one table entry per line");
  dump->add_flag("--ids", ids,
                 "name nodes #ID by their index in the file's nodes table, and show a node met "
                 "again as one line");
  dump->add_option("--max-bytes", maxBytes, "stop past this many bytes of output (0: no bound)")
      ->check([](const std::string &text) {
        // Digits only: an unsigned conversion would take "-1" as 2^64 - 1.
        bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        return digits ? std::string() : "--max-bytes takes a number of bytes, not '" + text + "'";
      })
      ->capture_default_str();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &error) {
    int status = app.exit(error);
    return status == 0 ? 0 : kBadUsage;
  }

  SourceManager sources;
  for (const std::string &path : sourcePaths) {
    std::string text;
    if (!readInput(path, text)) {
      std::fprintf(stderr, "tesk-ast: cannot read source file '%s'\n", path.c_str());
      return kInvalidInput;
    }
    sources.addBuffer(path, std::move(text));
  }
  std::string text;
  if (!readInput(file, text)) {
    std::fprintf(stderr, "tesk-ast: cannot read '%s'\n", file.c_str());
    return kInvalidInput;
  }
  unsigned jsonBuffer = sources.addBuffer(file == "-" ? "<stdin>" : file, std::move(text));

  qorv::Context qorvContext;
  Context context(qorvContext);
  Node *root;
  tesk_ast_tool::NodeIds nodeIds;
  {
    raw_fd_ostream err(2, false);
    DiagnosticPrinter printer(context, sources, err, tesk_ast_tool::renderOptionsFor(2, colorWhen));
    JSONReadOptions options;
    options.sources = &sources;
    options.jsonBuffer = jsonBuffer;
    auto noteId = [&](const Node *node, size_t id) { nodeIds.emplace(node, id); };
    if (ids) options.nodeBuilt = noteId;
    root = readTreeJSON(context, sources.getBufferText(jsonBuffer), options);
  }
  if (!root) return kInvalidInput;

  raw_fd_ostream out(1, false);
  if (dump->parsed()) {
    if (!tesk_ast_tool::writeDump(out, root, ids ? &nodeIds : nullptr, maxBytes))
      return kInvalidInput;
  } else if (stats->parsed()) {
    printStats(out, context, root);
  } else if (json->parsed()) {
    JSONWriteOptions options;
    options.sources = &sources;
    options.pretty = pretty;
    writeTreeJSON(out, root, options);
  }
  out.flush();
  return out.hasError() ? kInvalidInput : 0;
}
