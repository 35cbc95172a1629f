#include "NodeAllocation.h"

namespace vorn {
namespace tesk {
namespace ast {

NamedAttributeDecl *NamedAttributeDecl::create(Context &context, const Name &name, Expr *value) {
  return new (detail::allocateNode<NamedAttributeDecl>(context))
      NamedAttributeDecl(TypeID::get<NamedAttributeDecl>(), name, value);
}

OpNameDecl *OpNameDecl::create(Context &context, SMRange loc) {
  return new (detail::allocateNode<OpNameDecl>(context))
      OpNameDecl(TypeID::get<OpNameDecl>(), loc, nullptr);
}

OpNameDecl *OpNameDecl::create(Context &context, const Name &name) {
  return new (detail::allocateNode<OpNameDecl>(context))
      OpNameDecl(TypeID::get<OpNameDecl>(), name.getLoc(), &name);
}

PatternDecl *PatternDecl::create(Context &context, SMRange loc, const Name *name,
                                 std::optional<uint16_t> benefit, bool recursion,
                                 const CompoundStmt *body) {
  return new (detail::allocateNode<PatternDecl>(context))
      PatternDecl(TypeID::get<PatternDecl>(), loc, name, benefit, recursion, body);
}

UserRewriteDecl *UserRewriteDecl::createImpl(Context &context, const Name &name,
                                             ArrayRef<VariableDecl *> inputs,
                                             ArrayRef<VariableDecl *> results,
                                             std::optional<StringRef> codeBlock,
                                             const CompoundStmt *body, Type resultType) {
  uint32_t numInputs = detail::checkedCount<UserRewriteDecl>(inputs.size());
  uint32_t numResults = detail::checkedCount<UserRewriteDecl>(results.size());
  uint64_t trailingBytes = (uint64_t(numInputs) + numResults) * sizeof(VariableDecl *);
  void *memory = detail::allocateNode<UserRewriteDecl>(context, trailingBytes);
  codeBlock = detail::copyCodeBlock(context, codeBlock);
  auto *node = new (memory) UserRewriteDecl(TypeID::get<UserRewriteDecl>(), name, numInputs,
                                            numResults, codeBlock, body, resultType);
  VariableDecl **variables = detail::trailingArray<VariableDecl *>(node);
  variables = detail::copyElements(inputs, variables);
  detail::copyElements(results, variables);
  return node;
}

VariableDecl *VariableDecl::create(Context &context, const Name &name, Type type, Expr *initExpr,
                                   ArrayRef<ConstraintRef> constraints) {
  struct OutOfLine {
    static VORN_COLD VariableDecl *make(Context &context, const Name &name, Type type,
                                        Expr *initExpr, ArrayRef<ConstraintRef> constraints) {
      uint32_t numConstraints = detail::checkedCount<VariableDecl>(constraints.size());
      void *memory = detail::allocateNode<VariableDecl>(
          context, uint64_t(numConstraints) * sizeof(ConstraintRef));
      auto *node = new (memory) VariableDecl(detail::resolveKindIdentity<VariableDecl>(), name,
                                             type, initExpr, numConstraints);
      detail::copyElements(constraints, detail::trailingArray<ConstraintRef>(node));
      return node;
    }
  };
  // Made inline when the identity is memoized, the constraints are few and the slab has room.
  size_t numConstraints = constraints.size();
  TypeID identity;
  void *memory;
  if (VORN_UNLIKELY(numConstraints > detail::kInlineElements<ConstraintRef>) ||
      VORN_UNLIKELY(!(memory = detail::allocateNodeFast<VariableDecl>(
                          context, identity, numConstraints * sizeof(ConstraintRef)))))
    return OutOfLine::make(context, name, type, initExpr, constraints);
  auto *node = new (memory) VariableDecl(identity, name, type, initExpr, uint32_t(numConstraints));
  detail::copyShort(constraints, detail::trailingArray<ConstraintRef>(node));
  return node;
}

Module *Module::create(Context &context, SMLoc loc, ArrayRef<Decl *> children) {
  struct OutOfLine {
    static VORN_COLD Module *make(Context &context, SMLoc loc, ArrayRef<Decl *> children) {
      uint32_t numChildren = detail::checkedCount<Module>(children.size());
      void *memory = detail::allocateNode<Module>(context, uint64_t(numChildren) * sizeof(Decl *));
      auto *node = new (memory) Module(detail::resolveKindIdentity<Module>(), loc, numChildren);
      detail::copyElements(children, detail::trailingArray<Decl *>(node));
      return node;
    }
  };
  // Made inline when the identity is memoized, the children are few and the slab has room.
  size_t numChildren = children.size();
  TypeID identity;
  void *memory;
  if (VORN_UNLIKELY(numChildren > detail::kInlineElements<Decl *>) ||
      VORN_UNLIKELY(!(memory = detail::allocateNodeFast<Module>(context, identity,
                                                                numChildren * sizeof(Decl *)))))
    return OutOfLine::make(context, loc, children);
  auto *node = new (memory) Module(identity, loc, uint32_t(numChildren));
  detail::copyShort(children, detail::trailingArray<Decl *>(node));
  return node;
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
