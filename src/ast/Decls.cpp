/*
 * Builds named attributes, operation names, patterns, user rewrites, variables and modules in the
 * memory of a Context, through callbacks that detail::createNode runs on the storage it provides.
 * Where a node has an array of children or constraints, the array goes to createNode while the
 * constructor gets only its length, so both must come from the same array. The assertions cover
 * names and single children; the elements of arrays are not checked here.
 */
#include "NodeAllocation.h"

namespace vorn {
namespace tesk {
namespace ast {

NamedAttributeDecl *NamedAttributeDecl::create(Context &context, const Name &name, Expr *value) {
  assert(detail::ownsAll(context, &name, value) && "a name or child from another context");
  return detail::createNode<NamedAttributeDecl>(context, [=, &name](TypeID identity, void *memory) {
    return new (memory) NamedAttributeDecl(identity, name, value);
  });
}

// The null Name marks the operation name as unnamed, which OpConstraintDecl::getName reports as
// nullopt.
OpNameDecl *OpNameDecl::create(Context &context, SMRange loc) {
  return detail::createNode<OpNameDecl>(context, [=](TypeID identity, void *memory) {
    return new (memory) OpNameDecl(identity, loc, nullptr);
  });
}

// The location is taken from the name itself. The constructor gets the name's address, so the
// argument must be a Name the context owns, not a temporary.
OpNameDecl *OpNameDecl::create(Context &context, const Name &name) {
  assert(detail::ownsAll(context, &name) && "a name from another context");
  return detail::createNode<OpNameDecl>(context, [&name](TypeID identity, void *memory) {
    return new (memory) OpNameDecl(identity, name.getLoc(), &name);
  });
}

PatternDecl *PatternDecl::create(Context &context, SMRange loc, const Name *name,
                                 std::optional<uint16_t> benefit, bool recursion,
                                 const CompoundStmt *body) {
  assert(detail::ownsAll(context, name, body) && "a name or child from another context");
  // Here name is a pointer, so capturing by value still passes on the same Name. The benefit stays
  // an optional, which keeps an unset benefit apart from a benefit of 0.
  return detail::createNode<PatternDecl>(context, [=](TypeID identity, void *memory) {
    return new (memory) PatternDecl(identity, loc, name, benefit, recursion, body);
  });
}

UserRewriteDecl *UserRewriteDecl::createImpl(Context &context, const Name &name,
                                             ArrayRef<VariableDecl *> inputs,
                                             ArrayRef<VariableDecl *> results,
                                             std::optional<StringRef> codeBlock,
                                             const CompoundStmt *body, Type resultType) {
  assert(detail::ownsAll(context, &name, body) && "a name or child from another context");
  // The callback needs only this flag, since the text reaches it as copies[0]. An empty code block
  // thus stays present and empty, while a missing one stays nullopt.
  bool hasCodeBlock = codeBlock.has_value();
  return detail::createNode<UserRewriteDecl>(
      context, detail::texts(detail::textPlain(codeBlock.value_or(StringRef()))),
      [=, &name](TypeID identity, void *memory, const std::array<StringRef, 1> &copies) {
        std::optional<StringRef> copy;
        if (hasCodeBlock) copy = copies[0];
        return new (memory) UserRewriteDecl(identity, name, uint32_t(inputs.size()),
                                            uint32_t(results.size()), copy, body, resultType);
      },
      inputs, results);
}

VariableDecl *VariableDecl::create(Context &context, const Name &name, Type type, Expr *initExpr,
                                   ArrayRef<ConstraintRef> constraints) {
  assert(detail::ownsAll(context, &name, initExpr) && "a name or child from another context");
  return detail::createNode<VariableDecl>(
      context,
      [=, &name](TypeID identity, void *memory) {
        // The constructor records how many constraints there are; with none given the count is 0.
        return new (memory)
            VariableDecl(identity, name, type, initExpr, uint32_t(constraints.size()));
      },
      constraints);
}

Module *Module::create(Context &context, SMLoc loc, ArrayRef<Decl *> children) {
  return detail::createNode<Module>(
      context,
      [=](TypeID identity, void *memory) {
        return new (memory) Module(identity, loc, uint32_t(children.size()));
      },
      children);
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
