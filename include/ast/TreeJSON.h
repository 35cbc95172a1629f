// The JSON form of a tree: written from any node and read back through the public creates.
// The text is one object with flat tables of types and nodes in children-first order, so every
// reference is to an earlier entry and nothing nests deeper than a few levels. docs/json-format.md
// describes it; docs/tesk-ast.schema.json is its JSON Schema. Part of the tesk_ast_json library.
#ifndef TESK_AST_TREEJSON_H
#define TESK_AST_TREEJSON_H

#include <cstddef>

#include "support/Compiler.h"
#include "support/FunctionRef.h"
#include "support/StringRef.h"

namespace qorv {
class Operation;
}  // namespace qorv

namespace vorn {
class raw_ostream;
class SourceManager;

namespace tesk {
namespace ast {
class Context;
class Node;

/// How a tree is written as JSON.
struct JSONWriteOptions {
  /// Where the tree's locations point: ranges are written as buffer names and byte offsets with
  /// line and column. Without it, or for a location in no buffer of it, no range is written.
  const SourceManager *sources = nullptr;
  /// Each top-level field and each table entry on a line of its own, instead of the compact form
  /// without white space.
  bool pretty = false;
};

/// How a tree is read back from its JSON form.
struct JSONReadOptions {
  /// Ranges are rebuilt as locations in the buffers of these names; a range into a buffer that
  /// is not here becomes a null range.
  const SourceManager *sources = nullptr;
  /// The id in `sources` of the buffer that holds the JSON text, so that an error points at the
  /// offending value; 0 leaves errors without a location.
  unsigned jsonBuffer = 0;
  /// The definition of an operation, by name; without it every operation's definition is null.
  function_ref<qorv::Operation *(StringRef)> resolveOperation;
  /// Told each node with its index in the `nodes` table, in the table's order: the id references
  /// give and errors name (`nodes[62]`). A read that succeeds tells it once the whole tree is
  /// built; a read that fails has told it of the nodes built before the fault.
  function_ref<void(const Node *node, size_t id)> nodeBuilt;
};

/// Writes the tree reachable from `root` (not null). Nodes shared by several parents are
/// written once and referred to by id.
VORN_EXPORT void writeTreeJSON(raw_ostream &os, const Node *root,
                               const JSONWriteOptions &options = {});

/// Rebuilds a tree in `context` and returns its root. On any fault it returns null and reports
/// exactly one error through the context's diagnostic engine, naming the JSON path of the
/// offending value; the nodes made before the fault stay in the arena until the context goes (a
/// text in the writer's layout is first read by a faster path that reports nothing, so a fault
/// can leave the nodes before it twice).
/// A byte order mark at the start of `text` is skipped.
VORN_EXPORT Node *readTreeJSON(Context &context, StringRef text,
                               const JSONReadOptions &options = {});

/// Calls `each` with every name of the text's `buffers` table, in order, without reading the rest
/// of the tree: what a caller needs to know to gather the sources before readTreeJSON. Returns
/// false, having called `each` for none, when the text is not an object whose `buffers` is an
/// array of strings; readTreeJSON then says what is wrong with it.
/// A byte order mark at the start of `text` is skipped, as readTreeJSON skips it.
VORN_EXPORT bool listTreeJSONBuffers(StringRef text, function_ref<void(StringRef)> each);

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_TREEJSON_H
