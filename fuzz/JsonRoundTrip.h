// The JSON round trip of a fuzzed tree: written, read back and written again, the two texts must
// be the same bytes, and the copy must have as many distinct nodes and types, and the same dump
// (addresses aside) when the caller can afford to print it and every text was valid UTF-8. A tree
// that may hold null required children is either read back the same way or refused with exactly one
// error.
#ifndef TESK_AST_FUZZ_JSONROUNDTRIP_H
#define TESK_AST_FUZZ_JSONROUNDTRIP_H

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/TreeJSON.h"
#include "qorv/Context.h"
#include "support/JSONString.h"
#include "support/SourceManager.h"
#include "support/raw_ostream.h"

namespace json_round_trip {

using namespace vorn;
using namespace vorn::tesk::ast;

[[noreturn]] inline void fail(const char *what, int line) {
  std::fprintf(stderr, "tesk-ast fuzzer: JSON round trip check failed at line %d: %s\n", line,
               what);
  std::abort();
}
#define JSON_CHECK(cond)                                 \
  do {                                                   \
    if (!(cond)) json_round_trip::fail(#cond, __LINE__); \
  } while (0)

inline std::string write(const Node *root, const SourceManager &sources) {
  std::string text;
  raw_string_ostream os(text);
  JSONWriteOptions options;
  options.sources = &sources;
  writeTreeJSON(os, root, options);
  return text;
}

// Each distinct "0x..." address becomes its order of first appearance.
inline std::string normalizedDump(const Node *root) {
  std::string text, result;
  raw_string_ostream os(text);
  root->print(os);
  std::map<std::string, size_t> labels;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "0x") == 0) {
      size_t end = i + 2;
      while (end < text.size() && isxdigit(static_cast<unsigned char>(text[end]))) ++end;
      auto inserted = labels.emplace(text.substr(i, end - i), labels.size());
      result += "A" + std::to_string(inserted.first->second);
      i = end;
    } else {
      result += text[i++];
    }
  }
  return result;
}

// Distinct nodes, and distinct types by their text: operation definitions are not written, so
// two types that differ only in theirs are one type once read back. The text is taken as the
// writer writes texts, every byte outside well-formed UTF-8 replaced by U+FFFD: tuple element
// names (or operation names) that differ only in such bytes are one name once read back, and
// their types one type. The printed names are set off by ASCII, so replacing in the whole text
// replaces in each name alone.
inline std::pair<size_t, size_t> census(const Node *root) {
  size_t nodes = 0;
  std::set<std::string> types;
  auto add = [&](Type type) {
    std::string text, written;
    raw_string_ostream os(text);
    type.print(os);
    os.flush();
    raw_string_ostream writtenOs(written);
    writeJSONString(writtenOs, text);
    writtenOs.flush();
    types.insert(written);
  };
  root->walk([&](const Node *node) {
    ++nodes;
    if (auto *expr = dyn_cast<Expr>(node)) add(expr->getType());
    if (auto *var = dyn_cast<VariableDecl>(node)) add(var->getType());
  });
  return {nodes, types.size()};
}

inline void check(const Node *root, StringRef sourceText, bool mayHaveNullChildren,
                  bool compareDumps) {
  SourceManager sources;
  sources.addBufferView("fuzz.tesk", sourceText);
  std::string first = write(root, sources);

  qorv::Context qorvContext;
  Context context(qorvContext);
  unsigned errors = 0;
  std::string message;
  context.getDiagnosticEngine().setHandlerFn([&](Diagnostic &diag) {
    ++errors;
    message = diag.getMessage().str();
  });
  JSONReadOptions options;
  options.sources = &sources;
  Node *copy = readTreeJSON(context, first, options);
  if (!copy) {
    JSON_CHECK(mayHaveNullChildren);
    JSON_CHECK(errors == 1);
    JSON_CHECK(message.find(": null where ") != std::string::npos);
    return;
  }
  JSON_CHECK(errors == 0);
  JSON_CHECK(write(copy, sources) == first);
  JSON_CHECK(census(copy) == census(root));
  // Invalid UTF-8 is written as U+FFFD, so a tree with such text reads back with other text.
  bool textsKept = first.find("\xEF\xBF\xBD") == std::string::npos;
  if (compareDumps && textsKept) JSON_CHECK(normalizedDump(copy) == normalizedDump(root));
}

}  // namespace json_round_trip

#endif  // TESK_AST_FUZZ_JSONROUNDTRIP_H
