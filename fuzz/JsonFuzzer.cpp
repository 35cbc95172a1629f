// libFuzzer target: arbitrary bytes given to readTreeJSON, with the text registered as a buffer so
// that errors are located. Either a tree comes back with no error, or null with exactly one
// error; an accepted tree writes, re-reads and writes again to the same bytes. A text in the
// writer's layout, which the reader reads a window of its node table at a time, reads the same
// (the same tree, or the same error) as the text with the key `nodes` escaped, which only the
// whole-text reading takes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzEntry.h"
#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/TreeJSON.h"
#include "qorv/Context.h"
#include "qorv/Operation.h"
#include "support/SourceManager.h"
#include "support/raw_ostream.h"

namespace {

using namespace vorn;
using namespace vorn::tesk::ast;

[[noreturn]] void fail(const char *what, int line) {
  std::fprintf(stderr, "tesk-ast JSON fuzzer: check failed at line %d: %s\n", line, what);
  std::abort();
}
#define CHECK(cond)                     \
  do {                                  \
    if (!(cond)) fail(#cond, __LINE__); \
  } while (0)

// The source buffer that ranges in the corpus refer to.
constexpr char kSource[] = "Pattern P { let x = op<calc.add>(v) -> (t: Type); erase x; }\n";
qorv::Operation addOperation;

struct Reader {
  Reader() : context(qorvContext) {
    context.getDiagnosticEngine().setHandlerFn([this](Diagnostic &diag) {
      ++errors;
      message = diag.getMessage().str();
      CHECK(diag.getSeverity() == DiagnosticSeverity::Error);
      CHECK(diag.getMessage().find(": ") != StringRef::npos);
    });
  }

  Node *read(const SourceManager &sources, unsigned buffer) {
    JSONReadOptions options;
    options.sources = &sources;
    options.jsonBuffer = buffer;
    // A callable reference: the lambda lives until the read is over.
    auto resolve = [](StringRef name) -> qorv::Operation * {
      return name == "calc.add" ? &addOperation : nullptr;
    };
    options.resolveOperation = resolve;
    return readTreeJSON(context, sources.getBufferText(buffer), options);
  }

  qorv::Context qorvContext;
  Context context;
  unsigned errors = 0;
  std::string message;
};

std::string write(const Node *root, const SourceManager &sources) {
  std::string text;
  raw_string_ostream os(text);
  JSONWriteOptions options;
  options.sources = &sources;
  writeTreeJSON(os, root, options);
  return text;
}

}  // namespace

extern "C" int TESK_FUZZ_ENTRY(const uint8_t *data, size_t size) {
  SourceManager sources;
  sources.addBufferView("a.tesk", kSource);
  unsigned input =
      sources.addBuffer("input.json", std::string(reinterpret_cast<const char *>(data), size));

  Reader first;
  Node *root = first.read(sources, input);
  CHECK(root ? first.errors == 0 : first.errors == 1);

  // The key written with an escape: the same JSON, which the search for the table does not find.
  std::string whole(reinterpret_cast<const char *>(data), size);
  bool escaped = false;
  for (size_t at = whole.find("\"nodes\""); at != std::string::npos;
       at = whole.find("\"nodes\"", at + 1)) {
    whole.replace(at, 7, "\"n\\u006fdes\"");
    escaped = true;
  }
  if (escaped) {
    unsigned other = sources.addBuffer("escaped.json", whole);
    Reader wholeText;
    Node *same = wholeText.read(sources, other);
    CHECK(!same == !root);
    CHECK(wholeText.message == first.message);
    if (root) CHECK(write(same, sources) == write(root, sources));
  }
  if (!root) return 0;

  std::string written = write(root, sources);
  unsigned again = sources.addBuffer("written.json", written);
  Reader second;
  Node *copy = second.read(sources, again);
  CHECK(copy && second.errors == 0);
  CHECK(write(copy, sources) == written);
  return 0;
}
