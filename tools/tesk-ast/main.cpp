// tesk-ast: the command-line face of the JSON form of trees.
//
//   tesk-ast dump FILE          the indented dump
//   tesk-ast check FILE         nothing on success; errors with line, column and caret
//   tesk-ast stats FILE         nodes per kind, distinct types, arena bytes
//   tesk-ast json FILE [--pretty]   the canonical rewrite
//
// FILE "-" is standard input. `--source PATH` (repeatable) makes a source buffer of that name
// known, so that ranges into it are kept. Exit status: 0 on success, 1 on invalid or unreadable
// input, 2 on bad usage.
//
// CommandLine declares the words, InputFile reads files and TreeStats counts; this file runs
// what was asked.
#include <cstdio>
#include <string>

#include "CommandLine.h"
#include "ExitStatus.h"
#include "InputFile.h"
#include "TreeStats.h"
#include "ast/Context.h"
#include "ast/DiagnosticRenderer.h"
#include "ast/Nodes.h"
#include "ast/TreeJSON.h"
#include "qorv/Context.h"
#include "support/SourceManager.h"
#include "support/raw_ostream.h"

using namespace vorn;
using namespace vorn::tesk::ast;
using namespace tesk_ast_tool;

int main(int argc, char **argv) {
  Invocation invocation;
  if (int status = parseCommandLine(argc, argv, invocation); status >= 0) return status;

  SourceManager sources;
  for (const std::string &path : invocation.sources) {
    std::string text;
    if (!readInput(path, text)) {
      std::fprintf(stderr, "tesk-ast: cannot read source file '%s'\n", path.c_str());
      return kInvalidInput;
    }
    sources.addBuffer(path, std::move(text));
  }
  const std::string &file = invocation.file;
  std::string text;
  if (!readInput(file, text)) {
    std::fprintf(stderr, "tesk-ast: cannot read '%s'\n", file.c_str());
    return kInvalidInput;
  }
  unsigned jsonBuffer = sources.addBuffer(file == "-" ? "<stdin>" : file, std::move(text));

  qorv::Context qorvContext;
  Context context(qorvContext);
  Node *root;
  {
    raw_fd_ostream err(2, false);
    DiagnosticPrinter printer(context, sources, err);
    JSONReadOptions options;
    options.sources = &sources;
    options.jsonBuffer = jsonBuffer;
    root = readTreeJSON(context, sources.getBufferText(jsonBuffer), options);
  }
  if (!root) return kInvalidInput;

  raw_fd_ostream out(1, false);
  switch (invocation.command) {
    case Command::Dump:
      root->print(out);
      break;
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
    case Command::Check:
      break;
  }
  out.flush();
  return out.hasError() ? kInvalidInput : 0;
}
