// Every field of every kind, named, for the passes that treat a node as a record: comparison,
// hashing and the texts that name a difference. A visitor `V` receives each field as a label and
// the accessor that reads it, and applies the accessor to the node (or nodes) it holds:
//
//   loc(label, SMRange (C::*)() const)                        a source range
//   name(label, const Name *(C::*)() const)                   an identifier, possibly absent
//   text(label, StringRef (C::*)() const)
//   optText(label, std::optional<StringRef> (C::*)() const)   absent and empty are distinct
//   optTexts(label, count, std::optional<StringRef> (C::*)(unsigned) const)
//   flag(label, bool (C::*)() const)
//   benefit(label, std::optional<uint16_t> (C::*)() const)
//   type(label, Type (C::*)() const)
//   child(label, T *(C::*)() const)                           a child slot, possibly null
//   list(label, ArrayRef<T> (C::*)() const)                   child pointers or constraint uses
//
// Child slots are listed for their presence, count and label only: the children themselves, in
// walking order, come from forEachChild, so that this table never decides what is walked. The
// slots of a kind are listed in that same order, so the n-th present slot is the n-th child.
#ifndef TESK_AST_NODEFIELDS_H
#define TESK_AST_NODEFIELDS_H

#include "ast/Nodes.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace detail {

template <typename V>
void declFields(V &v) {
  v.name("name", &Decl::getName);
  v.optText("docComment", &Decl::getDocComment);
}

template <typename V>
void userDeclFields(V &v) {
  using D = typename V::NodeType;
  declFields(v);
  v.list("inputs", &D::getInputs);
  v.list("results", &D::getResults);
  v.optText("codeBlock", &D::getCodeBlock);
  v.type("resultType", &D::getResultType);
  v.child("body", &D::getBody);
}

// Statements.
template <typename V>
void fields(const CompoundStmt *, V &v) {
  v.list("children", &CompoundStmt::getChildren);
}
template <typename V>
void fields(const EraseStmt *, V &v) {
  v.child("rootOp", &EraseStmt::getRootOp);
}
template <typename V>
void fields(const LetStmt *, V &v) {
  v.child("varDecl", &LetStmt::getVarDecl);
}
template <typename V>
void fields(const ReplaceStmt *, V &v) {
  v.child("rootOp", &ReplaceStmt::getRootOp);
  v.list("replValues", &ReplaceStmt::getReplValues);
}
template <typename V>
void fields(const ReturnStmt *, V &v) {
  v.child("resultExpr", &ReturnStmt::getResultExpr);
}
template <typename V>
void fields(const RewriteStmt *, V &v) {
  v.child("rootOp", &RewriteStmt::getRootOp);
  v.child("body", &RewriteStmt::getBody);
}

// Expressions.
template <typename V>
void fields(const AttributeExpr *, V &v) {
  v.text("value", &AttributeExpr::getValue);
  v.type("type", &Expr::getType);
}
template <typename V>
void fields(const CallExpr *, V &v) {
  v.type("type", &Expr::getType);
  v.flag("negated", &CallExpr::isNegated);
  v.child("callable", &CallExpr::getCallable);
  v.list("arguments", &CallExpr::getArguments);
}
template <typename V>
void fields(const DeclRefExpr *, V &v) {
  v.type("type", &Expr::getType);
  v.child("decl", &DeclRefExpr::getDecl);
}
template <typename V>
void fields(const MemberAccessExpr *, V &v) {
  v.text("memberName", &MemberAccessExpr::getMemberName);
  v.type("type", &Expr::getType);
  v.child("parentExpr", &MemberAccessExpr::getParentExpr);
}
template <typename V>
void fields(const OperationExpr *, V &v) {
  v.type("type", &Expr::getType);
  v.loc("nameLoc", &OperationExpr::getNameLoc);
  v.child("nameDecl", &OperationExpr::getNameDecl);
  v.list("operands", &OperationExpr::getOperands);
  v.list("resultTypes", &OperationExpr::getResultTypes);
  v.list("attributes", &OperationExpr::getAttributes);
}
template <typename V>
void fields(const RangeExpr *, V &v) {
  v.type("type", &Expr::getType);
  v.list("elements", &RangeExpr::getElements);
}
template <typename V>
void fields(const TupleExpr *, V &v) {
  v.type("type", &Expr::getType);
  v.list("elements", &TupleExpr::getElements);
}
template <typename V>
void fields(const TypeExpr *, V &v) {
  v.text("value", &TypeExpr::getValue);
  v.type("type", &Expr::getType);
}

// Constraint declarations.
template <typename V>
void fields(const AttrConstraintDecl *, V &v) {
  declFields(v);
  v.child("typeExpr", &AttrConstraintDecl::getTypeExpr);
}
template <typename V>
void fields(const OpConstraintDecl *, V &v) {
  declFields(v);
  v.child("nameDecl", &OpConstraintDecl::getNameDecl);
}
template <typename V>
void fields(const TypeConstraintDecl *, V &v) {
  declFields(v);
}
template <typename V>
void fields(const TypeRangeConstraintDecl *, V &v) {
  declFields(v);
}
template <typename V>
void fields(const UserConstraintDecl *, V &v) {
  v.optTexts("nativeInputTypes", &UserConstraintDecl::getNumInputs,
             &UserConstraintDecl::getNativeInputType);
  userDeclFields(v);
}
template <typename V>
void fields(const ValueConstraintDecl *, V &v) {
  declFields(v);
  v.child("typeExpr", &ValueConstraintDecl::getTypeExpr);
}
template <typename V>
void fields(const ValueRangeConstraintDecl *, V &v) {
  declFields(v);
  v.child("typeExpr", &ValueRangeConstraintDecl::getTypeExpr);
}

// Other declarations and the module.
template <typename V>
void fields(const NamedAttributeDecl *, V &v) {
  declFields(v);
  v.child("value", &NamedAttributeDecl::getValue);
}
template <typename V>
void fields(const OpNameDecl *, V &v) {
  declFields(v);
}
template <typename V>
void fields(const PatternDecl *, V &v) {
  declFields(v);
  v.benefit("benefit", &PatternDecl::getBenefit);
  v.flag("recursion", &PatternDecl::hasRecursion);
  v.child("body", &PatternDecl::getBody);
}
template <typename V>
void fields(const UserRewriteDecl *, V &v) {
  userDeclFields(v);
}
template <typename V>
void fields(const VariableDecl *, V &v) {
  declFields(v);
  v.type("type", &VariableDecl::getType);
  v.child("initExpr", &VariableDecl::getInitExpr);
  v.list("constraints", &VariableDecl::getConstraints);
}
template <typename V>
void fields(const Module *, V &v) {
  v.list("children", &Module::getChildren);
}

// Every field of a node of kind `Class`, its range first.
template <typename Class, typename V>
void allFields(V &v) {
  v.loc("loc", &Node::getLoc);
  fields(static_cast<const Class *>(nullptr), v);
}

}  // namespace detail
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_NODEFIELDS_H
