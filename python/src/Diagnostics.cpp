// render_diagnostic: a diagnostic as people read it, with its source line.
#include <string>

#include "Functions.h"
#include "Sources.h"
#include "ast/DiagnosticRenderer.h"
#include "support/raw_ostream.h"

namespace tesk_python {

namespace {

// Builds a diagnostic from Python arguments, renders it against the given sources into a string
// and returns that. The two helpers convert the severity word and the ranges while the diagnostic
// is being put together, so an unknown severity raises ValueError before any text is produced.
DiagnosticSeverity severityArgument(const std::string &name) {
  if (name == "error") return DiagnosticSeverity::Error;
  if (name == "warning") return DiagnosticSeverity::Warning;
  if (name == "note") return DiagnosticSeverity::Note;
  if (name == "remark") return DiagnosticSeverity::Remark;
  throw py::value_error("severity must be 'error', 'warning', 'note' or 'remark', not '" + name +
                        "'");
}

// None becomes a default-constructed range, for a message tied to no place; anything else is
// resolved against the same manager that later renders it.
SMRange optionalRange(const vorn::SourceManager &sources, py::handle range) {
  if (range.is_none()) return SMRange();
  return rangeArgument(sources, range);
}

}  // namespace

void defineDiagnostics(py::module_ &module) {
  module.def(
      "render_diagnostic",
      [](const SourcesObject &sources, std::string message, py::object range, std::string severity,
         py::object notes, bool color, bool showSourceLine, unsigned maxLineWidth) {
        const vorn::SourceManager &manager = *sources.sources;
        Diagnostic diagnostic(severityArgument(severity), optionalRange(manager, range), message);
        // Notes keep the order of the iterable. An element that is not a pair of a string and a
        // range makes the cast throw, which ends the call with no partial text.
        for (py::handle note : notes) {
          auto parts = note.cast<std::tuple<std::string, py::object>>();
          diagnostic.attachNote(std::get<0>(parts), optionalRange(manager, std::get<1>(parts)));
        }
        RenderOptions options;
        // A string stream reports that it is no terminal, so the caller's flag alone decides about
        // colour.
        options.color = color ? RenderOptions::Color::Always : RenderOptions::Color::Never;
        options.showSourceLine = showSourceLine;
        options.maxLineWidth = maxLineWidth;
        std::string text;
        vorn::raw_string_ostream os(text);
        renderDiagnostic(os, manager, diagnostic, options);
        os.flush();
        // py::str decodes the bytes as UTF-8, so invalid bytes in the rendered text raise here.
        return py::str(text);
      },
      py::arg("sources"), py::arg("message"), py::arg("range") = py::none(),
      py::arg("severity") = "error", py::arg("notes") = py::tuple(), py::arg("color") = false,
      py::arg("show_source_line") = true, py::arg("max_line_width") = 200,
      "`name:line:col: severity: message`, the source line with markers under the range, then "
      "the notes, each a (message, range) pair; a range is (buffer, begin, end) or None.");
}

}  // namespace tesk_python
