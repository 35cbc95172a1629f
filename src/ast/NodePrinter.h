// The printer behind Node::print and Type::print: an indented tree dump whose connector
// columns come from a stack of per-level "last element" flags.
#ifndef TESK_AST_NODEPRINTER_H
#define TESK_AST_NODEPRINTER_H

#include <cassert>
#include <cstddef>

#include "ast/Nodes.h"
#include "ast/Types.h"
#include "support/ArrayRef.h"
#include "support/SmallVector.h"
#include "support/StringRef.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {

// Lives for one print call on the caller's stack. Layout: stream (not owned), lastFlags.
class NodePrinter {
 public:
  explicit NodePrinter(raw_ostream &stream) : stream(stream) {}
  NodePrinter(const NodePrinter &) = delete;
  NodePrinter &operator=(const NodePrinter &) = delete;

  // One node and its subtree, starting at the current indentation.
  void print(const Node *node);
  // The type's text alone: no indentation, no newline, the flag stack untouched.
  void print(Type type);

 private:
  // Fixed tokens go out with their length known at compile time, so a write that fits the
  // stream's buffer is an inline copy of a constant size. Adjacent fixed tokens are written as
  // one (">\n", not ">" then "\n"): into an unbuffered stream every write is a call.
  template <size_t N>
  void write(const char (&token)[N]) {
    stream.write(token, N - 1);
  }
  void writeRaw(StringRef text) { stream.write(text.data(), text.size()); }
  void writeName(const Decl *decl);
  // " Type<" and the type's text; the caller closes the field together with what follows it.
  void openTypeField(Type type) {
    write(" Type<");
    print(type);
  }
  template <typename UserDeclT>
  void printUserDecl(const UserDeclT *node);

  // The connector columns of the current line, ending in the current level's own connector,
  // and "-" before a node: one write for a line up to 64 levels deep.
  void printPrefix(bool thenDash);
  // Past 64 open levels: writes whole chunks of them, leaving at most 64 in `open`, and
  // returns the flags of those left.
  VORN_NOINLINE const bool *writeDeepLevels(const bool *flags, size_t &open);
  void setTopFlag() { lastFlags.back() = true; }
  // A required child: the node's flag is set just before it.
  void printLast(const Node *child) {
    setTopFlag();
    print(child);
  }
  void printLastIfPresent(const Node *child) {
    if (child) printLast(child);
  }

  // The node behind an element of a child list.
  static const Node *asNode(const Node *node) { return node; }
  static const Node *asNode(const ConstraintRef &ref) { return ref.constraint; }

  // An unlabelled list: its elements hang directly under the node, the last one drawn last.
  template <typename T>
  void printRun(ArrayRef<T> elements) {
    for (size_t i = 0, e = elements.size(); i != e; ++i) {
      if (i + 1 == e) setTopFlag();
      print(asNode(elements[i]));
    }
  }
  template <size_t N, typename T>
  void printChildren(const char (&label)[N], ArrayRef<T> elements);

  // What follows "<ClassName> <address>" on each kind's line, and its children. The dispatch
  // generated from the kinds table writes the class name and address.
#define NODE(Class, Base) void printNode(const Class *node);
#include "ast/NodeKinds.def"

  void printTupleElements(TupleType type);

  raw_ostream &stream;
  SmallVector<bool, 40> lastFlags;
};

template <size_t N, typename T>
void NodePrinter::printChildren(const char (&label)[N], ArrayRef<T> elements) {
  if (elements.empty()) return;
  assert(!lastFlags.empty() && "a list belongs to a node being printed");
  // Restored by index: printing the elements may move the stack to a larger buffer.
  size_t index = lastFlags.size() - 1;
  bool saved = lastFlags[index];
  lastFlags[index] = true;
  printPrefix(false);
  write(label);
  write("`\n");
  lastFlags.push_back(false);
  printRun(elements);
  lastFlags.pop_back();
  lastFlags[index] = saved;
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_NODEPRINTER_H
