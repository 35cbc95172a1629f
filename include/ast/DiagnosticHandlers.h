// Handlers a client installs on a context for the diagnostics it reports: one that renders and
// counts them, one that keeps them resolved to lines and columns.
#ifndef TESK_AST_DIAGNOSTICHANDLERS_H
#define TESK_AST_DIAGNOSTICHANDLERS_H

#include <string>
#include <vector>

#include "ast/Diagnostic.h"
#include "ast/DiagnosticRenderer.h"
#include "support/Compiler.h"
#include "support/SourceManager.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {

class Context;

/// Renders every diagnostic the context reports while it lives, and counts them. It replaces the
/// engine's handler and puts the previous one back when destroyed, so printers and collectors
/// must end in the reverse order of their construction.
class VORN_EXPORT DiagnosticPrinter {
 public:
  /// Installs itself as `context`'s handler, rendering to `os` with `sources`.
  DiagnosticPrinter(Context &context, const SourceManager &sources, raw_ostream &os,
                    RenderOptions options = {});
  DiagnosticPrinter(const DiagnosticPrinter &) = delete;
  DiagnosticPrinter &operator=(const DiagnosticPrinter &) = delete;
  ~DiagnosticPrinter();

  /// Reported diagnostics of each severity; their notes are not counted.
  unsigned getNumErrors() const { return numErrors; }
  /// Reported warnings; their notes are not counted.
  unsigned getNumWarnings() const { return numWarnings; }

 private:
  Context &context;
  DiagnosticEngine::HandlerFn previous;
  unsigned numErrors = 0, numWarnings = 0;
};

/// A diagnostic with its location resolved to a buffer name, lines and columns, holding no
/// pointer into the context or the source. Columns are 1-based bytes; the end is exclusive. A
/// diagnostic without a location, or with one in no buffer, has an empty name and zeros.
struct CollectedDiagnostic {
  /// The severity of the diagnostic.
  DiagnosticSeverity severity = DiagnosticSeverity::Error;
  /// The message text.
  std::string message;
  /// The name of the buffer the location is in; empty when it is in none.
  std::string bufferName;
  /// The 1-based line the range starts on; 0 when there is no location.
  unsigned line = 0;
  /// The 1-based byte column the range starts at.
  unsigned column = 0;
  /// The line the range ends on.
  unsigned endLine = 0;
  /// The byte column just past the range's end.
  unsigned endColumn = 0;
  /// The rule a SARIF log names for this result; empty picks one per severity. The log's rules
  /// describe it by the first non-empty description given with it, or by its severity.
  std::string ruleId;
  /// The description of the rule, given with the first result that names it.
  std::string ruleDescription;
  /// The notes, resolved the same way, in order.
  std::vector<CollectedDiagnostic> notes;
};

/// Resolves `diagnostic` and its notes against `sources`.
VORN_EXPORT CollectedDiagnostic collectDiagnostic(const SourceManager &sources,
                                                  const Diagnostic &diagnostic);

/// Keeps every diagnostic the context reports while it lives; installed like DiagnosticPrinter.
class VORN_EXPORT DiagnosticCollector {
 public:
  /// Installs itself as `context`'s handler, resolving locations with `sources`.
  DiagnosticCollector(Context &context, const SourceManager &sources);
  DiagnosticCollector(const DiagnosticCollector &) = delete;
  DiagnosticCollector &operator=(const DiagnosticCollector &) = delete;
  ~DiagnosticCollector();

  /// Everything reported so far, in order.
  const std::vector<CollectedDiagnostic> &getDiagnostics() const { return diagnostics; }

 private:
  Context &context;
  DiagnosticEngine::HandlerFn previous;
  std::vector<CollectedDiagnostic> diagnostics;
};

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_DIAGNOSTICHANDLERS_H
