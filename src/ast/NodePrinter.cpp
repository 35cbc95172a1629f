/*
 * Turns a tree into indented text, one line per node, without recursing into children. visit
 * starts a line and hands the node to its printNode overload, which finishes the line and pushes
 * the children; the loop in print takes them up after visit returns. The pending work is a stack,
 * so overloads push in reverse: what is pushed last prints first. The level for the children is
 * opened before printNode runs, so the tasks pushed there record the deeper level.
 */
#include "NodePrinter.h"

#include <cstdint>
#include <cstring>

#include "DumpBuffer.h"
#include "ast/NodeKind.h"

namespace vorn {
namespace tesk {
namespace ast {

namespace {

using detail::DumpBuffer;
using detail::NodeKind;
using detail::NodeKindTable;

}  // namespace

// Prints without options, so labels are node addresses and a node reachable twice is printed in
// full each time.
void Node::print(raw_ostream &os) const {
  DumpBuffer buffer(os);
  NodePrinter printer(buffer);
  printer.print(this);
}

TreePrintStatus printTree(raw_ostream &os, const Node *root, const TreePrintOptions &options) {
  SmallPtrSet<const Node *, 16> visited;
  DumpBuffer buffer(os, options.maxBytes);
  auto full = [&] { return buffer.isFull(); };
  // A null set is what turns the repeat check in visit off, so the set is passed only when repeats
  // collapse. The same full test is asked between the parts of a type and, below, between nodes.
  NodePrinter printer(buffer, &options, options.collapseRepeats ? &visited : nullptr, full);
  printer.print(root, full);
  buffer.flush();
  return buffer.isFull() ? TreePrintStatus::StoppedAtMaxBytes : TreePrintStatus::Complete;
}

void NodePrinter::visit(const Node *node, bool isLast) {
  LineStart start = writeLevels(isLast);
  // Creates store required children untested; a missing one shows as a marker, not a crash.
  if (!node) return writeToken(start, "`-<<NULL>>\n", "|-<<NULL>>\n");
  // The null test comes first, so a missing child never enters the set and each one gets its own
  // marker.
  if (VORN_UNLIKELY(visited != nullptr) && !visited->insert(node).second)
    return visitRepeat(node, start);
  // The kind picks two ready-made tokens, such as "`-LetStmt " and "|-LetStmt ". At the top level
  // writeToken drops the connector, so a root line starts with "-LetStmt ".
  switch (NodeKindTable::get().lookup(node->getTypeID())) {
#define NODE(Class, Base) \
  case NodeKind::Class:   \
    return visitKind(static_cast<const Class *>(node), start, "`-" #Class " ", "|-" #Class " ");
#include "ast/NodeKinds.def"
    case NodeKind::Unknown:
      // A kind this printer does not know: only its prefix and "-" are written.
      writeToken(start, "`-", "|-");
      break;
  }
}

// Writes one line and neither opens a level nor pushes tasks, so the subtree is not drawn a second
// time.
void NodePrinter::visitRepeat(const Node *node, LineStart start) {
  writeToken(start, "`-", "|-");
  NodeKind kind = NodeKindTable::get().lookup(node->getTypeID());
  if (kind == NodeKind::Unknown) return;
  stream << getKindName(kind);
  write(" ");
  writeLabel(node);
  write(" (shown above)\n");
}

// The first level takes the inline room, and each growth doubles it.
void NodePrinter::growPrefix() {
  // With 256 inline bytes at two per level, 128 levels fit; opening the 129th grows the prefix to
  // 512.
  prefix.resize(prefix.empty() ? prefix.capacity() : 2 * prefix.size());
}

// The items pointer has lost its type, so each run is cast back to the element type it was pushed
// with before indexing. A Single task holds the child itself and ignores the index.
const Node *NodePrinter::elementAt(const Task &task, size_t index) {
  switch (task.elements) {
    case Elements::Single:
      break;
    case Elements::Stmts:
      return static_cast<Stmt *const *>(task.items)[index];
    case Elements::Exprs:
      return static_cast<Expr *const *>(task.items)[index];
    case Elements::Decls:
      return static_cast<Decl *const *>(task.items)[index];
    case Elements::Variables:
      return static_cast<VariableDecl *const *>(task.items)[index];
    case Elements::NamedAttributes:
      return static_cast<NamedAttributeDecl *const *>(task.items)[index];
    case Elements::Constraints:
      return static_cast<const ConstraintRef *>(task.items)[index].constraint;
  }
  return static_cast<const Node *>(task.items);
}

void NodePrinter::writeListLabel(Task &task) {
  // The label line takes its node's last connector, and the elements hang a level below it.
  // Nothing after a list reads that level's pair before setting it again, so it is not put
  // back when the list ends.
  static const StringRef kLabelLines[] = {"",
                                          "`Inputs`\n",
                                          "`Results`\n",
                                          "`ReplValues`\n",
                                          "`Arguments`\n",
                                          "`Operands`\n",
                                          "`Result Types`\n",
                                          "`Attributes`\n",
                                          "`Constraints`\n"};
  assert(prefixSize != 0 && "a list belongs to a node being printed");
  // Leaves out the last byte of the level's pair, whose place the label's own backquote takes: the
  // prefix " |" gives " `Operands`".
  stream.write(prefix.data(), prefixSize - 1);
  writeRaw(kLabelLines[unsigned(task.label)]);
  // Must precede openLevel, since it blanks the last pair in use. A list at depth 1 goes from " |"
  // to "   |", and its task moves to depth 2, so that cutting back to the task's depth keeps the
  // new level. Clearing the label makes the next turn of the loop print elements.
  setLast();
  openLevel();
  task.label = Label::None;
  ++task.depth;
}

void NodePrinter::writeName(const Decl *decl) {
  if (const Name *name = decl->getName())
    writeRaw(name->getName());
  else
    write("<<NULL>>");
}

// User constraints and user rewrites share everything after their class name. Both lists come
// before the body, which, when there is one, is drawn last.
template <typename UserDeclT>
void NodePrinter::printUserDecl(const UserDeclT *node) {
  write(" Name<");
  writeName(node);
  write("> ResultType<");
  print(node->getResultType());
  // An empty code block still prints as "Code<>"; only an absent one is left out. The shared ">"
  // below closes whichever field was opened last.
  if (std::optional<StringRef> code = node->getCodeBlock()) {
    write("> Code<");
    printEscapedString(*code, stream);
  }
  write(">\n");
  pushChildIfPresent(node->getBody());
  pushRun(node->getResults(), Label::Results);
  pushRun(node->getInputs(), Label::Inputs);
}

//===----------------------------------------------------------------------===//
// Statements
//===----------------------------------------------------------------------===//

void NodePrinter::printNode(const CompoundStmt *node) {
  write("\n");
  pushRun(node->getChildren());
}

void NodePrinter::printNode(const EraseStmt *node) {
  write("\n");
  pushChild(node->getRootOp(), true);
}

void NodePrinter::printNode(const LetStmt *node) {
  write("\n");
  pushChild(node->getVarDecl(), true);
}

void NodePrinter::printNode(const ReplaceStmt *node) {
  write("\n");
  // The root operation prints first, then the labelled values. It takes the last connector even
  // when values follow, because the label line draws its own.
  pushRun(node->getReplValues(), Label::ReplValues);
  pushChild(node->getRootOp(), true);
}

void NodePrinter::printNode(const ReturnStmt *node) {
  write("\n");
  pushChild(node->getResultExpr(), true);
}

void NodePrinter::printNode(const RewriteStmt *node) {
  write("\n");
  // Here the root operation has a sibling node after it, so it is drawn with "|-" and the body
  // with "`-".
  pushChild(node->getBody(), true);
  pushChild(node->getRootOp(), false);
}

//===----------------------------------------------------------------------===//
// Expressions
//===----------------------------------------------------------------------===//

void NodePrinter::printNode(const AttributeExpr *node) {
  write(" Value<\"");
  // The text goes out as stored, unlike a code block, which is escaped.
  writeRaw(node->getValue());
  write("\">\n");
}

void NodePrinter::printNode(const CallExpr *node) {
  openTypeField(node->getType());
  if (node->isNegated())
    write("> Negated\n");
  else
    write(">\n");
  pushRun(node->getArguments(), Label::Arguments);
  pushChild(node->getCallable(), true);
}

void NodePrinter::printNode(const DeclRefExpr *node) {
  openTypeField(node->getType());
  write(">\n");
  // The declaration is drawn below each reference to it; with collapsed repeats, later references
  // show one short line instead.
  pushChild(node->getDecl(), true);
}

void NodePrinter::printNode(const MemberAccessExpr *node) {
  write(" Member<");
  writeRaw(node->getMemberName());
  write("> Type<");
  print(node->getType());
  write(">\n");
  pushChild(node->getParentExpr(), true);
}

void NodePrinter::printNode(const OperationExpr *node) {
  openTypeField(node->getType());
  write(">\n");
  // Printed from the bottom up: name, operands, result types, attributes. Empty lists leave no
  // label line.
  pushRun(node->getAttributes(), Label::Attributes);
  pushRun(node->getResultTypes(), Label::ResultTypes);
  pushRun(node->getOperands(), Label::Operands);
  pushChild(node->getNameDecl(), true);
}

void NodePrinter::printNode(const RangeExpr *node) {
  openTypeField(node->getType());
  write(">\n");
  pushRun(node->getElements());
}

void NodePrinter::printNode(const TupleExpr *node) {
  openTypeField(node->getType());
  write(">\n");
  pushRun(node->getElements());
}

void NodePrinter::printNode(const TypeExpr *node) {
  write(" Value<\"");
  writeRaw(node->getValue());
  write("\">\n");
}

//===----------------------------------------------------------------------===//
// Constraint declarations
//===----------------------------------------------------------------------===//

void NodePrinter::printNode(const AttrConstraintDecl *node) {
  write("\n");
  // The type is optional, so its absence leaves no line, whereas a null given to pushChild prints
  // the "<<NULL>>" marker.
  pushChildIfPresent(node->getTypeExpr());
}

void NodePrinter::printNode(const OpConstraintDecl *node) {
  write("\n");
  pushChild(node->getNameDecl(), true);
}

void NodePrinter::printNode(const TypeConstraintDecl *) { write("\n"); }

void NodePrinter::printNode(const TypeRangeConstraintDecl *) { write("\n"); }

void NodePrinter::printNode(const UserConstraintDecl *node) { printUserDecl(node); }

void NodePrinter::printNode(const ValueConstraintDecl *node) {
  write("\n");
  pushChildIfPresent(node->getTypeExpr());
}

void NodePrinter::printNode(const ValueRangeConstraintDecl *node) {
  write("\n");
  pushChildIfPresent(node->getTypeExpr());
}

//===----------------------------------------------------------------------===//
// Other declarations and the module
//===----------------------------------------------------------------------===//

void NodePrinter::printNode(const NamedAttributeDecl *node) {
  write(" Name<");
  writeName(node);
  write(">\n");
  pushChild(node->getValue(), true);
}

void NodePrinter::printNode(const OpNameDecl *node) {
  // A missing name drops the whole field here, while writeName alone would put "<<NULL>>" in it.
  if (node->getName()) {
    write(" Name<");
    writeName(node);
    write(">\n");
  } else {
    write("\n");
  }
}

void NodePrinter::printNode(const PatternDecl *node) {
  if (node->getName()) {
    write(" Name<");
    writeName(node);
    write(">");
  }
  // Tests for presence, not value, so a benefit of 0 prints as "Benefit<0>".
  if (std::optional<uint16_t> benefit = node->getBenefit()) {
    write(" Benefit<");
    stream << long(*benefit);
    write(">");
  }
  if (node->hasRecursion())
    write(" Recursion\n");
  else
    write("\n");
  pushChild(node->getBody(), true);
}

void NodePrinter::printNode(const UserRewriteDecl *node) { printUserDecl(node); }

void NodePrinter::printNode(const VariableDecl *node) {
  write(" Name<");
  writeName(node);
  write("> Type<");
  print(node->getType());
  write(">\n");
  // Pushed first so that the constraints follow the initializer, which is left out when absent.
  pushRun(node->getConstraints(), Label::Constraints);
  pushChildIfPresent(node->getInitExpr());
}

void NodePrinter::printNode(const Module *node) {
  write("\n");
  pushRun(node->getChildren());
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
