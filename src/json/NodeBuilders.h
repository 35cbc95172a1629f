// The builder of each node kind, shared by the reader's two paths: each takes the entry's fields
// from the reader `r` in the order the kind's create needs them and hands them to the create.
// A reader gives `context`, `options`, the entry's `range` and `kind`, `has(Field)`, the field
// readers (childField, listField, typeField, textField, optionalTextField, flagField, benefitField,
// nameField, constraintsField, nativeInputTypesField), the checks (docCommentOf,
// checkRangeIsName, checkDerivedType) and `failAt(key, message)`, each false on a fault.
#ifndef TESK_AST_JSON_NODEBUILDERS_H
#define TESK_AST_JSON_NODEBUILDERS_H

#include <optional>
#include <string_view>

#include "TreeFields.h"
#include "ast/Nodes.h"
#include "ast/Types.h"
#include "support/SmallVector.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace json {

// Statements.

template <typename R>
Node *buildCompoundStmt(R &r) {
  SmallVector<Stmt *, 8> children;
  if (!r.listField(Field::Children, children)) return nullptr;
  return CompoundStmt::create(r.context, r.range, children);
}

template <typename R>
Node *buildEraseStmt(R &r) {
  Node *rootOp;
  if (!r.childField(Field::RootOp, rootOp)) return nullptr;
  return EraseStmt::create(r.context, r.range, static_cast<Expr *>(rootOp));
}

template <typename R>
Node *buildLetStmt(R &r) {
  Node *varDecl;
  if (!r.childField(Field::VarDecl, varDecl)) return nullptr;
  return LetStmt::create(r.context, r.range, static_cast<VariableDecl *>(varDecl));
}

template <typename R>
Node *buildReplaceStmt(R &r) {
  Node *rootOp;
  SmallVector<Expr *, 4> replValues;
  if (!r.childField(Field::RootOp, rootOp) || !r.listField(Field::ReplValues, replValues))
    return nullptr;
  return ReplaceStmt::create(r.context, r.range, static_cast<Expr *>(rootOp), replValues);
}

template <typename R>
Node *buildReturnStmt(R &r) {
  Node *resultExpr;
  if (!r.childField(Field::ResultExpr, resultExpr)) return nullptr;
  return ReturnStmt::create(r.context, r.range, static_cast<Expr *>(resultExpr));
}

template <typename R>
Node *buildRewriteStmt(R &r) {
  Node *rootOp, *body;
  if (!r.childField(Field::RootOp, rootOp) || !r.childField(Field::Body, body)) return nullptr;
  return RewriteStmt::create(r.context, r.range, static_cast<Expr *>(rootOp),
                             static_cast<CompoundStmt *>(body));
}

// Expressions.

template <typename R>
Node *buildAttributeExpr(R &r) {
  Type type;
  std::string_view value;
  if (!r.typeField(Field::Type, type) || !r.textField(Field::Value, value)) return nullptr;
  Node *node = AttributeExpr::create(r.context, r.range, StringRef(value));
  return r.checkDerivedType(node, type) ? node : nullptr;
}

template <typename R>
Node *buildCallExpr(R &r) {
  Type type;
  bool negated;
  Node *callable;
  SmallVector<Expr *, 4> arguments;
  if (!r.typeField(Field::Type, type) || !r.flagField(Field::Negated, negated) ||
      !r.childField(Field::Callable, callable) || !r.listField(Field::Arguments, arguments))
    return nullptr;
  return CallExpr::create(r.context, r.range, static_cast<Expr *>(callable), arguments, type,
                          negated);
}

template <typename R>
Node *buildDeclRefExpr(R &r) {
  Type type;
  Node *decl;
  if (!r.typeField(Field::Type, type) || !r.childField(Field::Decl, decl)) return nullptr;
  return DeclRefExpr::create(r.context, r.range, static_cast<Decl *>(decl), type);
}

template <typename R>
Node *buildMemberAccessExpr(R &r) {
  Type type;
  std::string_view memberName;
  Node *parentExpr;
  if (!r.typeField(Field::Type, type) || !r.textField(Field::MemberName, memberName) ||
      !r.childField(Field::ParentExpr, parentExpr))
    return nullptr;
  return MemberAccessExpr::create(r.context, r.range, static_cast<Expr *>(parentExpr),
                                  StringRef(memberName), type);
}

template <typename R>
Node *buildOperationExpr(R &r) {
  Type type;
  Node *nameDecl;
  SmallVector<Expr *, 4> operands, resultTypes;
  SmallVector<NamedAttributeDecl *, 4> attributes;
  if (!r.typeField(Field::Type, type) || !r.childField(Field::NameDecl, nameDecl) ||
      !r.listField(Field::Operands, operands) || !r.listField(Field::ResultTypes, resultTypes) ||
      !r.listField(Field::Attributes, attributes))
    return nullptr;
  auto *opName = static_cast<OpNameDecl *>(nameDecl);
  qorv::Operation *operation = nullptr;
  if (opName->getName() && r.options.resolveOperation)
    operation = r.options.resolveOperation(opName->getName()->getName());
  Node *node = OperationExpr::create(r.context, r.range, operation, opName, operands, resultTypes,
                                     attributes);
  return r.checkDerivedType(node, type) ? node : nullptr;
}

template <typename R>
Node *buildRangeExpr(R &r) {
  Type type;
  SmallVector<Expr *, 4> elements;
  if (!r.typeField(Field::Type, type)) return nullptr;
  if (type && !RangeType::classof(type)) {
    r.failAt("type", "the type of a RangeExpr must be a range type");
    return nullptr;
  }
  if (!r.listField(Field::Elements, elements)) return nullptr;
  return RangeExpr::create(r.context, r.range, elements, RangeType(type.getImpl()));
}

template <typename R>
Node *buildTupleExpr(R &r) {
  Type type;
  SmallVector<Expr *, 4> elements;
  if (!r.typeField(Field::Type, type)) return nullptr;
  if (!type || !TupleType::classof(type)) {
    r.failAt("type", "the type of a TupleExpr must be a tuple type");
    return nullptr;
  }
  if (!r.listField(Field::Elements, elements)) return nullptr;
  TupleType tuple(type.getImpl());
  ArrayRef<Type> elementTypes = tuple.getElementTypes();
  bool same = elementTypes.size() == elements.size();
  for (size_t i = 0; same && i != elements.size(); ++i)
    same = elementTypes[i] == elements[i]->getType();
  if (!same) {
    r.failAt("type", "the tuple type's elements are not the types of the node's elements");
    return nullptr;
  }
  // The element names live in the type only.
  return TupleExpr::create(r.context, r.range, elements, tuple.getElementNames());
}

template <typename R>
Node *buildTypeExpr(R &r) {
  Type type;
  std::string_view value;
  if (!r.typeField(Field::Type, type) || !r.textField(Field::Value, value)) return nullptr;
  Node *node = TypeExpr::create(r.context, r.range, StringRef(value));
  return r.checkDerivedType(node, type) ? node : nullptr;
}

// Constraint declarations.

template <typename ConstraintT, typename R>
Node *buildTypedConstraint(R &r) {
  Node *typeExpr;
  if (!r.childField(Field::TypeExpr, typeExpr)) return nullptr;
  Decl *decl = ConstraintT::create(r.context, r.range, static_cast<Expr *>(typeExpr));
  return r.docCommentOf(decl) ? decl : nullptr;
}

template <typename ConstraintT, typename R>
Node *buildPlainConstraint(R &r) {
  Decl *decl = ConstraintT::create(r.context, r.range);
  return r.docCommentOf(decl) ? decl : nullptr;
}

template <typename R>
Node *buildAttrConstraintDecl(R &r) {
  return buildTypedConstraint<AttrConstraintDecl>(r);
}

template <typename R>
Node *buildOpConstraintDecl(R &r) {
  Node *nameDecl;
  if (!r.childField(Field::NameDecl, nameDecl)) return nullptr;
  Decl *decl = OpConstraintDecl::create(r.context, r.range, static_cast<OpNameDecl *>(nameDecl));
  return r.docCommentOf(decl) ? decl : nullptr;
}

template <typename R>
Node *buildTypeConstraintDecl(R &r) {
  return buildPlainConstraint<TypeConstraintDecl>(r);
}

template <typename R>
Node *buildTypeRangeConstraintDecl(R &r) {
  return buildPlainConstraint<TypeRangeConstraintDecl>(r);
}

template <typename R>
Node *buildUserConstraintDecl(R &r) {
  const Name *name;
  Type resultType;
  std::optional<StringRef> codeBlock;
  SmallVector<VariableDecl *, 4> inputs, results;
  SmallVector<StringRef, 4> nativeInputTypes;
  Node *body;
  if (!r.nameField(false, name) || !r.checkRangeIsName(*name) ||
      !r.typeField(Field::ResultType, resultType) ||
      !r.optionalTextField(Field::CodeBlock, codeBlock) || !r.listField(Field::Inputs, inputs) ||
      !r.listField(Field::Results, results) ||
      !r.nativeInputTypesField(inputs.size(), nativeInputTypes) || !r.childField(Field::Body, body))
    return nullptr;
  Decl *decl =
      UserConstraintDecl::createImpl(r.context, *name, inputs, nativeInputTypes, results, codeBlock,
                                     static_cast<CompoundStmt *>(body), resultType);
  return r.docCommentOf(decl) ? decl : nullptr;
}

template <typename R>
Node *buildValueConstraintDecl(R &r) {
  return buildTypedConstraint<ValueConstraintDecl>(r);
}

template <typename R>
Node *buildValueRangeConstraintDecl(R &r) {
  return buildTypedConstraint<ValueRangeConstraintDecl>(r);
}

// Other declarations and the module.

template <typename R>
Node *buildNamedAttributeDecl(R &r) {
  const Name *name;
  Node *value;
  if (!r.nameField(false, name) || !r.checkRangeIsName(*name) || !r.childField(Field::Value, value))
    return nullptr;
  Decl *decl = NamedAttributeDecl::create(r.context, *name, static_cast<Expr *>(value));
  return r.docCommentOf(decl) ? decl : nullptr;
}

template <typename R>
Node *buildOpNameDecl(R &r) {
  const Name *name;
  if (!r.nameField(true, name)) return nullptr;
  if (name && !r.checkRangeIsName(*name)) return nullptr;
  Decl *decl = name ? OpNameDecl::create(r.context, *name) : OpNameDecl::create(r.context, r.range);
  return r.docCommentOf(decl) ? decl : nullptr;
}

template <typename R>
Node *buildPatternDecl(R &r) {
  const Name *name;
  std::optional<uint16_t> benefit;
  bool recursion;
  Node *body;
  if (!r.nameField(true, name) || !r.benefitField(benefit)) return nullptr;
  if (!r.flagField(Field::Recursion, recursion) || !r.childField(Field::Body, body)) return nullptr;
  Decl *decl = PatternDecl::create(r.context, r.range, name, benefit, recursion,
                                   static_cast<CompoundStmt *>(body));
  return r.docCommentOf(decl) ? decl : nullptr;
}

template <typename R>
Node *buildUserRewriteDecl(R &r) {
  const Name *name;
  Type resultType;
  std::optional<StringRef> codeBlock;
  SmallVector<VariableDecl *, 4> inputs, results;
  Node *body;
  if (!r.nameField(false, name) || !r.checkRangeIsName(*name) ||
      !r.typeField(Field::ResultType, resultType) ||
      !r.optionalTextField(Field::CodeBlock, codeBlock) || !r.listField(Field::Inputs, inputs) ||
      !r.listField(Field::Results, results) || !r.childField(Field::Body, body))
    return nullptr;
  Decl *decl = UserRewriteDecl::createImpl(r.context, *name, inputs, results, codeBlock,
                                           static_cast<CompoundStmt *>(body), resultType);
  return r.docCommentOf(decl) ? decl : nullptr;
}

template <typename R>
Node *buildVariableDecl(R &r) {
  const Name *name;
  Type type;
  Node *initExpr;
  SmallVector<ConstraintRef, 4> constraints;
  if (!r.nameField(false, name) || !r.checkRangeIsName(*name) || !r.typeField(Field::Type, type) ||
      !r.childField(Field::InitExpr, initExpr) || !r.constraintsField(constraints))
    return nullptr;
  Decl *decl =
      VariableDecl::create(r.context, *name, type, static_cast<Expr *>(initExpr), constraints);
  return r.docCommentOf(decl) ? decl : nullptr;
}

template <typename R>
Node *buildModule(R &r) {
  SmallVector<Decl *, 8> children;
  if (!r.listField(Field::Children, children)) return nullptr;
  if (r.range.Start != r.range.End) {
    r.failAt("range", "a Module's range is one location: begin and end must be equal");
    return nullptr;
  }
  return Module::create(r.context, r.range.Start, children);
}

template <typename R>
Node *buildNode(R &r, detail::NodeKind kind) {
  switch (kind) {
#define NODE(Class, Base)       \
  case detail::NodeKind::Class: \
    return build##Class(r);
#include "ast/NodeKinds.def"
    case detail::NodeKind::Unknown:
      break;
  }
  return nullptr;
}

}  // namespace json
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_JSON_NODEBUILDERS_H
