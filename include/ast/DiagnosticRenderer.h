// Diagnostics as people and tools read them: rendered text with the source line and markers,
// handlers that print or collect what a context reports, and SARIF logs of collected ones.
#ifndef TESK_AST_DIAGNOSTICRENDERER_H
#define TESK_AST_DIAGNOSTICRENDERER_H

#include <string>
#include <vector>

#include "ast/Diagnostic.h"
#include "support/ArrayRef.h"
#include "support/Compiler.h"
#include "support/SourceManager.h"
#include "support/StringRef.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {

class Context;

struct RenderOptions {
  // Auto colours only a terminal, and only while NO_COLOR is unset or empty.
  enum class Color { Auto, Always, Never } color = Color::Auto;
  bool showSourceLine = true;
  unsigned tabWidth = 8;
  // Longer source lines are cut around the marked range.
  unsigned maxLineWidth = 200;
  // When non-zero, the columns of the screen the text is shown on, such as a terminal's width:
  // source lines are cut around the marked range so that each row, with its line number and any
  // "...", fits in them, in place of maxLineWidth. Nothing here asks a terminal for its size.
  unsigned screenWidth = 0;
};

// Writes `name:line:col: severity: message`, the source line with its number and the markers
// under the range, then the notes in order, each the same way.
VORN_EXPORT void renderDiagnostic(raw_ostream &os, const SourceManager &sources,
                                  const Diagnostic &diagnostic, const RenderOptions &options = {});

// Renders every diagnostic the context reports while it lives, and counts them. It replaces the
// engine's handler and puts the previous one back when destroyed, so printers and collectors
// must end in the reverse order of their construction.
class VORN_EXPORT DiagnosticPrinter {
 public:
  DiagnosticPrinter(Context &context, const SourceManager &sources, raw_ostream &os,
                    RenderOptions options = {});
  DiagnosticPrinter(const DiagnosticPrinter &) = delete;
  DiagnosticPrinter &operator=(const DiagnosticPrinter &) = delete;
  ~DiagnosticPrinter();

  // Reported diagnostics of each severity; their notes are not counted.
  unsigned getNumErrors() const { return numErrors; }
  unsigned getNumWarnings() const { return numWarnings; }

 private:
  Context &context;
  DiagnosticEngine::HandlerFn previous;
  unsigned numErrors = 0, numWarnings = 0;
};

// A diagnostic with its location resolved to a buffer name, lines and columns, holding no
// pointer into the context or the source. Columns are 1-based bytes; the end is exclusive. A
// diagnostic without a location, or with one in no buffer, has an empty name and zeros.
struct CollectedDiagnostic {
  DiagnosticSeverity severity = DiagnosticSeverity::Error;
  std::string message;
  std::string bufferName;
  unsigned line = 0, column = 0, endLine = 0, endColumn = 0;
  // The rule a SARIF log names for this result; empty picks one per severity. The log's rules
  // describe it by the first non-empty description given with it, or by its severity.
  std::string ruleId;
  std::string ruleDescription;
  std::vector<CollectedDiagnostic> notes;
};

// Resolves `diagnostic` and its notes against `sources`.
VORN_EXPORT CollectedDiagnostic collectDiagnostic(const SourceManager &sources,
                                                  const Diagnostic &diagnostic);

// Keeps every diagnostic the context reports while it lives; installed like DiagnosticPrinter.
class VORN_EXPORT DiagnosticCollector {
 public:
  DiagnosticCollector(Context &context, const SourceManager &sources);
  DiagnosticCollector(const DiagnosticCollector &) = delete;
  DiagnosticCollector &operator=(const DiagnosticCollector &) = delete;
  ~DiagnosticCollector();

  const std::vector<CollectedDiagnostic> &getDiagnostics() const { return diagnostics; }

 private:
  Context &context;
  DiagnosticEngine::HandlerFn previous;
  std::vector<CollectedDiagnostic> diagnostics;
};

// Writes one SARIF 2.1.0 log with one run of the tool and one result per diagnostic, its notes
// as related locations, and the tool's rules, one for each rule id the results use. Buffer names
// become relative URIs, percent-encoded, except absolute paths, which become file URIs. Columns
// are written in code points, as SARIF counts them. Where `sources` holds the named buffer, each
// region carries the marked text as its snippet and the whole lines holding it as its context.
VORN_EXPORT void writeSarifLog(raw_ostream &os, const SourceManager &sources,
                               ArrayRef<CollectedDiagnostic> diagnostics, StringRef toolName,
                               StringRef toolVersion, StringRef informationUri = "urn:tesk-ast");

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_DIAGNOSTICRENDERER_H
