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
  // Fixed tokens go out with their length known at compile time.
  template <size_t N>
  void write(const char (&token)[N]) {
    stream.write(token, N - 1);
  }
  void writeRaw(StringRef text) { stream.write(text.data(), text.size()); }
  // "<ClassName> <address>", the start of every node line.
  template <size_t N>
  void writeHeader(const char (&className)[N], const Node *node) {
    write(className);
    write(" ");
    stream << static_cast<const void *>(node);
  }
  void writeName(const Decl *decl);
  void writeTypeField(Type type);
  template <typename UserDeclT>
  void printUserDecl(const UserDeclT *node);

  void printPrefix();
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
  template <typename T>
  void printChildren(StringRef label, ArrayRef<T> elements);

  // The lines of each kind, chosen by the dispatch generated from the kinds table.
#define NODE(Class, Base) void printNode(const Class *node);
#include "ast/NodeKinds.def"

  void printTupleElements(TupleType type);

  raw_ostream &stream;
  SmallVector<bool, 40> lastFlags;
};

template <typename T>
void NodePrinter::printChildren(StringRef label, ArrayRef<T> elements) {
  if (elements.empty()) return;
  assert(!lastFlags.empty() && "a list belongs to a node being printed");
  // Restored by index: printing the elements may move the stack to a larger buffer.
  size_t index = lastFlags.size() - 1;
  bool saved = lastFlags[index];
  lastFlags[index] = true;
  printPrefix();
  writeRaw(label);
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
