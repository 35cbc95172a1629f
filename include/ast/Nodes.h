// The syntax tree's nodes. Every node is one 8-aligned arena allocation made by its static
// create: the fixed fields, then its trailing arrays directly behind them in the order listed
// above each class. The first field of every node is the identity of its concrete kind. Nodes
// have no virtual functions and no destructors, and never change after create returns, except
// a declaration's documentation comment.
#ifndef TESK_AST_NODES_H
#define TESK_AST_NODES_H

#include <cstdint>
#include <optional>

#include "ast/Types.h"
#include "support/ArrayRef.h"
#include "support/Casting.h"
#include "support/Compiler.h"
#include "support/FunctionRef.h"
#include "support/SMLoc.h"
#include "support/StringRef.h"
#include "support/TypeID.h"

namespace qorv {
class Operation;
}  // namespace qorv

namespace vorn {
class raw_ostream;

namespace tesk {
namespace ast {
class Context;
class CompoundStmt;
class ConstraintDecl;
class Decl;
class NamedAttributeDecl;
class OpNameDecl;
class VariableDecl;

namespace detail {
/// The array that starts right behind the fixed part of `node`, `skip` elements in.
template <typename T, typename NodeT>
T *trailingArray(const NodeT *node, size_t skip = 0) {
  return reinterpret_cast<T *>(const_cast<NodeT *>(node) + 1) + skip;
}
}  // namespace detail

/// Text copies into the context's arena.
/// With NUL: empty text is returned unchanged; otherwise length + 1 bytes, terminated.
VORN_EXPORT StringRef copyStringWithNul(Context &context, StringRef text);
/// Plain: empty text becomes a null view; otherwise exactly its bytes, unterminated.
VORN_EXPORT StringRef copyStringPlain(Context &context, StringRef text);

/// An identifier with its location. Layout: name (copy with a NUL behind it), location.
class VORN_EXPORT Name {
 public:
  Name(const Name &) = delete;
  Name &operator=(const Name &) = delete;

  /// The record lives in the context's arena with its text right behind it.
  static const Name &create(Context &context, StringRef name, SMRange location);

  /// The identifier's text, followed by a NUL in memory.
  StringRef getName() const { return name; }
  /// The source range the node (or name) covers.
  SMRange getLoc() const { return location; }

 private:
  Name(StringRef name, SMRange location) : name(name), location(location) {}

  StringRef name;
  SMRange location;
};

/// Layout: typeID, loc.
class VORN_EXPORT Node {
 public:
  Node(const Node &) = delete;
  Node &operator=(const Node &) = delete;

  /// The identity of the concrete kind, the first field of every node.
  TypeID getTypeID() const { return typeID; }
  /// The source range the node (or name) covers.
  SMRange getLoc() const { return loc; }

  /// Writes the subtree rooted here as an indented dump, one line per node.
  void print(raw_ostream &os) const;
  /// Calls walkFn once for every node reachable from this one, each before its children.
  void walk(function_ref<void(const Node *)> walkFn) const;

 protected:
  /// For the subclasses: the kind's identity comes first.
  Node(TypeID typeID, SMRange loc) : typeID(typeID), loc(loc) {}

 private:
  TypeID typeID;
  SMRange loc;
};

/// Layout: the Node fields.
class VORN_EXPORT Stmt : public Node {
 public:
  /// Whether `node` is a `Stmt`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 protected:
  /// For the subclasses: the kind's identity comes first.
  using Node::Node;
};

/// Layout: the Node fields, type.
class VORN_EXPORT Expr : public Stmt {
 public:
  /// The type; a null handle means none.
  Type getType() const { return type; }
  /// Whether `node` is an `Expr`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 protected:
  /// For the subclasses: the kind's identity comes first.
  Expr(TypeID typeID, SMRange loc, Type type) : Stmt(typeID, loc), type(type) {}

 private:
  Type type;
};

/// Layout: the Node fields, name (may be null), docComment.
class VORN_EXPORT Decl : public Node {
 public:
  /// The name, or null when the declaration has none.
  const Name *getName() const { return name; }
  /// The documentation comment; absent and present-but-empty are distinct.
  std::optional<StringRef> getDocComment() const { return docComment; }
  /// Replaces the comment with a plain copy of `text`; present even when `text` is empty.
  void setDocComment(Context &context, StringRef text);
  /// Whether `node` is a `Decl`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 protected:
  /// For the subclasses: the kind's identity comes first.
  Decl(TypeID typeID, SMRange loc, const Name *name) : Node(typeID, loc), name(name) {}

 private:
  const Name *name;
  std::optional<StringRef> docComment;
};

/// Layout: the Decl fields.
class VORN_EXPORT ConstraintDecl : public Decl {
 public:
  /// Whether `node` is a `ConstraintDecl`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 protected:
  /// For the subclasses: the kind's identity comes first.
  using Decl::Decl;
};

/// A use of a constraint by a variable, held by value. Layout: constraint, refLoc.
struct ConstraintRef {
  /// No constraint and an empty range, so that arrays and containers of references can be made
  /// before they are filled.
  ConstraintRef() = default;
  /// A use of `constraint` written at `refLoc`.
  explicit ConstraintRef(const ConstraintDecl *constraint, SMRange refLoc = {})
      : constraint(constraint), refLoc(refLoc) {}

  /// Equal when both the constraint and the range are.
  friend bool operator==(const ConstraintRef &lhs, const ConstraintRef &rhs) {
    return lhs.constraint == rhs.constraint && lhs.refLoc == rhs.refLoc;
  }
  /// The negation of `==`.
  friend bool operator!=(const ConstraintRef &lhs, const ConstraintRef &rhs) {
    return !(lhs == rhs);
  }

  /// The constraint used; never null in a built tree.
  const ConstraintDecl *constraint = nullptr;
  /// Where the use is written; empty when it is not known.
  SMRange refLoc;
};

//===----------------------------------------------------------------------===//
// Statements
//===----------------------------------------------------------------------===//

/// Layout: Stmt; numChildren. Trailing: children (numChildren Stmt *).
class VORN_EXPORT CompoundStmt final : public Stmt {
 public:
  /// Makes a `CompoundStmt` in the context's arena, with copies of the arrays and texts it
  /// is given. Arguments are not checked: required children must not be null. Inline (in
  /// ast/InlineCreates.h) up to the bump in the current slab.
  static CompoundStmt *create(Context &context, SMRange loc, ArrayRef<Stmt *> children);

  /// The children, in source order.
  ArrayRef<Stmt *> getChildren() const {
    return {detail::trailingArray<Stmt *>(this), numChildren};
  }
  /// How many children there are.
  unsigned getNumChildren() const { return numChildren; }
  /// Whether `node` is a `CompoundStmt`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  CompoundStmt(TypeID typeID, SMRange loc, uint32_t numChildren)
      : Stmt(typeID, loc), numChildren(numChildren) {}
  // What create does not do inline: the whole create, in the library.
  static CompoundStmt *createOutOfLine(Context &context, SMRange loc, ArrayRef<Stmt *> children);

  uint32_t numChildren;
};

/// Layout: Stmt; varDecl.
class VORN_EXPORT LetStmt final : public Stmt {
 public:
  /// Makes a `LetStmt` in the context's arena, with copies of the arrays and texts it
  /// is given. Arguments are not checked: required children must not be null.
  static LetStmt *create(Context &context, SMRange loc, VariableDecl *varDecl);

  /// The variable the statement declares.
  VariableDecl *getVarDecl() const { return varDecl; }
  /// Whether `node` is a `LetStmt`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  LetStmt(TypeID typeID, SMRange loc, VariableDecl *varDecl)
      : Stmt(typeID, loc), varDecl(varDecl) {}

  VariableDecl *varDecl;
};

/// Layout: Stmt; rootOp.
class VORN_EXPORT EraseStmt final : public Stmt {
 public:
  /// Makes an `EraseStmt` in the context's arena, with copies of the arrays and texts it
  /// is given. Arguments are not checked: required children must not be null.
  static EraseStmt *create(Context &context, SMRange loc, Expr *rootOp);

  /// The expression of the root operation the statement acts on.
  Expr *getRootOp() const { return rootOp; }
  /// Whether `node` is an `EraseStmt`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  EraseStmt(TypeID typeID, SMRange loc, Expr *rootOp) : Stmt(typeID, loc), rootOp(rootOp) {}

  Expr *rootOp;
};

/// Layout: Stmt; rootOp, numReplValues. Trailing: replValues (numReplValues Expr *).
class VORN_EXPORT ReplaceStmt final : public Stmt {
 public:
  /// Makes a `ReplaceStmt` in the context's arena, with copies of the arrays and texts it
  /// is given. Arguments are not checked: required children must not be null.
  static ReplaceStmt *create(Context &context, SMRange loc, Expr *rootOp,
                             ArrayRef<Expr *> replValues);

  /// The expression of the root operation the statement acts on.
  Expr *getRootOp() const { return rootOp; }
  /// The values that replace the root operation, possibly none.
  ArrayRef<Expr *> getReplValues() const {
    return {detail::trailingArray<Expr *>(this), numReplValues};
  }
  /// Whether `node` is a `ReplaceStmt`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  ReplaceStmt(TypeID typeID, SMRange loc, Expr *rootOp, uint32_t numReplValues)
      : Stmt(typeID, loc), rootOp(rootOp), numReplValues(numReplValues) {}

  Expr *rootOp;
  uint32_t numReplValues;
};

/// Layout: Stmt; rootOp, body.
class VORN_EXPORT RewriteStmt final : public Stmt {
 public:
  /// Makes a `RewriteStmt` in the context's arena, with copies of the arrays and texts it
  /// is given. Arguments are not checked: required children must not be null.
  static RewriteStmt *create(Context &context, SMRange loc, Expr *rootOp, CompoundStmt *body);

  /// The expression of the root operation the statement acts on.
  Expr *getRootOp() const { return rootOp; }
  /// The body, or null when there is none.
  CompoundStmt *getBody() const { return body; }
  /// Whether `node` is a `RewriteStmt`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  RewriteStmt(TypeID typeID, SMRange loc, Expr *rootOp, CompoundStmt *body)
      : Stmt(typeID, loc), rootOp(rootOp), body(body) {}

  Expr *rootOp;
  CompoundStmt *body;
};

/// Layout: Stmt; resultExpr.
class VORN_EXPORT ReturnStmt final : public Stmt {
 public:
  /// Makes a `ReturnStmt` in the context's arena, with copies of the arrays and texts it
  /// is given. Arguments are not checked: required children must not be null.
  static ReturnStmt *create(Context &context, SMRange loc, Expr *resultExpr);

  /// The returned expression.
  Expr *getResultExpr() const { return resultExpr; }
  /// Whether `node` is a `ReturnStmt`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  ReturnStmt(TypeID typeID, SMRange loc, Expr *resultExpr)
      : Stmt(typeID, loc), resultExpr(resultExpr) {}

  Expr *resultExpr;
};

//===----------------------------------------------------------------------===//
// Expressions
//===----------------------------------------------------------------------===//

/// Layout: Expr (type: the attribute type); value (copy with a NUL behind it).
class VORN_EXPORT AttributeExpr final : public Expr {
 public:
  /// Makes an `AttributeExpr` in the context's arena, with copies of the arrays and texts it
  /// is given. Arguments are not checked: required children must not be null.
  static AttributeExpr *create(Context &context, SMRange loc, StringRef value);

  /// The value: for literals their text as written, for a named attribute its expression.
  StringRef getValue() const { return value; }
  /// Whether `node` is an `AttributeExpr`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  AttributeExpr(TypeID typeID, SMRange loc, Type type, StringRef value)
      : Expr(typeID, loc, type), value(value) {}

  StringRef value;
};

/// Layout: Expr; callable, numArgs, negated. Trailing: arguments (numArgs Expr *).
class VORN_EXPORT CallExpr final : public Expr {
 public:
  /// Makes a `CallExpr` in the context's arena, with copies of the arrays and texts it
  /// is given. Arguments are not checked: required children must not be null.
  static CallExpr *create(Context &context, SMRange loc, Expr *callable, ArrayRef<Expr *> arguments,
                          Type type, bool negated = false);

  /// The expression that is called.
  Expr *getCallable() const { return callable; }
  /// The arguments, in order.
  ArrayRef<Expr *> getArguments() const { return {detail::trailingArray<Expr *>(this), numArgs}; }
  /// Whether the call is negated (`not C(...)`).
  bool isNegated() const { return negated; }
  /// Whether `node` is a `CallExpr`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  CallExpr(TypeID typeID, SMRange loc, Type type, Expr *callable, uint32_t numArgs, bool negated)
      : Expr(typeID, loc, type), callable(callable), numArgs(numArgs), negated(negated) {}

  Expr *callable;
  uint32_t numArgs;
  bool negated;
};

/// Layout: Expr; decl.
class VORN_EXPORT DeclRefExpr final : public Expr {
 public:
  /// Makes a `DeclRefExpr` in the context's arena, with copies of the arrays and texts it
  /// is given. Arguments are not checked: required children must not be null.
  static DeclRefExpr *create(Context &context, SMRange loc, Decl *decl, Type type);

  /// The declaration the expression refers to.
  Decl *getDecl() const { return decl; }
  /// Whether `node` is a `DeclRefExpr`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  DeclRefExpr(TypeID typeID, SMRange loc, Type type, Decl *decl)
      : Expr(typeID, loc, type), decl(decl) {}

  Decl *decl;
};

/// Layout: Expr; parentExpr, memberName (plain copy).
class VORN_EXPORT MemberAccessExpr final : public Expr {
 public:
  /// Makes a `MemberAccessExpr` in the context's arena, with copies of the arrays and texts it
  /// is given. Arguments are not checked: required children must not be null.
  static MemberAccessExpr *create(Context &context, SMRange loc, const Expr *parentExpr,
                                  StringRef memberName, Type type);

  /// The expression whose member is accessed.
  const Expr *getParentExpr() const { return parentExpr; }
  /// The member's name as written.
  StringRef getMemberName() const { return memberName; }
  /// Whether `node` is a `MemberAccessExpr`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  MemberAccessExpr(TypeID typeID, SMRange loc, Type type, const Expr *parentExpr,
                   StringRef memberName)
      : Expr(typeID, loc, type), parentExpr(parentExpr), memberName(memberName) {}

  const Expr *parentExpr;
  StringRef memberName;
};

/// Layout: Expr (type: the operation type of the name and definition); nameDecl, numOperands,
/// numResultTypes, numAttributes, nameLoc. Trailing: operands (numOperands Expr *), resultTypes
/// (numResultTypes Expr *), attributes (numAttributes NamedAttributeDecl *).
class VORN_EXPORT OperationExpr final : public Expr {
 public:
  /// `operation` may be null; it is kept by the type, not by the node.
  static OperationExpr *create(Context &context, SMRange loc, const qorv::Operation *operation,
                               const OpNameDecl *nameDecl, ArrayRef<Expr *> operands,
                               ArrayRef<Expr *> resultTypes,
                               ArrayRef<NamedAttributeDecl *> attributes);

  /// The operation's name, when its name declaration has one.
  std::optional<StringRef> getName() const;
  /// The declaration of the operation name.
  const OpNameDecl *getNameDecl() const { return nameDecl; }
  /// The source range of the operation name.
  SMRange getNameLoc() const { return nameLoc; }
  /// The operands, in order.
  ArrayRef<Expr *> getOperands() const {
    return {detail::trailingArray<Expr *>(this), numOperands};
  }
  /// The expressions of the result types, in order.
  ArrayRef<Expr *> getResultTypes() const {
    return {detail::trailingArray<Expr *>(this, numOperands), numResultTypes};
  }
  /// The named attributes, in order.
  ArrayRef<NamedAttributeDecl *> getAttributes() const {
    return {detail::trailingArray<NamedAttributeDecl *>(this, numOperands + numResultTypes),
            numAttributes};
  }
  /// Whether `node` is an `OperationExpr`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  OperationExpr(TypeID typeID, SMRange loc, Type type, const OpNameDecl *nameDecl,
                uint32_t numOperands, uint32_t numResultTypes, uint32_t numAttributes,
                SMRange nameLoc)
      : Expr(typeID, loc, type),
        nameDecl(nameDecl),
        numOperands(numOperands),
        numResultTypes(numResultTypes),
        numAttributes(numAttributes),
        nameLoc(nameLoc) {}

  const OpNameDecl *nameDecl;
  uint32_t numOperands;
  uint32_t numResultTypes;
  uint32_t numAttributes;
  SMRange nameLoc;
};

/// Layout: Expr (type: a range type); numElements. Trailing: elements (numElements Expr *).
class VORN_EXPORT RangeExpr final : public Expr {
 public:
  /// Makes a `RangeExpr` in the context's arena, with copies of the arrays and texts it
  /// is given. Arguments are not checked: required children must not be null.
  static RangeExpr *create(Context &context, SMRange loc, ArrayRef<Expr *> elements,
                           RangeType type);

  /// The elements, in order.
  ArrayRef<Expr *> getElements() const {
    return {detail::trailingArray<Expr *>(this), numElements};
  }
  /// How many elements there are.
  unsigned getNumElements() const { return numElements; }
  /// Whether `node` is a `RangeExpr`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  RangeExpr(TypeID typeID, SMRange loc, Type type, uint32_t numElements)
      : Expr(typeID, loc, type), numElements(numElements) {}

  uint32_t numElements;
};

/// Layout: Expr (type: the tuple of the elements' types and the names). Trailing: elements
/// (one Expr * per element type of the tuple type; the node keeps no count of its own).
class VORN_EXPORT TupleExpr final : public Expr {
 public:
  /// Makes a `TupleExpr` in the context's arena, with copies of the arrays and texts it
  /// is given. Arguments are not checked: required children must not be null.
  static TupleExpr *create(Context &context, SMRange loc, ArrayRef<Expr *> elements,
                           ArrayRef<StringRef> elementNames);

  /// The elements, in order.
  ArrayRef<Expr *> getElements() const {
    return {detail::trailingArray<Expr *>(this), getNumElements()};
  }
  /// How many elements there are.
  unsigned getNumElements() const {
    return unsigned(TupleType(getType().getImpl()).getElementTypes().size());
  }
  /// Whether `node` is a `TupleExpr`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  TupleExpr(TypeID typeID, SMRange loc, Type type) : Expr(typeID, loc, type) {}
};

/// Layout: Expr (type: the type type); value (copy with a NUL behind it).
class VORN_EXPORT TypeExpr final : public Expr {
 public:
  /// Makes a `TypeExpr` in the context's arena, with copies of the arrays and texts it
  /// is given. Arguments are not checked: required children must not be null.
  static TypeExpr *create(Context &context, SMRange loc, StringRef value);

  /// The value: for literals their text as written, for a named attribute its expression.
  StringRef getValue() const { return value; }
  /// Whether `node` is a `TypeExpr`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  TypeExpr(TypeID typeID, SMRange loc, Type type, StringRef value)
      : Expr(typeID, loc, type), value(value) {}

  StringRef value;
};

//===----------------------------------------------------------------------===//
// Constraint declarations
//===----------------------------------------------------------------------===//

/// Layout: ConstraintDecl (unnamed); typeExpr (may be null).
class VORN_EXPORT AttrConstraintDecl final : public ConstraintDecl {
 public:
  /// Makes an `AttrConstraintDecl` in the context's arena, with copies of the arrays and texts it
  /// is given. Arguments are not checked: required children must not be null.
  static AttrConstraintDecl *create(Context &context, SMRange loc, Expr *typeExpr = nullptr);

  /// The expression of the constrained type, or null when it is not given.
  Expr *getTypeExpr() const { return typeExpr; }
  /// Whether `node` is an `AttrConstraintDecl`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  AttrConstraintDecl(TypeID typeID, SMRange loc, Expr *typeExpr)
      : ConstraintDecl(typeID, loc, nullptr), typeExpr(typeExpr) {}

  Expr *typeExpr;
};

/// Layout: ConstraintDecl (unnamed); nameDecl (never null).
class VORN_EXPORT OpConstraintDecl final : public ConstraintDecl {
 public:
  /// A null nameDecl is replaced by a fresh unnamed OpNameDecl with an empty range.
  static OpConstraintDecl *create(Context &context, SMRange loc,
                                  const OpNameDecl *nameDecl = nullptr);

  /// The operation's name, when the name declaration has one.
  std::optional<StringRef> getName() const;
  /// The declaration of the operation name.
  const OpNameDecl *getNameDecl() const { return nameDecl; }
  /// Whether `node` is an `OpConstraintDecl`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  OpConstraintDecl(TypeID typeID, SMRange loc, const OpNameDecl *nameDecl)
      : ConstraintDecl(typeID, loc, nullptr), nameDecl(nameDecl) {}

  const OpNameDecl *nameDecl;
};

/// Layout: ConstraintDecl (unnamed).
class VORN_EXPORT TypeConstraintDecl final : public ConstraintDecl {
 public:
  /// Makes a `TypeConstraintDecl` in the context's arena, with copies of the arrays and texts it
  /// is given. Arguments are not checked: required children must not be null.
  static TypeConstraintDecl *create(Context &context, SMRange loc);
  /// Whether `node` is a `TypeConstraintDecl`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  using ConstraintDecl::ConstraintDecl;
};

/// Layout: ConstraintDecl (unnamed).
class VORN_EXPORT TypeRangeConstraintDecl final : public ConstraintDecl {
 public:
  /// Makes a `TypeRangeConstraintDecl` in the context's arena, with copies of the arrays and texts
  /// it is given. Arguments are not checked: required children must not be null.
  static TypeRangeConstraintDecl *create(Context &context, SMRange loc);
  /// Whether `node` is a `TypeRangeConstraintDecl`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  using ConstraintDecl::ConstraintDecl;
};

/// Layout: ConstraintDecl (named); numInputs, numResults, codeBlock, body, resultType,
/// hasNativeInputTypes. Trailing: inputs (numInputs VariableDecl *), results (numResults
/// VariableDecl *), nativeInputTypes (numInputs StringRef, only when hasNativeInputTypes).
class VORN_EXPORT UserConstraintDecl final : public ConstraintDecl {
 public:
  /// Makes a `UserConstraintDecl` in the context's arena, with copies of the arrays and texts
  /// it is given. `nativeInputTypes` is empty or holds one name per input.
  /// The kind's public create: the name createImpl is the one clients know it by, so it is kept
  /// even though it reads like an internal.
  static UserConstraintDecl *createImpl(Context &context, const Name &name,
                                        ArrayRef<VariableDecl *> inputs,
                                        ArrayRef<StringRef> nativeInputTypes,
                                        ArrayRef<VariableDecl *> results,
                                        std::optional<StringRef> codeBlock,
                                        const CompoundStmt *body, Type resultType);

  /// How many input variables there are.
  unsigned getNumInputs() const { return numInputs; }
  /// How many result variables there are.
  unsigned getNumResults() const { return numResults; }
  /// The input variables, in order.
  ArrayRef<VariableDecl *> getInputs() const {
    return {detail::trailingArray<VariableDecl *>(this), numInputs};
  }
  /// The result variables, in order.
  ArrayRef<VariableDecl *> getResults() const {
    return {detail::trailingArray<VariableDecl *>(this, numInputs), numResults};
  }
  /// Absent when no native input types were given; `index` must be below getNumInputs().
  std::optional<StringRef> getNativeInputType(unsigned index) const;
  /// The native code block; absent when there is none, possibly present and empty.
  std::optional<StringRef> getCodeBlock() const { return codeBlock; }
  /// The body, or null when there is none.
  const CompoundStmt *getBody() const { return body; }
  /// The type of the result; a null handle when there is none.
  Type getResultType() const { return resultType; }
  /// Whether `node` is a `UserConstraintDecl`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  UserConstraintDecl(TypeID typeID, const Name &name, uint32_t numInputs, uint32_t numResults,
                     std::optional<StringRef> codeBlock, const CompoundStmt *body, Type resultType,
                     bool hasNativeInputTypes)
      : ConstraintDecl(typeID, name.getLoc(), &name),
        numInputs(numInputs),
        numResults(numResults),
        codeBlock(codeBlock),
        body(body),
        resultType(resultType),
        hasNativeInputTypes(hasNativeInputTypes) {}

  uint32_t numInputs;
  uint32_t numResults;
  std::optional<StringRef> codeBlock;
  const CompoundStmt *body;
  Type resultType;
  bool hasNativeInputTypes;
};

/// Layout: ConstraintDecl (unnamed); typeExpr (may be null).
class VORN_EXPORT ValueConstraintDecl final : public ConstraintDecl {
 public:
  /// Makes a `ValueConstraintDecl` in the context's arena, with copies of the arrays and texts it
  /// is given. Arguments are not checked: required children must not be null.
  static ValueConstraintDecl *create(Context &context, SMRange loc, Expr *typeExpr = nullptr);

  /// The expression of the constrained type, or null when it is not given.
  Expr *getTypeExpr() const { return typeExpr; }
  /// Whether `node` is a `ValueConstraintDecl`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  ValueConstraintDecl(TypeID typeID, SMRange loc, Expr *typeExpr)
      : ConstraintDecl(typeID, loc, nullptr), typeExpr(typeExpr) {}

  Expr *typeExpr;
};

/// Layout: ConstraintDecl (unnamed); typeExpr (may be null).
class VORN_EXPORT ValueRangeConstraintDecl final : public ConstraintDecl {
 public:
  /// Makes a `ValueRangeConstraintDecl` in the context's arena, with copies of the arrays and texts
  /// it is given. Arguments are not checked: required children must not be null.
  static ValueRangeConstraintDecl *create(Context &context, SMRange loc, Expr *typeExpr = nullptr);

  /// The expression of the constrained type, or null when it is not given.
  Expr *getTypeExpr() const { return typeExpr; }
  /// Whether `node` is a `ValueRangeConstraintDecl`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  ValueRangeConstraintDecl(TypeID typeID, SMRange loc, Expr *typeExpr)
      : ConstraintDecl(typeID, loc, nullptr), typeExpr(typeExpr) {}

  Expr *typeExpr;
};

//===----------------------------------------------------------------------===//
// Other declarations and the module
//===----------------------------------------------------------------------===//

/// Layout: Decl (named); value.
class VORN_EXPORT NamedAttributeDecl final : public Decl {
 public:
  /// Makes a `NamedAttributeDecl` in the context's arena, with copies of the arrays and texts it
  /// is given. Arguments are not checked: required children must not be null.
  static NamedAttributeDecl *create(Context &context, const Name &name, Expr *value);

  /// The value: for literals their text as written, for a named attribute its expression.
  Expr *getValue() const { return value; }
  /// Whether `node` is a `NamedAttributeDecl`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  NamedAttributeDecl(TypeID typeID, const Name &name, Expr *value)
      : Decl(typeID, name.getLoc(), &name), value(value) {}

  Expr *value;
};

/// Layout: Decl (name null for an unnamed operation).
class VORN_EXPORT OpNameDecl final : public Decl {
 public:
  /// Makes the declaration of an unnamed operation.
  static OpNameDecl *create(Context &context, SMRange loc);
  /// Makes the declaration of the operation called `name`; its range is the name's.
  static OpNameDecl *create(Context &context, const Name &name);
  /// Whether `node` is an `OpNameDecl`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  using Decl::Decl;
};

/// Layout: Decl (name may be null); benefit, recursion, body.
class VORN_EXPORT PatternDecl final : public Decl {
 public:
  /// Makes a `PatternDecl` in the context's arena, with copies of the arrays and texts it
  /// is given. Arguments are not checked: required children must not be null.
  static PatternDecl *create(Context &context, SMRange loc, const Name *name,
                             std::optional<uint16_t> benefit, bool recursion,
                             const CompoundStmt *body);

  /// The benefit, absent when the pattern gives none.
  std::optional<uint16_t> getBenefit() const { return benefit; }
  /// Whether the pattern is marked as recursive.
  bool hasRecursion() const { return recursion; }
  /// The body, or null when there is none.
  const CompoundStmt *getBody() const { return body; }
  /// Whether `node` is a `PatternDecl`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  PatternDecl(TypeID typeID, SMRange loc, const Name *name, std::optional<uint16_t> benefit,
              bool recursion, const CompoundStmt *body)
      : Decl(typeID, loc, name), benefit(benefit), recursion(recursion), body(body) {}

  std::optional<uint16_t> benefit;
  bool recursion;
  const CompoundStmt *body;
};

/// Layout: Decl (named); numInputs, numResults, codeBlock, body, resultType. Trailing: inputs
/// (numInputs VariableDecl *), results (numResults VariableDecl *).
class VORN_EXPORT UserRewriteDecl final : public Decl {
 public:
  /// Makes a `UserRewriteDecl` in the context's arena, with copies of the arrays and texts it
  /// is given. Arguments are not checked: required children must not be null.
  /// The kind's public create: the name createImpl is the one clients know it by, so it is kept
  /// even though it reads like an internal.
  static UserRewriteDecl *createImpl(Context &context, const Name &name,
                                     ArrayRef<VariableDecl *> inputs,
                                     ArrayRef<VariableDecl *> results,
                                     std::optional<StringRef> codeBlock, const CompoundStmt *body,
                                     Type resultType);

  /// How many input variables there are.
  unsigned getNumInputs() const { return numInputs; }
  /// How many result variables there are.
  unsigned getNumResults() const { return numResults; }
  /// The input variables, in order.
  ArrayRef<VariableDecl *> getInputs() const {
    return {detail::trailingArray<VariableDecl *>(this), numInputs};
  }
  /// The result variables, in order.
  ArrayRef<VariableDecl *> getResults() const {
    return {detail::trailingArray<VariableDecl *>(this, numInputs), numResults};
  }
  /// The native code block; absent when there is none, possibly present and empty.
  std::optional<StringRef> getCodeBlock() const { return codeBlock; }
  /// The body, or null when there is none.
  const CompoundStmt *getBody() const { return body; }
  /// The type of the result; a null handle when there is none.
  Type getResultType() const { return resultType; }
  /// Whether `node` is a `UserRewriteDecl`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  UserRewriteDecl(TypeID typeID, const Name &name, uint32_t numInputs, uint32_t numResults,
                  std::optional<StringRef> codeBlock, const CompoundStmt *body, Type resultType)
      : Decl(typeID, name.getLoc(), &name),
        numInputs(numInputs),
        numResults(numResults),
        codeBlock(codeBlock),
        body(body),
        resultType(resultType) {}

  uint32_t numInputs;
  uint32_t numResults;
  std::optional<StringRef> codeBlock;
  const CompoundStmt *body;
  Type resultType;
};

/// Layout: Decl (named); type, initExpr (may be null), numConstraints. Trailing: constraints
/// (numConstraints ConstraintRef).
class VORN_EXPORT VariableDecl final : public Decl {
 public:
  /// Makes a `VariableDecl` in the context's arena, with copies of the arrays and texts it
  /// is given. Arguments are not checked: required children must not be null.
  static VariableDecl *create(Context &context, const Name &name, Type type, Expr *initExpr,
                              ArrayRef<ConstraintRef> constraints);

  /// The type; a null handle means none.
  Type getType() const { return type; }
  /// The initialiser, or null when there is none.
  Expr *getInitExpr() const { return initExpr; }
  /// The constraints the variable must meet, in order.
  ArrayRef<ConstraintRef> getConstraints() const {
    return {detail::trailingArray<ConstraintRef>(this), numConstraints};
  }
  /// Whether `node` is a `VariableDecl`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  VariableDecl(TypeID typeID, const Name &name, Type type, Expr *initExpr, uint32_t numConstraints)
      : Decl(typeID, name.getLoc(), &name),
        type(type),
        initExpr(initExpr),
        numConstraints(numConstraints) {}

  Type type;
  Expr *initExpr;
  uint32_t numConstraints;
};

/// The root. Layout: Node (loc: both ends the given location); numChildren. Trailing: children
/// (numChildren Decl *).
class VORN_EXPORT Module final : public Node {
 public:
  /// Makes a `Module` in the context's arena, with copies of the arrays and texts it
  /// is given. Arguments are not checked: required children must not be null.
  static Module *create(Context &context, SMLoc loc, ArrayRef<Decl *> children);

  /// The children, in source order.
  ArrayRef<Decl *> getChildren() const {
    return {detail::trailingArray<Decl *>(this), numChildren};
  }
  /// Whether `node` is a `Module`; what isa, cast and dyn_cast ask.
  static bool classof(const Node *node);

 private:
  Module(TypeID typeID, SMLoc loc, uint32_t numChildren)
      : Node(typeID, SMRange(loc, loc)), numChildren(numChildren) {}

  uint32_t numChildren;
};

//===----------------------------------------------------------------------===//
// Fixed parts, pinned: the layouts above with nothing added (LP64)
//===----------------------------------------------------------------------===//

static_assert(sizeof(Node) == 24, "Node layout changed");
static_assert(sizeof(Expr) == 32, "Expr layout changed");
static_assert(sizeof(Decl) == 56, "Decl layout changed");
static_assert(sizeof(Name) == 32, "Name layout changed");
static_assert(sizeof(ConstraintRef) == 24, "ConstraintRef layout changed");
static_assert(sizeof(CompoundStmt) == 32, "CompoundStmt layout changed");
static_assert(sizeof(EraseStmt) == 32, "EraseStmt layout changed");
static_assert(sizeof(LetStmt) == 32, "LetStmt layout changed");
static_assert(sizeof(ReplaceStmt) == 40, "ReplaceStmt layout changed");
static_assert(sizeof(ReturnStmt) == 32, "ReturnStmt layout changed");
static_assert(sizeof(RewriteStmt) == 40, "RewriteStmt layout changed");
static_assert(sizeof(AttributeExpr) == 48, "AttributeExpr layout changed");
static_assert(sizeof(CallExpr) == 48, "CallExpr layout changed");
static_assert(sizeof(DeclRefExpr) == 40, "DeclRefExpr layout changed");
static_assert(sizeof(MemberAccessExpr) == 56, "MemberAccessExpr layout changed");
static_assert(sizeof(OperationExpr) == 72, "OperationExpr layout changed");
static_assert(sizeof(RangeExpr) == 40, "RangeExpr layout changed");
static_assert(sizeof(TupleExpr) == 32, "TupleExpr layout changed");
static_assert(sizeof(TypeExpr) == 48, "TypeExpr layout changed");
static_assert(sizeof(AttrConstraintDecl) == 64, "AttrConstraintDecl layout changed");
static_assert(sizeof(OpConstraintDecl) == 64, "OpConstraintDecl layout changed");
static_assert(sizeof(TypeConstraintDecl) == 56, "TypeConstraintDecl layout changed");
static_assert(sizeof(TypeRangeConstraintDecl) == 56, "TypeRangeConstraintDecl layout changed");
static_assert(sizeof(UserConstraintDecl) == 112, "UserConstraintDecl layout changed");
static_assert(sizeof(ValueConstraintDecl) == 64, "ValueConstraintDecl layout changed");
static_assert(sizeof(ValueRangeConstraintDecl) == 64, "ValueRangeConstraintDecl layout changed");
static_assert(sizeof(NamedAttributeDecl) == 64, "NamedAttributeDecl layout changed");
static_assert(sizeof(OpNameDecl) == 56, "OpNameDecl layout changed");
static_assert(sizeof(PatternDecl) == 72, "PatternDecl layout changed");
static_assert(sizeof(UserRewriteDecl) == 104, "UserRewriteDecl layout changed");
static_assert(sizeof(VariableDecl) == 80, "VariableDecl layout changed");
static_assert(sizeof(Module) == 32, "Module layout changed");

//===----------------------------------------------------------------------===//
// Kind tests, from the kinds table
//===----------------------------------------------------------------------===//

#define NODE(Class, Base) \
  inline bool Class::classof(const Node *node) { return node->getTypeID() == TypeID::get<Class>(); }
#include "ast/NodeKinds.def"

inline bool Stmt::classof(const Node *node) {
#define NODE(Class, Base)
#define STMT(Class, Base) Class::classof(node) ||
  return
#include "ast/NodeKinds.def"
      false;
}

inline bool Expr::classof(const Node *node) {
#define NODE(Class, Base)
#define EXPR(Class, Base) Class::classof(node) ||
  return
#include "ast/NodeKinds.def"
      false;
}

inline bool Decl::classof(const Node *node) {
#define NODE(Class, Base)
#define DECL(Class, Base) Class::classof(node) ||
  return
#include "ast/NodeKinds.def"
      false;
}

inline bool ConstraintDecl::classof(const Node *node) {
#define NODE(Class, Base)
#define CONSTRAINT_DECL(Class, Base) Class::classof(node) ||
  return
#include "ast/NodeKinds.def"
      false;
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn

// The inline creates' definitions, which need the context's arena and every class above.
#include "ast/InlineCreates.h"

#endif  // TESK_AST_NODES_H
