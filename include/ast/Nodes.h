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
// The array that starts right behind the fixed part of `node`, `skip` elements in.
template <typename T, typename NodeT>
T *trailingArray(const NodeT *node, size_t skip = 0) {
  return reinterpret_cast<T *>(const_cast<NodeT *>(node) + 1) + skip;
}
}  // namespace detail

// Text copies into the context's arena.
// With NUL: empty text is returned unchanged; otherwise length + 1 bytes, terminated.
VORN_EXPORT StringRef copyStringWithNul(Context &context, StringRef text);
// Plain: empty text becomes a null view; otherwise exactly its bytes, unterminated.
VORN_EXPORT StringRef copyStringPlain(Context &context, StringRef text);

// An identifier with its location. Layout: name (copy with a NUL behind it), location.
class VORN_EXPORT Name {
 public:
  Name(const Name &) = delete;
  Name &operator=(const Name &) = delete;

  // The record lives in the context's arena with its text right behind it.
  static const Name &create(Context &context, StringRef name, SMRange location);

  StringRef getName() const { return name; }
  SMRange getLoc() const { return location; }

 private:
  Name(StringRef name, SMRange location) : name(name), location(location) {}

  StringRef name;
  SMRange location;
};

// Layout: typeID, loc.
class VORN_EXPORT Node {
 public:
  Node(const Node &) = delete;
  Node &operator=(const Node &) = delete;

  TypeID getTypeID() const { return typeID; }
  SMRange getLoc() const { return loc; }

  // Writes the subtree rooted here as an indented dump, one line per node.
  void print(raw_ostream &os) const;
  // Calls walkFn once for every node reachable from this one, each before its children.
  void walk(function_ref<void(const Node *)> walkFn) const;

 protected:
  Node(TypeID typeID, SMRange loc) : typeID(typeID), loc(loc) {}

 private:
  TypeID typeID;
  SMRange loc;
};

// Layout: the Node fields.
class VORN_EXPORT Stmt : public Node {
 public:
  static bool classof(const Node *node);

 protected:
  using Node::Node;
};

// Layout: the Node fields, type.
class VORN_EXPORT Expr : public Stmt {
 public:
  Type getType() const { return type; }
  static bool classof(const Node *node);

 protected:
  Expr(TypeID typeID, SMRange loc, Type type) : Stmt(typeID, loc), type(type) {}

 private:
  Type type;
};

// Layout: the Node fields, name (may be null), docComment.
class VORN_EXPORT Decl : public Node {
 public:
  const Name *getName() const { return name; }
  std::optional<StringRef> getDocComment() const { return docComment; }
  // Replaces the comment with a plain copy of `text`; present even when `text` is empty.
  void setDocComment(Context &context, StringRef text);
  static bool classof(const Node *node);

 protected:
  Decl(TypeID typeID, SMRange loc, const Name *name) : Node(typeID, loc), name(name) {}

 private:
  const Name *name;
  std::optional<StringRef> docComment;
};

// Layout: the Decl fields.
class VORN_EXPORT ConstraintDecl : public Decl {
 public:
  static bool classof(const Node *node);

 protected:
  using Decl::Decl;
};

// A use of a constraint by a variable, held by value. Layout: constraint, refLoc.
struct ConstraintRef {
  // No constraint and an empty range, so that arrays and containers of references can be made
  // before they are filled.
  ConstraintRef() = default;
  explicit ConstraintRef(const ConstraintDecl *constraint, SMRange refLoc = {})
      : constraint(constraint), refLoc(refLoc) {}

  friend bool operator==(const ConstraintRef &lhs, const ConstraintRef &rhs) {
    return lhs.constraint == rhs.constraint && lhs.refLoc == rhs.refLoc;
  }
  friend bool operator!=(const ConstraintRef &lhs, const ConstraintRef &rhs) {
    return !(lhs == rhs);
  }

  const ConstraintDecl *constraint = nullptr;
  SMRange refLoc;
};

//===----------------------------------------------------------------------===//
// Statements
//===----------------------------------------------------------------------===//

// Layout: Stmt; numChildren. Trailing: children (numChildren Stmt *).
class VORN_EXPORT CompoundStmt final : public Stmt {
 public:
  static CompoundStmt *create(Context &context, SMRange loc, ArrayRef<Stmt *> children);

  ArrayRef<Stmt *> getChildren() const {
    return {detail::trailingArray<Stmt *>(this), numChildren};
  }
  unsigned getNumChildren() const { return numChildren; }
  static bool classof(const Node *node);

 private:
  CompoundStmt(TypeID typeID, SMRange loc, uint32_t numChildren)
      : Stmt(typeID, loc), numChildren(numChildren) {}

  uint32_t numChildren;
};

// Layout: Stmt; varDecl.
class VORN_EXPORT LetStmt final : public Stmt {
 public:
  static LetStmt *create(Context &context, SMRange loc, VariableDecl *varDecl);

  VariableDecl *getVarDecl() const { return varDecl; }
  static bool classof(const Node *node);

 private:
  LetStmt(TypeID typeID, SMRange loc, VariableDecl *varDecl)
      : Stmt(typeID, loc), varDecl(varDecl) {}

  VariableDecl *varDecl;
};

// Layout: Stmt; rootOp.
class VORN_EXPORT EraseStmt final : public Stmt {
 public:
  static EraseStmt *create(Context &context, SMRange loc, Expr *rootOp);

  Expr *getRootOp() const { return rootOp; }
  static bool classof(const Node *node);

 private:
  EraseStmt(TypeID typeID, SMRange loc, Expr *rootOp) : Stmt(typeID, loc), rootOp(rootOp) {}

  Expr *rootOp;
};

// Layout: Stmt; rootOp, numReplValues. Trailing: replValues (numReplValues Expr *).
class VORN_EXPORT ReplaceStmt final : public Stmt {
 public:
  static ReplaceStmt *create(Context &context, SMRange loc, Expr *rootOp,
                             ArrayRef<Expr *> replValues);

  Expr *getRootOp() const { return rootOp; }
  ArrayRef<Expr *> getReplValues() const {
    return {detail::trailingArray<Expr *>(this), numReplValues};
  }
  static bool classof(const Node *node);

 private:
  ReplaceStmt(TypeID typeID, SMRange loc, Expr *rootOp, uint32_t numReplValues)
      : Stmt(typeID, loc), rootOp(rootOp), numReplValues(numReplValues) {}

  Expr *rootOp;
  uint32_t numReplValues;
};

// Layout: Stmt; rootOp, body.
class VORN_EXPORT RewriteStmt final : public Stmt {
 public:
  static RewriteStmt *create(Context &context, SMRange loc, Expr *rootOp, CompoundStmt *body);

  Expr *getRootOp() const { return rootOp; }
  CompoundStmt *getBody() const { return body; }
  static bool classof(const Node *node);

 private:
  RewriteStmt(TypeID typeID, SMRange loc, Expr *rootOp, CompoundStmt *body)
      : Stmt(typeID, loc), rootOp(rootOp), body(body) {}

  Expr *rootOp;
  CompoundStmt *body;
};

// Layout: Stmt; resultExpr.
class VORN_EXPORT ReturnStmt final : public Stmt {
 public:
  static ReturnStmt *create(Context &context, SMRange loc, Expr *resultExpr);

  Expr *getResultExpr() const { return resultExpr; }
  static bool classof(const Node *node);

 private:
  ReturnStmt(TypeID typeID, SMRange loc, Expr *resultExpr)
      : Stmt(typeID, loc), resultExpr(resultExpr) {}

  Expr *resultExpr;
};

//===----------------------------------------------------------------------===//
// Expressions
//===----------------------------------------------------------------------===//

// Layout: Expr (type: the attribute type); value (copy with a NUL behind it).
class VORN_EXPORT AttributeExpr final : public Expr {
 public:
  static AttributeExpr *create(Context &context, SMRange loc, StringRef value);

  StringRef getValue() const { return value; }
  static bool classof(const Node *node);

 private:
  AttributeExpr(TypeID typeID, SMRange loc, Type type, StringRef value)
      : Expr(typeID, loc, type), value(value) {}

  StringRef value;
};

// Layout: Expr; callable, numArgs, negated. Trailing: arguments (numArgs Expr *).
class VORN_EXPORT CallExpr final : public Expr {
 public:
  static CallExpr *create(Context &context, SMRange loc, Expr *callable, ArrayRef<Expr *> arguments,
                          Type type, bool negated = false);

  Expr *getCallable() const { return callable; }
  ArrayRef<Expr *> getArguments() const { return {detail::trailingArray<Expr *>(this), numArgs}; }
  bool isNegated() const { return negated; }
  static bool classof(const Node *node);

 private:
  CallExpr(TypeID typeID, SMRange loc, Type type, Expr *callable, uint32_t numArgs, bool negated)
      : Expr(typeID, loc, type), callable(callable), numArgs(numArgs), negated(negated) {}

  Expr *callable;
  uint32_t numArgs;
  bool negated;
};

// Layout: Expr; decl.
class VORN_EXPORT DeclRefExpr final : public Expr {
 public:
  static DeclRefExpr *create(Context &context, SMRange loc, Decl *decl, Type type);

  Decl *getDecl() const { return decl; }
  static bool classof(const Node *node);

 private:
  DeclRefExpr(TypeID typeID, SMRange loc, Type type, Decl *decl)
      : Expr(typeID, loc, type), decl(decl) {}

  Decl *decl;
};

// Layout: Expr; parentExpr, memberName (plain copy).
class VORN_EXPORT MemberAccessExpr final : public Expr {
 public:
  static MemberAccessExpr *create(Context &context, SMRange loc, const Expr *parentExpr,
                                  StringRef memberName, Type type);

  const Expr *getParentExpr() const { return parentExpr; }
  StringRef getMemberName() const { return memberName; }
  static bool classof(const Node *node);

 private:
  MemberAccessExpr(TypeID typeID, SMRange loc, Type type, const Expr *parentExpr,
                   StringRef memberName)
      : Expr(typeID, loc, type), parentExpr(parentExpr), memberName(memberName) {}

  const Expr *parentExpr;
  StringRef memberName;
};

// Layout: Expr (type: the operation type of the name and definition); nameDecl, numOperands,
// numResultTypes, numAttributes, nameLoc. Trailing: operands (numOperands Expr *), resultTypes
// (numResultTypes Expr *), attributes (numAttributes NamedAttributeDecl *).
class VORN_EXPORT OperationExpr final : public Expr {
 public:
  // `operation` may be null; it is kept by the type, not by the node.
  static OperationExpr *create(Context &context, SMRange loc, const qorv::Operation *operation,
                               const OpNameDecl *nameDecl, ArrayRef<Expr *> operands,
                               ArrayRef<Expr *> resultTypes,
                               ArrayRef<NamedAttributeDecl *> attributes);

  // The operation's name, when its name declaration has one.
  std::optional<StringRef> getName() const;
  const OpNameDecl *getNameDecl() const { return nameDecl; }
  SMRange getNameLoc() const { return nameLoc; }
  ArrayRef<Expr *> getOperands() const {
    return {detail::trailingArray<Expr *>(this), numOperands};
  }
  ArrayRef<Expr *> getResultTypes() const {
    return {detail::trailingArray<Expr *>(this, numOperands), numResultTypes};
  }
  ArrayRef<NamedAttributeDecl *> getAttributes() const {
    return {detail::trailingArray<NamedAttributeDecl *>(this, numOperands + numResultTypes),
            numAttributes};
  }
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

// Layout: Expr (type: a range type); numElements. Trailing: elements (numElements Expr *).
class VORN_EXPORT RangeExpr final : public Expr {
 public:
  static RangeExpr *create(Context &context, SMRange loc, ArrayRef<Expr *> elements,
                           RangeType type);

  ArrayRef<Expr *> getElements() const {
    return {detail::trailingArray<Expr *>(this), numElements};
  }
  unsigned getNumElements() const { return numElements; }
  static bool classof(const Node *node);

 private:
  RangeExpr(TypeID typeID, SMRange loc, Type type, uint32_t numElements)
      : Expr(typeID, loc, type), numElements(numElements) {}

  uint32_t numElements;
};

// Layout: Expr (type: the tuple of the elements' types and the names). Trailing: elements
// (one Expr * per element type of the tuple type; the node keeps no count of its own).
class VORN_EXPORT TupleExpr final : public Expr {
 public:
  static TupleExpr *create(Context &context, SMRange loc, ArrayRef<Expr *> elements,
                           ArrayRef<StringRef> elementNames);

  ArrayRef<Expr *> getElements() const {
    return {detail::trailingArray<Expr *>(this), getNumElements()};
  }
  unsigned getNumElements() const {
    return unsigned(TupleType(getType().getImpl()).getElementTypes().size());
  }
  static bool classof(const Node *node);

 private:
  TupleExpr(TypeID typeID, SMRange loc, Type type) : Expr(typeID, loc, type) {}
};

// Layout: Expr (type: the type type); value (copy with a NUL behind it).
class VORN_EXPORT TypeExpr final : public Expr {
 public:
  static TypeExpr *create(Context &context, SMRange loc, StringRef value);

  StringRef getValue() const { return value; }
  static bool classof(const Node *node);

 private:
  TypeExpr(TypeID typeID, SMRange loc, Type type, StringRef value)
      : Expr(typeID, loc, type), value(value) {}

  StringRef value;
};

//===----------------------------------------------------------------------===//
// Constraint declarations
//===----------------------------------------------------------------------===//

// Layout: ConstraintDecl (unnamed); typeExpr (may be null).
class VORN_EXPORT AttrConstraintDecl final : public ConstraintDecl {
 public:
  static AttrConstraintDecl *create(Context &context, SMRange loc, Expr *typeExpr = nullptr);

  Expr *getTypeExpr() const { return typeExpr; }
  static bool classof(const Node *node);

 private:
  AttrConstraintDecl(TypeID typeID, SMRange loc, Expr *typeExpr)
      : ConstraintDecl(typeID, loc, nullptr), typeExpr(typeExpr) {}

  Expr *typeExpr;
};

// Layout: ConstraintDecl (unnamed); nameDecl (never null).
class VORN_EXPORT OpConstraintDecl final : public ConstraintDecl {
 public:
  // A null nameDecl is replaced by a fresh unnamed OpNameDecl with an empty range.
  static OpConstraintDecl *create(Context &context, SMRange loc,
                                  const OpNameDecl *nameDecl = nullptr);

  // The operation's name, when the name declaration has one.
  std::optional<StringRef> getName() const;
  const OpNameDecl *getNameDecl() const { return nameDecl; }
  static bool classof(const Node *node);

 private:
  OpConstraintDecl(TypeID typeID, SMRange loc, const OpNameDecl *nameDecl)
      : ConstraintDecl(typeID, loc, nullptr), nameDecl(nameDecl) {}

  const OpNameDecl *nameDecl;
};

// Layout: ConstraintDecl (unnamed).
class VORN_EXPORT TypeConstraintDecl final : public ConstraintDecl {
 public:
  static TypeConstraintDecl *create(Context &context, SMRange loc);
  static bool classof(const Node *node);

 private:
  using ConstraintDecl::ConstraintDecl;
};

// Layout: ConstraintDecl (unnamed).
class VORN_EXPORT TypeRangeConstraintDecl final : public ConstraintDecl {
 public:
  static TypeRangeConstraintDecl *create(Context &context, SMRange loc);
  static bool classof(const Node *node);

 private:
  using ConstraintDecl::ConstraintDecl;
};

// Layout: ConstraintDecl (named); numInputs, numResults, codeBlock, body, resultType,
// hasNativeInputTypes. Trailing: inputs (numInputs VariableDecl *), results (numResults
// VariableDecl *), nativeInputTypes (numInputs StringRef, only when hasNativeInputTypes).
class VORN_EXPORT UserConstraintDecl final : public ConstraintDecl {
 public:
  // `nativeInputTypes` is empty or holds one name per input.
  static UserConstraintDecl *createImpl(Context &context, const Name &name,
                                        ArrayRef<VariableDecl *> inputs,
                                        ArrayRef<StringRef> nativeInputTypes,
                                        ArrayRef<VariableDecl *> results,
                                        std::optional<StringRef> codeBlock,
                                        const CompoundStmt *body, Type resultType);

  unsigned getNumInputs() const { return numInputs; }
  unsigned getNumResults() const { return numResults; }
  ArrayRef<VariableDecl *> getInputs() const {
    return {detail::trailingArray<VariableDecl *>(this), numInputs};
  }
  ArrayRef<VariableDecl *> getResults() const {
    return {detail::trailingArray<VariableDecl *>(this, numInputs), numResults};
  }
  // Absent when no native input types were given; `index` must be below getNumInputs().
  std::optional<StringRef> getNativeInputType(unsigned index) const;
  std::optional<StringRef> getCodeBlock() const { return codeBlock; }
  const CompoundStmt *getBody() const { return body; }
  Type getResultType() const { return resultType; }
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

// Layout: ConstraintDecl (unnamed); typeExpr (may be null).
class VORN_EXPORT ValueConstraintDecl final : public ConstraintDecl {
 public:
  static ValueConstraintDecl *create(Context &context, SMRange loc, Expr *typeExpr = nullptr);

  Expr *getTypeExpr() const { return typeExpr; }
  static bool classof(const Node *node);

 private:
  ValueConstraintDecl(TypeID typeID, SMRange loc, Expr *typeExpr)
      : ConstraintDecl(typeID, loc, nullptr), typeExpr(typeExpr) {}

  Expr *typeExpr;
};

// Layout: ConstraintDecl (unnamed); typeExpr (may be null).
class VORN_EXPORT ValueRangeConstraintDecl final : public ConstraintDecl {
 public:
  static ValueRangeConstraintDecl *create(Context &context, SMRange loc, Expr *typeExpr = nullptr);

  Expr *getTypeExpr() const { return typeExpr; }
  static bool classof(const Node *node);

 private:
  ValueRangeConstraintDecl(TypeID typeID, SMRange loc, Expr *typeExpr)
      : ConstraintDecl(typeID, loc, nullptr), typeExpr(typeExpr) {}

  Expr *typeExpr;
};

//===----------------------------------------------------------------------===//
// Other declarations and the module
//===----------------------------------------------------------------------===//

// Layout: Decl (named); value.
class VORN_EXPORT NamedAttributeDecl final : public Decl {
 public:
  static NamedAttributeDecl *create(Context &context, const Name &name, Expr *value);

  Expr *getValue() const { return value; }
  static bool classof(const Node *node);

 private:
  NamedAttributeDecl(TypeID typeID, const Name &name, Expr *value)
      : Decl(typeID, name.getLoc(), &name), value(value) {}

  Expr *value;
};

// Layout: Decl (name null for an unnamed operation).
class VORN_EXPORT OpNameDecl final : public Decl {
 public:
  static OpNameDecl *create(Context &context, SMRange loc);
  static OpNameDecl *create(Context &context, const Name &name);
  static bool classof(const Node *node);

 private:
  using Decl::Decl;
};

// Layout: Decl (name may be null); benefit, recursion, body.
class VORN_EXPORT PatternDecl final : public Decl {
 public:
  static PatternDecl *create(Context &context, SMRange loc, const Name *name,
                             std::optional<uint16_t> benefit, bool recursion,
                             const CompoundStmt *body);

  std::optional<uint16_t> getBenefit() const { return benefit; }
  bool hasRecursion() const { return recursion; }
  const CompoundStmt *getBody() const { return body; }
  static bool classof(const Node *node);

 private:
  PatternDecl(TypeID typeID, SMRange loc, const Name *name, std::optional<uint16_t> benefit,
              bool recursion, const CompoundStmt *body)
      : Decl(typeID, loc, name), benefit(benefit), recursion(recursion), body(body) {}

  std::optional<uint16_t> benefit;
  bool recursion;
  const CompoundStmt *body;
};

// Layout: Decl (named); numInputs, numResults, codeBlock, body, resultType. Trailing: inputs
// (numInputs VariableDecl *), results (numResults VariableDecl *).
class VORN_EXPORT UserRewriteDecl final : public Decl {
 public:
  static UserRewriteDecl *createImpl(Context &context, const Name &name,
                                     ArrayRef<VariableDecl *> inputs,
                                     ArrayRef<VariableDecl *> results,
                                     std::optional<StringRef> codeBlock, const CompoundStmt *body,
                                     Type resultType);

  unsigned getNumInputs() const { return numInputs; }
  unsigned getNumResults() const { return numResults; }
  ArrayRef<VariableDecl *> getInputs() const {
    return {detail::trailingArray<VariableDecl *>(this), numInputs};
  }
  ArrayRef<VariableDecl *> getResults() const {
    return {detail::trailingArray<VariableDecl *>(this, numInputs), numResults};
  }
  std::optional<StringRef> getCodeBlock() const { return codeBlock; }
  const CompoundStmt *getBody() const { return body; }
  Type getResultType() const { return resultType; }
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

// Layout: Decl (named); type, initExpr (may be null), numConstraints. Trailing: constraints
// (numConstraints ConstraintRef).
class VORN_EXPORT VariableDecl final : public Decl {
 public:
  static VariableDecl *create(Context &context, const Name &name, Type type, Expr *initExpr,
                              ArrayRef<ConstraintRef> constraints);

  Type getType() const { return type; }
  Expr *getInitExpr() const { return initExpr; }
  ArrayRef<ConstraintRef> getConstraints() const {
    return {detail::trailingArray<ConstraintRef>(this), numConstraints};
  }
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

// The root. Layout: Node (loc: both ends the given location); numChildren. Trailing: children
// (numChildren Decl *).
class VORN_EXPORT Module final : public Node {
 public:
  static Module *create(Context &context, SMLoc loc, ArrayRef<Decl *> children);

  ArrayRef<Decl *> getChildren() const {
    return {detail::trailingArray<Decl *>(this), numChildren};
  }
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

#endif  // TESK_AST_NODES_H
