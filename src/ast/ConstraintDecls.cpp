#include "NodeAllocation.h"

namespace vorn {
namespace tesk {
namespace ast {

AttrConstraintDecl *AttrConstraintDecl::create(Context &context, SMRange loc, Expr *typeExpr) {
  return new (detail::allocateNode<AttrConstraintDecl>(context))
      AttrConstraintDecl(TypeID::get<AttrConstraintDecl>(), loc, typeExpr);
}

OpConstraintDecl *OpConstraintDecl::create(Context &context, SMRange loc,
                                           const OpNameDecl *nameDecl) {
  // The unnamed operation name comes first in the arena, with an empty range of its own.
  if (!nameDecl) nameDecl = OpNameDecl::create(context, SMRange());
  return new (detail::allocateNode<OpConstraintDecl>(context))
      OpConstraintDecl(TypeID::get<OpConstraintDecl>(), loc, nameDecl);
}

std::optional<StringRef> OpConstraintDecl::getName() const {
  if (const Name *name = nameDecl->getName()) return name->getName();
  return std::nullopt;
}

TypeConstraintDecl *TypeConstraintDecl::create(Context &context, SMRange loc) {
  return new (detail::allocateNode<TypeConstraintDecl>(context))
      TypeConstraintDecl(TypeID::get<TypeConstraintDecl>(), loc, nullptr);
}

TypeRangeConstraintDecl *TypeRangeConstraintDecl::create(Context &context, SMRange loc) {
  return new (detail::allocateNode<TypeRangeConstraintDecl>(context))
      TypeRangeConstraintDecl(TypeID::get<TypeRangeConstraintDecl>(), loc, nullptr);
}

UserConstraintDecl *UserConstraintDecl::createImpl(Context &context, const Name &name,
                                                   ArrayRef<VariableDecl *> inputs,
                                                   ArrayRef<StringRef> nativeInputTypes,
                                                   ArrayRef<VariableDecl *> results,
                                                   std::optional<StringRef> codeBlock,
                                                   const CompoundStmt *body, Type resultType) {
  uint32_t numInputs = detail::checkedCount<UserConstraintDecl>(inputs.size());
  uint32_t numResults = detail::checkedCount<UserConstraintDecl>(results.size());
  bool hasNativeInputTypes = !nativeInputTypes.empty();
  // One native type per input is read; fewer than that would read past the caller's array.
  if (hasNativeInputTypes && nativeInputTypes.size() < numInputs)
    detail::reportNativeInputTypesMismatch(numInputs, nativeInputTypes.size());

  uint64_t trailingBytes = (uint64_t(numInputs) + numResults) * sizeof(VariableDecl *);
  if (hasNativeInputTypes) trailingBytes += uint64_t(numInputs) * sizeof(StringRef);
  void *memory = detail::allocateNode<UserConstraintDecl>(context, trailingBytes);
  codeBlock = detail::copyCodeBlock(context, codeBlock);
  auto *node =
      new (memory) UserConstraintDecl(TypeID::get<UserConstraintDecl>(), name, numInputs,
                                      numResults, codeBlock, body, resultType, hasNativeInputTypes);
  VariableDecl **variables = detail::trailingArray<VariableDecl *>(node);
  variables = detail::copyElements(inputs, variables);
  variables = detail::copyElements(results, variables);
  if (hasNativeInputTypes) {
    auto *nativeTypes = reinterpret_cast<StringRef *>(variables);
    for (uint32_t i = 0; i != numInputs; ++i)
      nativeTypes[i] = copyStringPlain(context, nativeInputTypes[i]);
  }
  return node;
}

std::optional<StringRef> UserConstraintDecl::getNativeInputType(unsigned index) const {
  if (!hasNativeInputTypes) return std::nullopt;
  assert(index < numInputs && "native input type index out of range");
  // The native types stand behind the input and result pointers.
  auto *nativeTypes = reinterpret_cast<const StringRef *>(
      detail::trailingArray<VariableDecl *>(this, numInputs + numResults));
  return nativeTypes[index];
}

ValueConstraintDecl *ValueConstraintDecl::create(Context &context, SMRange loc, Expr *typeExpr) {
  return new (detail::allocateNode<ValueConstraintDecl>(context))
      ValueConstraintDecl(TypeID::get<ValueConstraintDecl>(), loc, typeExpr);
}

ValueRangeConstraintDecl *ValueRangeConstraintDecl::create(Context &context, SMRange loc,
                                                           Expr *typeExpr) {
  return new (detail::allocateNode<ValueRangeConstraintDecl>(context))
      ValueRangeConstraintDecl(TypeID::get<ValueRangeConstraintDecl>(), loc, typeExpr);
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
