// The explorer page of a tree: one self-contained HTML file holding the tree in its JSON form, the
// texts of the source buffers its ranges point into, and the page's own script and style sheet.
// It shows the source beside the tree, linked both ways, and needs no network: its content
// security policy allows nothing but its own inline script and style. Part of the tesk_ast_html
// library.
#ifndef TESK_AST_TREEHTML_H
#define TESK_AST_TREEHTML_H

#include "support/Compiler.h"
#include "support/StringRef.h"

namespace vorn {
class raw_ostream;
class SourceManager;

namespace tesk {
namespace ast {
class Node;

/// What writeTreeHTML puts on the page.
struct HTMLWriteOptions {
  /// Where the tree's locations point; the page shows the buffers its ranges use. Without it the
  /// page has the tree alone, every node marked as having no location.
  const SourceManager *sources = nullptr;
  /// The page's title; empty gives "Tesk tree".
  StringRef title;
};

/// Writes the page for the tree reachable from `root` (not null). Every text of the tree and of
/// the sources reaches the page as data, shown as text and never read as markup.
VORN_EXPORT void writeTreeHTML(raw_ostream &os, const Node *root,
                               const HTMLWriteOptions &options = {});

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_TREEHTML_H
