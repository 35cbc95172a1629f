#include "NodePrinter.h"

namespace vorn {
namespace tesk {
namespace ast {

void Node::print(raw_ostream &os) const {
  NodePrinter printer(os);
  printer.print(this);
}

void NodePrinter::printPrefix() {
  size_t size = lastFlags.size();
  if (size == 0) return;
  for (size_t i = 0; i + 1 < size; ++i) {
    if (lastFlags[i])
      write("  ");
    else
      write(" |");
  }
  if (lastFlags[size - 1])
    write(" `");
  else
    write(" |");
}

void NodePrinter::print(const Node *node) {
  printPrefix();
  write("-");
  // Creates store required children untested; a missing one shows as a marker, not a crash.
  if (!node) {
    write("<<NULL>>\n");
    return;
  }
  lastFlags.push_back(false);
#define NODE(Class, Base)                        \
  if (Class::classof(node)) {                    \
    printNode(static_cast<const Class *>(node)); \
  } else
#include "ast/NodeKinds.def"
  {
    // A kind this printer does not know: only its prefix and "-" were written.
  }
  lastFlags.pop_back();
}

void NodePrinter::writeName(const Decl *decl) {
  if (const Name *name = decl->getName())
    writeRaw(name->getName());
  else
    write("<<NULL>>");
}

void NodePrinter::writeTypeField(Type type) {
  write(" Type<");
  print(type);
  write(">");
}

// User constraints and user rewrites share everything after their class name. Both lists are
// drawn while the node's flag is clear; only the body, when there is one, is drawn last.
template <typename UserDeclT>
void NodePrinter::printUserDecl(const UserDeclT *node) {
  write(" Name<");
  writeName(node);
  write("> ResultType<");
  print(node->getResultType());
  write(">");
  if (std::optional<StringRef> code = node->getCodeBlock()) {
    write(" Code<");
    printEscapedString(*code, stream);
    write(">");
  }
  write("\n");
  printChildren("Inputs", node->getInputs());
  printChildren("Results", node->getResults());
  printLastIfPresent(node->getBody());
}

//===----------------------------------------------------------------------===//
// Statements
//===----------------------------------------------------------------------===//

void NodePrinter::printNode(const CompoundStmt *node) {
  writeHeader("CompoundStmt", node);
  write("\n");
  printRun(node->getChildren());
}

void NodePrinter::printNode(const EraseStmt *node) {
  writeHeader("EraseStmt", node);
  write("\n");
  printLast(node->getRootOp());
}

void NodePrinter::printNode(const LetStmt *node) {
  writeHeader("LetStmt", node);
  write("\n");
  printLast(node->getVarDecl());
}

void NodePrinter::printNode(const ReplaceStmt *node) {
  writeHeader("ReplaceStmt", node);
  write("\n");
  printLast(node->getRootOp());
  printChildren("ReplValues", node->getReplValues());
}

void NodePrinter::printNode(const ReturnStmt *node) {
  writeHeader("ReturnStmt", node);
  write("\n");
  printLast(node->getResultExpr());
}

void NodePrinter::printNode(const RewriteStmt *node) {
  writeHeader("RewriteStmt", node);
  write("\n");
  print(node->getRootOp());
  printLast(node->getBody());
}

//===----------------------------------------------------------------------===//
// Expressions
//===----------------------------------------------------------------------===//

void NodePrinter::printNode(const AttributeExpr *node) {
  writeHeader("AttributeExpr", node);
  write(" Value<\"");
  writeRaw(node->getValue());
  write("\">\n");
}

void NodePrinter::printNode(const CallExpr *node) {
  writeHeader("CallExpr", node);
  writeTypeField(node->getType());
  if (node->isNegated()) write(" Negated");
  write("\n");
  printLast(node->getCallable());
  printChildren("Arguments", node->getArguments());
}

void NodePrinter::printNode(const DeclRefExpr *node) {
  writeHeader("DeclRefExpr", node);
  writeTypeField(node->getType());
  write("\n");
  printLast(node->getDecl());
}

void NodePrinter::printNode(const MemberAccessExpr *node) {
  writeHeader("MemberAccessExpr", node);
  write(" Member<");
  writeRaw(node->getMemberName());
  write(">");
  writeTypeField(node->getType());
  write("\n");
  printLast(node->getParentExpr());
}

void NodePrinter::printNode(const OperationExpr *node) {
  writeHeader("OperationExpr", node);
  writeTypeField(node->getType());
  write("\n");
  printLast(node->getNameDecl());
  printChildren("Operands", node->getOperands());
  printChildren("Result Types", node->getResultTypes());
  printChildren("Attributes", node->getAttributes());
}

void NodePrinter::printNode(const RangeExpr *node) {
  writeHeader("RangeExpr", node);
  writeTypeField(node->getType());
  write("\n");
  printRun(node->getElements());
}

void NodePrinter::printNode(const TupleExpr *node) {
  writeHeader("TupleExpr", node);
  writeTypeField(node->getType());
  write("\n");
  printRun(node->getElements());
}

void NodePrinter::printNode(const TypeExpr *node) {
  writeHeader("TypeExpr", node);
  write(" Value<\"");
  writeRaw(node->getValue());
  write("\">\n");
}

//===----------------------------------------------------------------------===//
// Constraint declarations
//===----------------------------------------------------------------------===//

void NodePrinter::printNode(const AttrConstraintDecl *node) {
  writeHeader("AttrConstraintDecl", node);
  write("\n");
  printLastIfPresent(node->getTypeExpr());
}

void NodePrinter::printNode(const OpConstraintDecl *node) {
  writeHeader("OpConstraintDecl", node);
  write("\n");
  printLast(node->getNameDecl());
}

void NodePrinter::printNode(const TypeConstraintDecl *node) {
  writeHeader("TypeConstraintDecl", node);
  write("\n");
}

void NodePrinter::printNode(const TypeRangeConstraintDecl *node) {
  writeHeader("TypeRangeConstraintDecl", node);
  write("\n");
}

void NodePrinter::printNode(const UserConstraintDecl *node) {
  writeHeader("UserConstraintDecl", node);
  printUserDecl(node);
}

void NodePrinter::printNode(const ValueConstraintDecl *node) {
  writeHeader("ValueConstraintDecl", node);
  write("\n");
  printLastIfPresent(node->getTypeExpr());
}

void NodePrinter::printNode(const ValueRangeConstraintDecl *node) {
  writeHeader("ValueRangeConstraintDecl", node);
  write("\n");
  printLastIfPresent(node->getTypeExpr());
}

//===----------------------------------------------------------------------===//
// Other declarations and the module
//===----------------------------------------------------------------------===//

void NodePrinter::printNode(const NamedAttributeDecl *node) {
  writeHeader("NamedAttributeDecl", node);
  write(" Name<");
  writeName(node);
  write(">\n");
  printLast(node->getValue());
}

void NodePrinter::printNode(const OpNameDecl *node) {
  writeHeader("OpNameDecl", node);
  if (node->getName()) {
    write(" Name<");
    writeName(node);
    write(">");
  }
  write("\n");
}

void NodePrinter::printNode(const PatternDecl *node) {
  writeHeader("PatternDecl", node);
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
  if (node->hasRecursion()) write(" Recursion");
  write("\n");
  printLast(node->getBody());
}

void NodePrinter::printNode(const UserRewriteDecl *node) {
  writeHeader("UserRewriteDecl", node);
  printUserDecl(node);
}

void NodePrinter::printNode(const VariableDecl *node) {
  writeHeader("VariableDecl", node);
  write(" Name<");
  writeName(node);
  write(">");
  writeTypeField(node->getType());
  write("\n");
  printLastIfPresent(node->getInitExpr());
  printChildren("Constraints", node->getConstraints());
}

void NodePrinter::printNode(const Module *node) {
  writeHeader("Module", node);
  write("\n");
  printRun(node->getChildren());
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
