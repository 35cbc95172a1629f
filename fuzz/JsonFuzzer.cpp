// libFuzzer target: arbitrary bytes given to readTreeJSON, with the text registered as a buffer so
// that errors are located. Either a tree comes back with no error, or null with exactly one
// error; an accepted tree writes, re-reads and writes again to the same bytes.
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
  if (!root) return 0;

  std::string written = write(root, sources);
  unsigned again = sources.addBuffer("written.json", written);
  Reader second;
  Node *copy = second.read(sources, again);
  CHECK(copy && second.errors == 0);
  CHECK(write(copy, sources) == written);
  return 0;
}
