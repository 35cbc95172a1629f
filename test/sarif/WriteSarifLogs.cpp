// Writes the SARIF logs the validator test checks: one without results, one with notes, and one
// with every case of escaping and encoding, into the directory given as the argument.
#include <fcntl.h>

#include <string>
#include <vector>

#include "ast/Context.h"
#include "ast/SarifLog.h"
#include "qorv/Context.h"

using namespace vorn;
using namespace vorn::tesk::ast;

namespace {

// False means the file could not be opened or the stream met an error while writing; the caller
// turns that into its exit status.
bool writeLog(const std::string &path, const SourceManager &sources,
              ArrayRef<CollectedDiagnostic> diagnostics, StringRef toolName) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  // `true` makes the stream the owner of the descriptor, so there is no separate close here.
  raw_fd_ostream os(fd, true);
  writeSarifLog(os, sources, diagnostics, toolName, "0.1.0");
  // Text may still sit in the stream's buffer, so the error state means something only after the
  // flush.
  os.flush();
  return !os.hasError();
}

// The range covers the first occurrence of `token`, which must be present, and points into the
// text held by `sources`.
SMRange rangeOf(const SourceManager &sources, unsigned id, StringRef token) {
  StringRef text = sources.getBufferText(id);
  const char *at = text.data() + text.find(token);
  return SMRange(SMLoc::getFromPointer(at), SMLoc::getFromPointer(at + token.size()));
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    errs() << "usage: " << argv[0] << " DIRECTORY\n";
    return 2;
  }
  std::string dir = argv[1];
  qorv::Context qorvContext;
  Context context(qorvContext);
  SourceManager sources;
  unsigned module = sources.addBuffer("module.tesk",
                                      "Pattern {\n"
                                      "  let a = op<calc.const>;\n"
                                      "  let a = op<calc.neg>(a);\n"
                                      "  erase a;\n"
                                      "}\n");
  unsigned odd = sources.addBuffer("dir with space/r\xC3\xA9sum\xC3\xA9 #1?%.tesk",
                                   "let \"q\\\" = \xE2\x82\xAC\t\x01\xFF;\r\n");
  std::vector<CollectedDiagnostic> withNotes, escapes;
  {
    DiagnosticCollector collector(context, sources);
    DiagnosticEngine &engine = context.getDiagnosticEngine();
    InFlightDiagnostic diag =
        engine.emitError(rangeOf(sources, module, "a = op<calc.neg>"), "redefinition of 'a'");
    diag.attachNote("previous definition is here", rangeOf(sources, module, "a = op<calc.const>"))
        .attachNote("nested note without a place", SMRange());
    // Reported by hand because `diag` is a named object that lives to the end of the block, past
    // the copy into `withNotes`; the unnamed ones below end with their own statements.
    diag.report();
    engine.emitWarning(rangeOf(sources, module, "erase a"), "erasing a value used later");
    engine.emitRemark(SMRange(), "remark without a location");
    withNotes = collector.getDiagnostics();
  }
  {
    DiagnosticCollector collector(context, sources);
    DiagnosticEngine &engine = context.getDiagnosticEngine();
    // Controls with and without a short JSON escape, two bytes that never occur in UTF-8, a
    // three-byte sequence cut after two, and the same sequence whole.
    std::string message =
        "quote \" backslash \\ controls \b\f\n\r\t\x01\x1f\x7f invalid \xC0\xFF "
        "\xE2\x82 kept \xE2\x82\xAC";
    engine.emitError(rangeOf(sources, odd, "\"q\\\""), message)
        .attachNote("note \"quoted\"\n", rangeOf(sources, odd, "\xE2\x82\xAC"));
    escapes = collector.getDiagnostics();
    // Set on the collected copy, so the rule id needs escaping too.
    escapes[0].ruleId = "tesk.rule\"with\\escapes";
  }
  bool ok = writeLog(dir + "/clean.sarif", sources, {}, "tesk-check") &&
            writeLog(dir + "/notes.sarif", sources, withNotes, "tesk-check") &&
            writeLog(dir + "/escapes.sarif", sources, escapes, "tesk \"check\"\t\xFF");
  if (!ok) errs() << "cannot write the logs into " << dir << "\n";
  return ok ? 0 : 1;
}
