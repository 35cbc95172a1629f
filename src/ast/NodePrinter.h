// The printer behind Node::print, printTree and Type::print: an indented tree dump whose
// connector columns are kept as the rendered prefix of the current line, and type texts. Both
// work from stacks of their own, so a tree or a type of any depth prints on any thread's stack.
#ifndef TESK_AST_NODEPRINTER_H
#define TESK_AST_NODEPRINTER_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ast/Nodes.h"
#include "ast/TreePrinting.h"
#include "ast/Types.h"
#include "support/ArrayRef.h"
#include "support/FunctionRef.h"
#include "support/SmallPtrSet.h"
#include "support/SmallVector.h"
#include "support/StringRef.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {

namespace detail {
struct TupleTypeStorage;

// The text Type::print writes, stopped short once `stop()` is true: a tuple whose elements share
// one type has a text twice as long per level of nesting, so a small type can have a text too
// long to make.
void printTypeUntil(raw_ostream &os, Type type, function_ref<bool()> stop);
}  // namespace detail

// Lives for one print call on the caller's stack. Layout: stream (not owned), options and
// visited (not owned, may be null), typeStop (may be empty), prefix and prefixSize, tasks, the
// pending child, typeTasks.
class NodePrinter {
 public:
  // `options` (when given) and `visited` (needed when they collapse repeats) outlive the printer.
  // `typeStop` (when given) is asked between a type's parts whether to leave the rest unwritten.
  explicit NodePrinter(raw_ostream &stream, const TreePrintOptions *options = nullptr,
                       SmallPtrSetImpl<const Node *> *visited = nullptr,
                       function_ref<bool()> typeStop = nullptr)
      : stream(stream), options(options), visited(visited), typeStop(typeStop) {
    assert((!options || !options->collapseRepeats || visited) && "repeats need a visited set");
  }
  NodePrinter(const NodePrinter &) = delete;
  NodePrinter &operator=(const NodePrinter &) = delete;

  // One node and its subtree, from the top level. Stops early once `stop()` is true.
  template <typename StopFn>
  void print(const Node *root, StopFn stop);
  void print(const Node *root) {
    print(root, [] { return false; });
  }
  // The type's text alone: no indentation, no newline.
  void print(Type type);

 private:
  // How the elements of a pending run are read; Single is one child, not a run.
  enum class Elements : uint8_t {
    Single,
    Stmts,
    Exprs,
    Decls,
    Variables,
    NamedAttributes,
    Constraints
  };
  // The labels of child lists, in the order of their lines' table in writeListLabel.
  enum class Label : uint8_t {
    None,
    Inputs,
    Results,
    ReplValues,
    Arguments,
    Operands,
    ResultTypes,
    Attributes,
    Constraints
  };

  // Children still to print, innermost last. A task runs with the prefix cut back to `depth`
  // levels, which is how a level is left once everything below it is printed.
  struct Task {
    const void *items;  // the child, or the run's first element
    size_t depth;
    uint32_t count;  // the run's length
    uint32_t next;   // the run's next element; for a single child, 1 when it is drawn last
    Elements elements;
    Label label;  // a list whose label line is still to be written
  };
  static_assert(sizeof(Task) == 32, "a pending child is four words");

  // A type text left open: a tuple with elements still to print, or ranges to close.
  struct TypeTask {
    const detail::TupleTypeStorage *tuple;  // null: `index` "Range" suffixes
    size_t index;
  };

  // Fixed tokens go out with their length known at compile time, so a write that fits the
  // stream's buffer is an inline copy of a constant size. Adjacent fixed tokens are written as
  // one (">\n", not ">" then "\n"): into an unbuffered stream every write is a call.
  template <size_t N>
  void write(const char (&token)[N]) {
    stream.write(token, N - 1);
  }
  void writeRaw(StringRef text) { stream.write(text.data(), text.size()); }
  void writeName(const Decl *decl);
  VORN_ALWAYS_INLINE void writeLabel(const Node *node) {
    if (VORN_UNLIKELY(options && options->writeLabel))
      options->writeLabel(stream, node);
    else
      stream << static_cast<const void *>(node);
  }
  // " Type<" and the type's text; the caller closes the field together with what follows it.
  void openTypeField(Type type) {
    write(" Type<");
    print(type);
  }
  template <typename UserDeclT>
  void printUserDecl(const UserDeclT *node);

  // The prefix holds two bytes per open level: " |" while the level has more to draw below,
  // "  " once its last element is drawn. A line shows them with its own level's pair turned
  // into the connector, " |" or " `". The first prefixSize bytes of `prefix` are in use; the
  // rest is room to grow.
  size_t levels() const { return prefixSize / 2; }
  void cutToLevels(size_t count) {
    assert(2 * count <= prefixSize && "a task runs at or above the current level");
    prefixSize = 2 * count;
  }
  VORN_ALWAYS_INLINE void openLevel() {
    if (VORN_UNLIKELY(prefixSize + 2 > prefix.size())) growPrefix();
    std::memcpy(prefix.data() + prefixSize, " |", 2);
    prefixSize += 2;
  }
  VORN_NOINLINE void growPrefix();
  // Marks the current level's last element as drawn, after its line is written: a store into
  // the prefix just before copying it would make the copy wait for that store.
  void setLast() { prefix[prefixSize - 1] = ' '; }
  // How a line goes on after its levels: with the connector of its level's last element, with
  // the other one, or, at the top level, with no connector.
  enum class LineStart : uint8_t { Last, More, Top };
  // The line's levels before its own connector, which depends on `isLast` and on what the prefix
  // knows. Written before the node is looked at, so that its first load overlaps this work.
  VORN_ALWAYS_INLINE LineStart writeLevels(bool isLast) {
    size_t size = prefixSize;
    if (size == 0) return LineStart::Top;
    stream.write(prefix.data(), size - 1);
    bool last = isLast || prefix[size - 1] == ' ';
    if (isLast) setLast();
    return last ? LineStart::Last : LineStart::More;
  }
  // The rest of the line's start: the connector and what follows it, from the token that begins
  // with the matching connector.
  template <size_t N>
  VORN_ALWAYS_INLINE void writeToken(LineStart start, const char (&lastToken)[N],
                                     const char (&moreToken)[N]) {
    if (start == LineStart::Top)
      stream.write(lastToken + 1, N - 2);
    else
      stream.write(start == LineStart::Last ? lastToken : moreToken, N - 1);
  }
  // The line of `node`, drawn last at its level when `isLast`, and the tasks of its children;
  // a repeat or a leaf leaves none.
  void visit(const Node *node, bool isLast);
  void visitRepeat(const Node *node, LineStart start);
  // The line of a node of a known kind, from its class name's two tokens.
  template <typename NodeT, size_t N>
  VORN_NOINLINE void visitKind(const NodeT *node, LineStart start, const char (&lastToken)[N],
                               const char (&moreToken)[N]) {
    writeToken(start, lastToken, moreToken);
    openLevel();
    writeLabel(node);
    printNode(node);
  }
  static const Node *elementAt(const Task &task, size_t index);

  // Children are pushed in reverse order of printing; empty runs and lists are not pushed.
  // The child pushed last, the first to print, waits outside the stack: most nodes have one
  // child, and it is printed next without going through the stack.
  void pushChild(const Node *child, bool last) {
    flushPending();
    pendingChild = child;
    pendingIsLast = last;
    hasPending = true;
  }
  void flushPending() {
    if (hasPending)
      tasks.push_back(
          {pendingChild, levels(), 0, uint32_t(pendingIsLast), Elements::Single, Label::None});
    hasPending = false;
  }
  void pushChildIfPresent(const Node *child) {
    if (child) pushChild(child, true);
  }
  static Elements elementsOf(Stmt *const *) { return Elements::Stmts; }
  static Elements elementsOf(Expr *const *) { return Elements::Exprs; }
  static Elements elementsOf(Decl *const *) { return Elements::Decls; }
  static Elements elementsOf(VariableDecl *const *) { return Elements::Variables; }
  static Elements elementsOf(NamedAttributeDecl *const *) { return Elements::NamedAttributes; }
  static Elements elementsOf(const ConstraintRef *) { return Elements::Constraints; }
  // An unlabelled run hangs directly under the node; a labelled list's elements one level
  // below its label line.
  template <typename T>
  void pushRun(ArrayRef<T> elements, Label label = Label::None) {
    if (elements.empty()) return;
    flushPending();
    tasks.push_back({elements.data(), levels(), uint32_t(elements.size()), 0,
                     elementsOf(elements.data()), label});
  }
  // The label line of the list on top, whose elements then follow as a run.
  void writeListLabel(Task &task);

  // What follows "<ClassName> <label>" on each kind's line, and its children's tasks. The
  // dispatch generated from the kinds table writes the class name and label.
#define NODE(Class, Base) VORN_ALWAYS_INLINE void printNode(const Class *node);
#include "ast/NodeKinds.def"

  // Writes a type's text, or its start up to a tuple's first element with the tuple (and any
  // ranges around it) left open on typeTasks.
  void openType(Type type);
  // Closes what is finished on typeTasks and finds the next tuple element to print, if any.
  bool nextTupleElement(Type &type);
  void writeRanges(size_t count);

  raw_ostream &stream;
  const TreePrintOptions *options;
  SmallPtrSetImpl<const Node *> *visited;
  function_ref<bool()> typeStop;
  SmallVector<char, 256> prefix;
  size_t prefixSize = 0;
  SmallVector<Task, 32> tasks;
  const Node *pendingChild = nullptr;
  bool pendingIsLast = false;
  bool hasPending = false;
  SmallVector<TypeTask, 4> typeTasks;
};

template <typename StopFn>
void NodePrinter::print(const Node *root, StopFn stop) {
  assert(tasks.empty() && prefixSize == 0 && "one dump at a time, from the top level");
  visit(root, true);
  while (!stop()) {
    if (hasPending) {
      hasPending = false;
      visit(pendingChild, pendingIsLast);
      continue;
    }
    if (tasks.empty()) break;
    Task &task = tasks.back();
    cutToLevels(task.depth);
    if (task.elements == Elements::Single) {
      const Node *child = static_cast<const Node *>(task.items);
      bool isLast = task.next;
      tasks.pop_back();
      visit(child, isLast);
      continue;
    }
    if (task.label != Label::None) {
      writeListLabel(task);
      continue;
    }
    const Node *element = elementAt(task, task.next);
    bool isLast = ++task.next == task.count;
    if (isLast) tasks.pop_back();
    visit(element, isLast);
  }
  tasks.clear();
  hasPending = false;
  prefixSize = 0;
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_NODEPRINTER_H
