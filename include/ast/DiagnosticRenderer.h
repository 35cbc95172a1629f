// Diagnostics as people read them: the message, the source line with its number and markers
// under the range, and the notes.
#ifndef TESK_AST_DIAGNOSTICRENDERER_H
#define TESK_AST_DIAGNOSTICRENDERER_H

#include "ast/Diagnostic.h"
#include "support/Compiler.h"
#include "support/SourceManager.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {

/// How renderDiagnostic lays a diagnostic out.
struct RenderOptions {
  /// Auto colours only a terminal, and only while NO_COLOR is unset or empty.
  enum class Color { Auto, Always, Never };
  /// Colouring, Auto by default.
  Color color = Color::Auto;
  /// Whether the source line and its markers follow the message.
  bool showSourceLine = true;
  /// The columns between tab stops when tabs in the source line are expanded.
  unsigned tabWidth = 8;
  /// Longer source lines are cut around the marked range.
  unsigned maxLineWidth = 200;
  /// When non-zero, the columns of the screen the text is shown on, such as a terminal's width:
  /// source lines are cut around the marked range so that each row, with its line number and any
  /// "...", fits in them, in place of maxLineWidth. Nothing here asks a terminal for its size.
  unsigned screenWidth = 0;
};

/// Writes `name:line:col: severity: message`, the source line with its number and the markers
/// under the range, then the notes in order, each the same way.
VORN_EXPORT void renderDiagnostic(raw_ostream &os, const SourceManager &sources,
                                  const Diagnostic &diagnostic, const RenderOptions &options = {});

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_DIAGNOSTICRENDERER_H
