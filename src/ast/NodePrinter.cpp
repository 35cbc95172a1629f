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

// Prefix levels rendered per write: the flag stack may be far deeper than any line buffer.
constexpr size_t kPrefixChunk = 64;

// Two bytes per level: " |" while the level has more to draw below, "  " once it has not.
// Arithmetic rather than a choice, so the flags' pattern costs no mispredicted branches.
void renderLevels(const bool *flags, size_t count, char *out) {
  for (size_t i = 0; i != count; ++i) {
    out[2 * i] = ' ';
    out[2 * i + 1] = char('|' - ('|' - ' ') * flags[i]);
  }
}

}  // namespace

void Node::print(raw_ostream &os) const {
  DumpBuffer buffer(os);
  NodePrinter printer(buffer);
  printer.print(this);
}

void NodePrinter::printPrefix(bool thenDash) {
  char text[2 * kPrefixChunk + 3];
  size_t size = lastFlags.size();
  size_t length = 0;
  if (size != 0) {
    const bool *flags = lastFlags.data();
    size_t open = size - 1;
    // Every chunk but the last goes out whole; the last shares its write with the connector.
    if (VORN_UNLIKELY(open > kPrefixChunk)) flags = writeDeepLevels(flags, open);
    renderLevels(flags, open, text);
    length = 2 * open;
    text[length++] = ' ';
    text[length++] = char('|' - ('|' - '`') * flags[open]);
  }
  if (thenDash) text[length++] = '-';
  stream.write(text, length);
}

const bool *NodePrinter::writeDeepLevels(const bool *flags, size_t &open) {
  char text[2 * kPrefixChunk];
  do {
    renderLevels(flags, kPrefixChunk, text);
    stream.write(text, sizeof(text));
    flags += kPrefixChunk;
    open -= kPrefixChunk;
  } while (open > kPrefixChunk);
  return flags;
}

void NodePrinter::print(const Node *node) {
  printPrefix(true);
  // Creates store required children untested; a missing one shows as a marker, not a crash.
  if (!node) {
    write("<<NULL>>\n");
    return;
  }
  lastFlags.push_back(false);
  switch (NodeKindTable::get().lookup(node->getTypeID())) {
#define NODE(Class, Base)                        \
  case NodeKind::Class:                          \
    write(#Class " ");                           \
    stream << static_cast<const void *>(node);   \
    printNode(static_cast<const Class *>(node)); \
    break;
#include "ast/NodeKinds.def"
    case NodeKind::Unknown:
      // A kind this printer does not know: only its prefix and "-" were written.
      break;
  }
  lastFlags.pop_back();
}

void NodePrinter::writeName(const Decl *decl) {
  if (const Name *name = decl->getName())
    writeRaw(name->getName());
  else
    write("<<NULL>>");
}

// User constraints and user rewrites share everything after their class name. Both lists are
// drawn while the node's flag is clear; only the body, when there is one, is drawn last.
template <typename UserDeclT>
void NodePrinter::printUserDecl(const UserDeclT *node) {
  write(" Name<");
  writeName(node);
  write("> ResultType<");
  print(node->getResultType());
  if (std::optional<StringRef> code = node->getCodeBlock()) {
    write("> Code<");
    printEscapedString(*code, stream);
  }
  write(">\n");
  printChildren("Inputs", node->getInputs());
  printChildren("Results", node->getResults());
  printLastIfPresent(node->getBody());
}

//===----------------------------------------------------------------------===//
// Statements
//===----------------------------------------------------------------------===//

void NodePrinter::printNode(const CompoundStmt *node) {
  write("\n");
  printRun(node->getChildren());
}

void NodePrinter::printNode(const EraseStmt *node) {
  write("\n");
  printLast(node->getRootOp());
}

void NodePrinter::printNode(const LetStmt *node) {
  write("\n");
  printLast(node->getVarDecl());
}

void NodePrinter::printNode(const ReplaceStmt *node) {
  write("\n");
  printLast(node->getRootOp());
  printChildren("ReplValues", node->getReplValues());
}

void NodePrinter::printNode(const ReturnStmt *node) {
  write("\n");
  printLast(node->getResultExpr());
}

void NodePrinter::printNode(const RewriteStmt *node) {
  write("\n");
  print(node->getRootOp());
  printLast(node->getBody());
}

//===----------------------------------------------------------------------===//
// Expressions
//===----------------------------------------------------------------------===//

void NodePrinter::printNode(const AttributeExpr *node) {
  write(" Value<\"");
  writeRaw(node->getValue());
  write("\">\n");
}

void NodePrinter::printNode(const CallExpr *node) {
  openTypeField(node->getType());
  if (node->isNegated())
    write("> Negated\n");
  else
    write(">\n");
  printLast(node->getCallable());
  printChildren("Arguments", node->getArguments());
}

void NodePrinter::printNode(const DeclRefExpr *node) {
  openTypeField(node->getType());
  write(">\n");
  printLast(node->getDecl());
}

void NodePrinter::printNode(const MemberAccessExpr *node) {
  write(" Member<");
  writeRaw(node->getMemberName());
  write("> Type<");
  print(node->getType());
  write(">\n");
  printLast(node->getParentExpr());
}

void NodePrinter::printNode(const OperationExpr *node) {
  openTypeField(node->getType());
  write(">\n");
  printLast(node->getNameDecl());
  printChildren("Operands", node->getOperands());
  printChildren("Result Types", node->getResultTypes());
  printChildren("Attributes", node->getAttributes());
}

void NodePrinter::printNode(const RangeExpr *node) {
  openTypeField(node->getType());
  write(">\n");
  printRun(node->getElements());
}

void NodePrinter::printNode(const TupleExpr *node) {
  openTypeField(node->getType());
  write(">\n");
  printRun(node->getElements());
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
  printLastIfPresent(node->getTypeExpr());
}

void NodePrinter::printNode(const OpConstraintDecl *node) {
  write("\n");
  printLast(node->getNameDecl());
}

void NodePrinter::printNode(const TypeConstraintDecl *) { write("\n"); }

void NodePrinter::printNode(const TypeRangeConstraintDecl *) { write("\n"); }

void NodePrinter::printNode(const UserConstraintDecl *node) { printUserDecl(node); }

void NodePrinter::printNode(const ValueConstraintDecl *node) {
  write("\n");
  printLastIfPresent(node->getTypeExpr());
}

void NodePrinter::printNode(const ValueRangeConstraintDecl *node) {
  write("\n");
  printLastIfPresent(node->getTypeExpr());
}

//===----------------------------------------------------------------------===//
// Other declarations and the module
//===----------------------------------------------------------------------===//

void NodePrinter::printNode(const NamedAttributeDecl *node) {
  write(" Name<");
  writeName(node);
  write(">\n");
  printLast(node->getValue());
}

void NodePrinter::printNode(const OpNameDecl *node) {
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
  if (std::optional<uint16_t> benefit = node->getBenefit()) {
    write(" Benefit<");
    stream << long(*benefit);
    write(">");
  }
  if (node->hasRecursion())
    write(" Recursion\n");
  else
    write("\n");
  printLast(node->getBody());
}

void NodePrinter::printNode(const UserRewriteDecl *node) { printUserDecl(node); }

void NodePrinter::printNode(const VariableDecl *node) {
  write(" Name<");
  writeName(node);
  write("> Type<");
  print(node->getType());
  write(">\n");
  printLastIfPresent(node->getInitExpr());
  printChildren("Constraints", node->getConstraints());
}

void NodePrinter::printNode(const Module *node) {
  write("\n");
  printRun(node->getChildren());
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
