// The fields of every node kind, described once. Every pass that goes over a node's fields or
// children is driven from here: the children behind walk, traverse and forEachChild; comparison,
// hashing and the paths that name a difference; the JSON writer, and the reader's field names,
// its category checks and its nullability checks. A new kind gets its `fields` overload here and
// every one of those passes follows.
//
// `fields(const Class *, V &v)` calls `v` once per field, in the order the dump and the JSON form
// give them, with the field's name and the accessor that reads it. The roles:
//
//   name(f, const Name *(C::*)() const)                       an identifier, possibly absent
//   text(f, StringRef (C::*)() const)
//   optText(f, std::optional<StringRef> (C::*)() const)       absent and empty are distinct
//   optTexts(f, count, std::optional<StringRef> (C::*)(unsigned) const)
//   flag(f, bool (C::*)() const)
//   benefit(f, std::optional<uint16_t> (C::*)() const)
//   type(f, Type (C::*)() const)
//   loc(f, SMRange (C::*)() const)                            a source range besides the node's
//   child(f, T *(C::*)() const)                               a child that must be present
//   optChild(f, T *(C::*)() const)                            a child that may be null
//   list(f, ArrayRef<T *> (C::*)() const)                     child pointers, none null
//   uses(f, ArrayRef<ConstraintRef> (C::*)() const)           uses of constraint declarations
//
// The class a child accessor returns is the category the child must hold (a child of type
// `Expr *` holds an expression); for constraint uses it is ConstraintDecl. The children of a kind
// are its child, optChild, list and uses fields in the order listed, which is the walking order.
// The node's own range is not listed: every kind has one, and each pass treats it on its own.
//
// The header is installed because the JSON library, which builds on public headers only, is
// driven from it too; everything here is the library's own (namespace detail), not an interface
// for callers.
#ifndef TESK_AST_NODEFIELDS_H
#define TESK_AST_NODEFIELDS_H

#include <cstdint>
#include <optional>

#include "ast/NodeKind.h"
#include "ast/Nodes.h"
#include "support/StringRef.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace detail {

// Every field name, which is both the JSON key and the dump's label. The first three are the
// keys of a JSON entry itself rather than fields of a kind.
// clang-format off
#define TESK_NODE_FIELD_NAMES(X) \
  X(Id, "id") \
  X(Kind, "kind") \
  X(Range, "range") \
  X(Name, "name") \
  X(DocComment, "docComment") \
  X(Type, "type") \
  X(Value, "value") \
  X(Negated, "negated") \
  X(MemberName, "memberName") \
  X(Callable, "callable") \
  X(Arguments, "arguments") \
  X(Decl, "decl") \
  X(ParentExpr, "parentExpr") \
  X(NameDecl, "nameDecl") \
  X(Operands, "operands") \
  X(ResultTypes, "resultTypes") \
  X(Attributes, "attributes") \
  X(Elements, "elements") \
  X(TypeExpr, "typeExpr") \
  X(ResultType, "resultType") \
  X(CodeBlock, "codeBlock") \
  X(Inputs, "inputs") \
  X(Results, "results") \
  X(NativeInputTypes, "nativeInputTypes") \
  X(Body, "body") \
  X(Benefit, "benefit") \
  X(Recursion, "recursion") \
  X(InitExpr, "initExpr") \
  X(Constraints, "constraints") \
  X(Children, "children") \
  X(RootOp, "rootOp") \
  X(ReplValues, "replValues") \
  X(VarDecl, "varDecl") \
  X(ResultExpr, "resultExpr") \
  X(NameLoc, "nameLoc")
// clang-format on

enum class Field : uint8_t {
#define X(Enum, Text) Enum,
  TESK_NODE_FIELD_NAMES(X)
#undef X
      NumFields
};
static_assert(unsigned(Field::NumFields) <= 64, "a node's fields fit one 64-bit mask");

inline const char *fieldName(Field field) {
  static constexpr const char *kNames[] = {
#define X(Enum, Text) Text,
      TESK_NODE_FIELD_NAMES(X)
#undef X
  };
  return kNames[unsigned(field)];
}

// A base for visitors that take only some roles: the others do nothing, an optional child is a
// child and constraint uses are a list unless the visitor says otherwise.
template <typename Derived>
struct FieldVisitorBase {
  template <typename... Args>
  void name(Args...) {}
  template <typename... Args>
  void text(Args...) {}
  template <typename... Args>
  void optText(Args...) {}
  template <typename... Args>
  void optTexts(Args...) {}
  template <typename... Args>
  void flag(Args...) {}
  template <typename... Args>
  void benefit(Args...) {}
  template <typename... Args>
  void type(Args...) {}
  template <typename... Args>
  void loc(Args...) {}
  template <typename... Args>
  void child(Args...) {}
  template <typename... Args>
  void list(Args...) {}
  template <typename C, typename T>
  void optChild(Field field, T *(C::*get)() const) {
    static_cast<Derived &>(*this).child(field, get);
  }
  template <typename C>
  void uses(Field field, ArrayRef<ConstraintRef> (C::*get)() const) {
    static_cast<Derived &>(*this).list(field, get);
  }
};

// Declarations. The built-in constraints other than the user's take no name.
template <typename V>
void declFields(V &v) {
  v.name(Field::Name, &Decl::getName);
  v.optText(Field::DocComment, &Decl::getDocComment);
}
template <typename V>
void unnamedDeclFields(V &v) {
  v.optText(Field::DocComment, &Decl::getDocComment);
}

template <typename V>
void userDeclFields(V &v) {
  using D = typename V::NodeType;
  declFields(v);
  v.type(Field::ResultType, &D::getResultType);
  v.optText(Field::CodeBlock, &D::getCodeBlock);
  v.list(Field::Inputs, &D::getInputs);
  v.list(Field::Results, &D::getResults);
}

// Statements.
template <typename V>
void fields(const CompoundStmt *, V &v) {
  v.list(Field::Children, &CompoundStmt::getChildren);
}
template <typename V>
void fields(const EraseStmt *, V &v) {
  v.child(Field::RootOp, &EraseStmt::getRootOp);
}
template <typename V>
void fields(const LetStmt *, V &v) {
  v.child(Field::VarDecl, &LetStmt::getVarDecl);
}
template <typename V>
void fields(const ReplaceStmt *, V &v) {
  v.child(Field::RootOp, &ReplaceStmt::getRootOp);
  v.list(Field::ReplValues, &ReplaceStmt::getReplValues);
}
template <typename V>
void fields(const ReturnStmt *, V &v) {
  v.child(Field::ResultExpr, &ReturnStmt::getResultExpr);
}
template <typename V>
void fields(const RewriteStmt *, V &v) {
  v.child(Field::RootOp, &RewriteStmt::getRootOp);
  v.child(Field::Body, &RewriteStmt::getBody);
}

// Expressions.
template <typename V>
void fields(const AttributeExpr *, V &v) {
  v.type(Field::Type, &Expr::getType);
  v.text(Field::Value, &AttributeExpr::getValue);
}
template <typename V>
void fields(const CallExpr *, V &v) {
  v.type(Field::Type, &Expr::getType);
  v.flag(Field::Negated, &CallExpr::isNegated);
  v.child(Field::Callable, &CallExpr::getCallable);
  v.list(Field::Arguments, &CallExpr::getArguments);
}
template <typename V>
void fields(const DeclRefExpr *, V &v) {
  v.type(Field::Type, &Expr::getType);
  v.child(Field::Decl, &DeclRefExpr::getDecl);
}
template <typename V>
void fields(const MemberAccessExpr *, V &v) {
  v.type(Field::Type, &Expr::getType);
  v.text(Field::MemberName, &MemberAccessExpr::getMemberName);
  v.child(Field::ParentExpr, &MemberAccessExpr::getParentExpr);
}
template <typename V>
void fields(const OperationExpr *, V &v) {
  v.type(Field::Type, &Expr::getType);
  // Not in the JSON form: a read tree's operation names carry the range of their declaration.
  v.loc(Field::NameLoc, &OperationExpr::getNameLoc);
  v.child(Field::NameDecl, &OperationExpr::getNameDecl);
  v.list(Field::Operands, &OperationExpr::getOperands);
  v.list(Field::ResultTypes, &OperationExpr::getResultTypes);
  v.list(Field::Attributes, &OperationExpr::getAttributes);
}
template <typename V>
void fields(const RangeExpr *, V &v) {
  v.type(Field::Type, &Expr::getType);
  v.list(Field::Elements, &RangeExpr::getElements);
}
template <typename V>
void fields(const TupleExpr *, V &v) {
  v.type(Field::Type, &Expr::getType);
  v.list(Field::Elements, &TupleExpr::getElements);
}
template <typename V>
void fields(const TypeExpr *, V &v) {
  v.type(Field::Type, &Expr::getType);
  v.text(Field::Value, &TypeExpr::getValue);
}

// Constraint declarations.
template <typename V>
void fields(const AttrConstraintDecl *, V &v) {
  unnamedDeclFields(v);
  v.optChild(Field::TypeExpr, &AttrConstraintDecl::getTypeExpr);
}
template <typename V>
void fields(const OpConstraintDecl *, V &v) {
  unnamedDeclFields(v);
  v.child(Field::NameDecl, &OpConstraintDecl::getNameDecl);
}
template <typename V>
void fields(const TypeConstraintDecl *, V &v) {
  unnamedDeclFields(v);
}
template <typename V>
void fields(const TypeRangeConstraintDecl *, V &v) {
  unnamedDeclFields(v);
}
template <typename V>
void fields(const UserConstraintDecl *, V &v) {
  userDeclFields(v);
  v.optTexts(Field::NativeInputTypes, &UserConstraintDecl::getNumInputs,
             &UserConstraintDecl::getNativeInputType);
  v.optChild(Field::Body, &UserConstraintDecl::getBody);
}
template <typename V>
void fields(const ValueConstraintDecl *, V &v) {
  unnamedDeclFields(v);
  v.optChild(Field::TypeExpr, &ValueConstraintDecl::getTypeExpr);
}
template <typename V>
void fields(const ValueRangeConstraintDecl *, V &v) {
  unnamedDeclFields(v);
  v.optChild(Field::TypeExpr, &ValueRangeConstraintDecl::getTypeExpr);
}

// Other declarations and the module.
template <typename V>
void fields(const NamedAttributeDecl *, V &v) {
  declFields(v);
  v.child(Field::Value, &NamedAttributeDecl::getValue);
}
template <typename V>
void fields(const OpNameDecl *, V &v) {
  declFields(v);
}
template <typename V>
void fields(const PatternDecl *, V &v) {
  declFields(v);
  v.benefit(Field::Benefit, &PatternDecl::getBenefit);
  v.flag(Field::Recursion, &PatternDecl::hasRecursion);
  v.child(Field::Body, &PatternDecl::getBody);
}
template <typename V>
void fields(const UserRewriteDecl *, V &v) {
  userDeclFields(v);
  v.optChild(Field::Body, &UserRewriteDecl::getBody);
}
template <typename V>
void fields(const VariableDecl *, V &v) {
  declFields(v);
  v.type(Field::Type, &VariableDecl::getType);
  v.optChild(Field::InitExpr, &VariableDecl::getInitExpr);
  v.uses(Field::Constraints, &VariableDecl::getConstraints);
}
template <typename V>
void fields(const Module *, V &v) {
  v.list(Field::Children, &Module::getChildren);
}

// Calls `fn(static_cast<const Class *>(nullptr))` for the class of `kind`, so that a pass can
// run the description of a kind it knows only at run time; false for a kind outside the table.
template <typename Fn>
bool withKindClass(NodeKind kind, Fn &&fn) {
  switch (kind) {
#define NODE(Class, Base)                    \
  case NodeKind::Class:                      \
    fn(static_cast<const Class *>(nullptr)); \
    return true;
#include "ast/NodeKinds.def"
    case NodeKind::Unknown:
      break;
  }
  return false;
}

}  // namespace detail
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_NODEFIELDS_H
