// tesk-ast: the command-line face of the JSON form of trees.
//
//   tesk-ast dump FILE [--ids] [--max-bytes N]   the indented dump
//   tesk-ast check FILE             nothing on success; errors with line, column and caret
//   tesk-ast stats FILE             nodes per kind, distinct types, arena bytes
//   tesk-ast json FILE [--pretty]   the canonical rewrite
//   tesk-ast at FILE [NAME:]LINE:COLUMN   the nodes holding a source position, outermost first
//   tesk-ast dot FILE [--max-nodes N]  a Graphviz digraph of the tree, N nodes at most (5000)
//   tesk-ast html FILE [-o OUT]     the explorer page: the tree beside its source, linked
//     --source PATH | NAME=PATH     the text of a source buffer the ranges point into (repeatable)
//     --source-dir DIR              each buffer the JSON names read from DIR/NAME
//     --color=auto|always|never     colour in diagnostics
//
// FILE "-" is standard input. The command opens no path named inside the JSON except below
// --source-dir, and there refuses absolute names and names with a '..' component. Ranges into a
// buffer given no text are dropped, with one warning per buffer. A --source argument naming an
// existing file as a whole is a PATH even when it holds '='; otherwise NAME=PATH splits at the
// first '='. Exit status: 0 on success, 1 on invalid, unreadable or too large input, 2 on bad
// usage.
//
// CommandLine declares the words, InputFile reads files, SourceFiles gathers the sources,
// TerminalOutput fits diagnostics to where they go, DumpCommand dumps and TreeStats counts; this
// file runs what was asked.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "DumpCommand.h"
#include "ExitStatus.h"
#include "InputFile.h"
#include "PositionCommand.h"
#include "SourceFiles.h"
#include "TerminalOutput.h"
#include "TreeStats.h"
#include "ast/Context.h"
#include "ast/DiagnosticHandlers.h"
#include "ast/Nodes.h"
#include "ast/TreeDOT.h"
#include "ast/TreeHTML.h"
#include "ast/TreeJSON.h"
#include "qorv/Context.h"
#include "support/SourceManager.h"
#include "support/raw_ostream.h"

using namespace vorn;
using namespace vorn::tesk::ast;
using namespace tesk_ast_tool;

namespace {

// What the command is doing, for the message when memory runs out.
const char *activity = "starting";

// Writes what the command was asked for and returns the exit status. The first `numSources`
// buffers of `sources` are the source files.
int writeOutput(const Invocation &invocation, Context &context, const SourceManager &sources,
                unsigned numSources, const Node *root, const NodeIds &nodeIds, raw_ostream &out) {
  switch (invocation.command) {
    case Command::Dump: {
      bool complete =
          writeDump(out, root, invocation.ids ? &nodeIds : nullptr, invocation.maxBytes);
      return complete ? 0 : kInvalidInput;
    }
    case Command::At:
      return writeNodesAt(out, sources, numSources, root, invocation.position);
    case Command::Stats:
      printStats(out, context, root);
      break;
    case Command::Json: {
      JSONWriteOptions options;
      options.sources = &sources;
      options.pretty = invocation.pretty;
      writeTreeJSON(out, root, options);
      break;
    }
    case Command::Dot: {
      DOTWriteOptions options;
      options.sources = &sources;
      options.maxNodes = invocation.maxNodes;
      writeTreeDOT(out, root, options);
      break;
    }
    case Command::Html: {
      HTMLWriteOptions options;
      options.sources = &sources;
      options.title = invocation.file == "-" ? StringRef("<stdin>") : StringRef(invocation.file);
      writeTreeHTML(out, root, options);
      break;
    }
    case Command::Check:
      break;
  }
  return 0;
}

int run(const Invocation &invocation) {
  const std::string &file = invocation.file;
  activity = "reading the text";
  std::string text, reason;
  if (!readInput(file, text, reason)) {
    std::fprintf(stderr, "tesk-ast: cannot read '%s': %s\n", file.c_str(), reason.c_str());
    return kInvalidInput;
  }

  // The sources go in first: the reader takes the first buffer of a name, and the JSON text's
  // own name must not stand in for a source.
  activity = "gathering the sources";
  std::vector<std::string> bufferNames, dropped;
  listTreeJSONBuffers(text, [&](StringRef name) { bufferNames.emplace_back(name.str()); });
  SourceManager sources;
  if (int status = addSourceFiles(invocation, bufferNames, sources, dropped); status >= 0)
    return status;
  unsigned numSources = sources.getNumBuffers();
  unsigned jsonBuffer = sources.addBuffer(file == "-" ? "<stdin>" : file, std::move(text));

  activity = "reading the tree";
  qorv::Context qorvContext;
  Context context(qorvContext);
  Node *root;
  NodeIds nodeIds;
  {
    raw_fd_ostream err(2, false);
    DiagnosticPrinter printer(context, sources, err, renderOptionsFor(2, invocation.colorWhen));
    JSONReadOptions options;
    options.sources = &sources;
    options.jsonBuffer = jsonBuffer;
    auto noteId = [&](const Node *node, size_t id) { nodeIds.emplace(node, id); };
    if (invocation.ids) options.nodeBuilt = noteId;
    root = readTreeJSON(context, sources.getBufferText(jsonBuffer), options);
  }
  if (!root) return kInvalidInput;
  warnDroppedRanges(dropped);

  activity = "writing the output";
  int fd = 1;
  if (!invocation.output.empty()) {
    fd = ::open(invocation.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
      std::fprintf(stderr, "tesk-ast: cannot write '%s': %s\n", invocation.output.c_str(),
                   std::strerror(errno));
      return kInvalidInput;
    }
  }
  raw_fd_ostream out(fd, /*shouldClose=*/fd != 1);
  int status = writeOutput(invocation, context, sources, numSources, root, nodeIds, out);
  out.flush();
  return status == 0 && out.hasError() ? kInvalidInput : status;
}

}  // namespace

int main(int argc, char **argv) {
  Invocation invocation;
  if (int status = parseCommandLine(argc, argv, invocation); status >= 0) return status;
  // The libraries stop the process themselves when their own allocations fail; what throws here
  // is the command's own memory or the containers of the JSON reader and writer.
  try {
    return run(invocation);
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "tesk-ast: out of memory while %s of '%s'\n", activity,
                 invocation.file.c_str());
    return kInvalidInput;
  }
}
