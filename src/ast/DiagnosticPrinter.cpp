/*
 * Takes over the diagnostic engine of a context for the lifetime of an object, either to render
 * and count diagnostics or to collect them as plain data. Both classes save the handler they find
 * and put it back when destroyed, so nested ones must go in reverse order of creation. The saved
 * handler is not called in between.
 */
#include <cstdint>
#include <utility>

#include "ast/Context.h"
#include "ast/DiagnosticHandlers.h"
#include "support/FatalError.h"

namespace vorn {
namespace tesk {
namespace ast {

DiagnosticPrinter::DiagnosticPrinter(Context &context, const SourceManager &sources,
                                     raw_ostream &os, RenderOptions options)
    : context(context), previous(context.getDiagnosticEngine().getHandlerFn()) {
  stopOnExhaustion([&] {
    // The handler refers to this object, the sources and the stream, so all three must stay in
    // place while it is installed.
    context.getDiagnosticEngine().setHandlerFn([this, &sources, &os, options](Diagnostic &diag) {
      // Attached notes are not counted, as only the severity of the diagnostic itself is looked
      // at.
      if (diag.getSeverity() == DiagnosticSeverity::Error) ++numErrors;
      if (diag.getSeverity() == DiagnosticSeverity::Warning) ++numWarnings;
      renderDiagnostic(os, sources, diag, options);
    });
  });
}

DiagnosticPrinter::~DiagnosticPrinter() {
  context.getDiagnosticEngine().setHandlerFn(std::move(previous));
}

namespace {

CollectedDiagnostic collect(const SourceManager &sources, const Diagnostic &diagnostic) {
  CollectedDiagnostic collected;
  collected.severity = diagnostic.getSeverity();
  collected.message = diagnostic.getMessage().str();
  SMRange range = diagnostic.getLocation();
  // A start in no known buffer gives id 0, and the name and position then keep their initial
  // values.
  if (unsigned id = sources.findBuffer(range.Start)) {
    collected.bufferName = sources.getBufferName(id).str();
    LineColumn start = sources.getLineColumn(range.Start);
    collected.line = collected.endLine = start.line;
    collected.column = collected.endColumn = start.column;
    // The two ends may lie in different buffers, so they are compared as integers.
    auto startAddress = reinterpret_cast<uintptr_t>(range.Start.getPointer());
    auto endAddress = reinterpret_cast<uintptr_t>(range.End.getPointer());
    if (range.End.isValid() && sources.findBuffer(range.End) != id) {
      // Into another buffer: up to the end of the first line, as the rendering marks it.
      auto lineEnd = reinterpret_cast<uintptr_t>(sources.getLineText(range.Start).end());
      // From column 5 with 7 bytes left on the line, the end column becomes 12.
      if (lineEnd > startAddress) collected.endColumn += unsigned(lineEnd - startAddress);
    } else if (range.End.isValid() && endAddress >= startAddress) {
      // An end that is invalid or before the start skips this, leaving the range collapsed at the
      // start.
      LineColumn end = sources.getLineColumn(range.End);
      collected.endLine = end.line;
      collected.endColumn = end.column;
    }
  }
  for (const auto &note : diagnostic.getNotes()) collected.notes.push_back(collect(sources, *note));
  return collected;
}

}  // namespace

CollectedDiagnostic collectDiagnostic(const SourceManager &sources, const Diagnostic &diagnostic) {
  return stopOnExhaustion([&] { return collect(sources, diagnostic); });
}

DiagnosticCollector::DiagnosticCollector(Context &context, const SourceManager &sources)
    : context(context), previous(context.getDiagnosticEngine().getHandlerFn()) {
  stopOnExhaustion([&] {
    context.getDiagnosticEngine().setHandlerFn([this, &sources](Diagnostic &diag) {
      // This runs long after the constructor's own stopOnExhaustion has returned, so it needs its
      // own.
      stopOnExhaustion([&] { diagnostics.push_back(collect(sources, diag)); });
    });
  });
}

DiagnosticCollector::~DiagnosticCollector() {
  context.getDiagnosticEngine().setHandlerFn(std::move(previous));
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
