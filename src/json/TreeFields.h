// The fields of each node kind in the JSON form, in the dump's order: one description shared by
// the writer's numbering pass, its output pass and the reader's table of field names.
#ifndef TESK_AST_JSON_TREEFIELDS_H
#define TESK_AST_JSON_TREEFIELDS_H

#include <cstdint>
#include <optional>

#include "ast/NodeKind.h"
#include "ast/Nodes.h"
#include "support/StringRef.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace json {

// The field names a node entry may have, with their keys.
// clang-format off
#define TESK_JSON_FIELDS(X) \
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
  X(ResultExpr, "resultExpr")
// clang-format on

enum class Field : uint8_t {
#define X(Enum, Text) Enum,
  TESK_JSON_FIELDS(X)
#undef X
      NumFields
};
static_assert(unsigned(Field::NumFields) <= 64, "a node's fields are tracked in one 64-bit mask");

inline StringRef fieldName(Field field) {
  static constexpr StringRef kNames[] = {
#define X(Enum, Text) Text,
      TESK_JSON_FIELDS(X)
#undef X
  };
  return kNames[unsigned(field)];
}

// What a child position accepts.
enum class Category : uint8_t {
  Stmt,
  Expr,
  Decl,
  ConstraintDecl,
  VariableDecl,
  CompoundStmt,
  OpNameDecl,
  NamedAttributeDecl
};

inline const char *categoryName(Category category) {
  switch (category) {
    case Category::Stmt:
      return "a statement";
    case Category::Expr:
      return "an expression";
    case Category::Decl:
      return "a declaration";
    case Category::ConstraintDecl:
      return "a constraint declaration";
    case Category::VariableDecl:
      return "a VariableDecl";
    case Category::CompoundStmt:
      return "a CompoundStmt";
    case Category::OpNameDecl:
      return "an OpNameDecl";
    case Category::NamedAttributeDecl:
      return "a NamedAttributeDecl";
  }
  return "";
}

inline bool isInCategory(const Node *node, Category category) {
  switch (category) {
    case Category::Stmt:
      return isa<Stmt>(node);
    case Category::Expr:
      return isa<Expr>(node);
    case Category::Decl:
      return isa<Decl>(node);
    case Category::ConstraintDecl:
      return isa<ConstraintDecl>(node);
    case Category::VariableDecl:
      return isa<VariableDecl>(node);
    case Category::CompoundStmt:
      return isa<CompoundStmt>(node);
    case Category::OpNameDecl:
      return isa<OpNameDecl>(node);
    case Category::NamedAttributeDecl:
      return isa<NamedAttributeDecl>(node);
  }
  return false;
}

inline const char *kindName(detail::NodeKind kind) {
  static constexpr const char *kNames[] = {
#define NODE(Class, Base) #Class,
#include "ast/NodeKinds.def"
      "<unknown>"};
  return kNames[unsigned(kind)];
}

// Calls the visitor once per field of `node` after its id, kind and range, in the order they
// are written. A visitor has these members (each may ignore what it does not need):
//   name(const Name *), docComment(std::optional<StringRef>), type(Field, Type),
//   text(Field, StringRef), optionalText(Field, std::optional<StringRef>), flag(Field, bool),
//   benefit(std::optional<uint16_t>), child(Field, const Node *), list(Field, ArrayRef<T *>),
//   constraints(ArrayRef<ConstraintRef>), nativeInputTypes(const UserConstraintDecl *).
template <typename Visitor>
class FieldVisitor {
 public:
  explicit FieldVisitor(Visitor &visitor) : v(visitor) {}

  void visit(const Node *node, detail::NodeKind kind) {
    switch (kind) {
#define NODE(Class, Base)                     \
  case detail::NodeKind::Class:               \
    fields(static_cast<const Class *>(node)); \
    break;
#include "ast/NodeKinds.def"
      case detail::NodeKind::Unknown:
        break;
    }
  }

 private:
  void decl(const Decl *node) {
    v.name(node->getName());
    v.docComment(node->getDocComment());
  }
  // Constraint declarations other than the user's are unnamed: only the comment can be set.
  void unnamedDecl(const Decl *node) { v.docComment(node->getDocComment()); }

  void fields(const CompoundStmt *node) { v.list(Field::Children, node->getChildren()); }
  void fields(const EraseStmt *node) { v.child(Field::RootOp, node->getRootOp()); }
  void fields(const LetStmt *node) { v.child(Field::VarDecl, node->getVarDecl()); }
  void fields(const ReplaceStmt *node) {
    v.child(Field::RootOp, node->getRootOp());
    v.list(Field::ReplValues, node->getReplValues());
  }
  void fields(const ReturnStmt *node) { v.child(Field::ResultExpr, node->getResultExpr()); }
  void fields(const RewriteStmt *node) {
    v.child(Field::RootOp, node->getRootOp());
    v.child(Field::Body, node->getBody());
  }

  void fields(const AttributeExpr *node) {
    v.type(Field::Type, node->getType());
    v.text(Field::Value, node->getValue());
  }
  void fields(const CallExpr *node) {
    v.type(Field::Type, node->getType());
    v.flag(Field::Negated, node->isNegated());
    v.child(Field::Callable, node->getCallable());
    v.list(Field::Arguments, node->getArguments());
  }
  void fields(const DeclRefExpr *node) {
    v.type(Field::Type, node->getType());
    v.child(Field::Decl, node->getDecl());
  }
  void fields(const MemberAccessExpr *node) {
    v.type(Field::Type, node->getType());
    v.text(Field::MemberName, node->getMemberName());
    v.child(Field::ParentExpr, node->getParentExpr());
  }
  void fields(const OperationExpr *node) {
    v.type(Field::Type, node->getType());
    v.child(Field::NameDecl, node->getNameDecl());
    v.list(Field::Operands, node->getOperands());
    v.list(Field::ResultTypes, node->getResultTypes());
    v.list(Field::Attributes, node->getAttributes());
  }
  void fields(const RangeExpr *node) {
    v.type(Field::Type, node->getType());
    v.list(Field::Elements, node->getElements());
  }
  void fields(const TupleExpr *node) {
    v.type(Field::Type, node->getType());
    v.list(Field::Elements, node->getElements());
  }
  void fields(const TypeExpr *node) {
    v.type(Field::Type, node->getType());
    v.text(Field::Value, node->getValue());
  }

  void fields(const AttrConstraintDecl *node) {
    unnamedDecl(node);
    v.child(Field::TypeExpr, node->getTypeExpr());
  }
  void fields(const OpConstraintDecl *node) {
    unnamedDecl(node);
    v.child(Field::NameDecl, node->getNameDecl());
  }
  void fields(const TypeConstraintDecl *node) { unnamedDecl(node); }
  void fields(const TypeRangeConstraintDecl *node) { unnamedDecl(node); }
  void fields(const UserConstraintDecl *node) {
    decl(node);
    v.type(Field::ResultType, node->getResultType());
    v.optionalText(Field::CodeBlock, node->getCodeBlock());
    v.list(Field::Inputs, node->getInputs());
    v.list(Field::Results, node->getResults());
    v.nativeInputTypes(node);
    v.child(Field::Body, node->getBody());
  }
  void fields(const ValueConstraintDecl *node) {
    unnamedDecl(node);
    v.child(Field::TypeExpr, node->getTypeExpr());
  }
  void fields(const ValueRangeConstraintDecl *node) {
    unnamedDecl(node);
    v.child(Field::TypeExpr, node->getTypeExpr());
  }

  void fields(const NamedAttributeDecl *node) {
    decl(node);
    v.child(Field::Value, node->getValue());
  }
  void fields(const OpNameDecl *node) { decl(node); }
  void fields(const PatternDecl *node) {
    decl(node);
    v.benefit(node->getBenefit());
    v.flag(Field::Recursion, node->hasRecursion());
    v.child(Field::Body, node->getBody());
  }
  void fields(const UserRewriteDecl *node) {
    decl(node);
    v.type(Field::ResultType, node->getResultType());
    v.optionalText(Field::CodeBlock, node->getCodeBlock());
    v.list(Field::Inputs, node->getInputs());
    v.list(Field::Results, node->getResults());
    v.child(Field::Body, node->getBody());
  }
  void fields(const VariableDecl *node) {
    decl(node);
    v.type(Field::Type, node->getType());
    v.child(Field::InitExpr, node->getInitExpr());
    v.constraints(node->getConstraints());
  }
  void fields(const Module *node) { v.list(Field::Children, node->getChildren()); }

  Visitor &v;
};

template <typename Visitor>
void visitFields(const Node *node, detail::NodeKind kind, Visitor &visitor) {
  FieldVisitor<Visitor>(visitor).visit(node, kind);
}

}  // namespace json
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_JSON_TREEFIELDS_H
