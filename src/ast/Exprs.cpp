#include "NodeAllocation.h"
#include "support/SmallVector.h"

namespace vorn {
namespace tesk {
namespace ast {

AttributeExpr *AttributeExpr::create(Context &context, SMRange loc, StringRef value) {
  void *memory = detail::allocateNode<AttributeExpr>(context);
  StringRef copy = copyStringWithNul(context, value);
  return new (memory)
      AttributeExpr(TypeID::get<AttributeExpr>(), loc, AttributeType::get(context), copy);
}

CallExpr *CallExpr::create(Context &context, SMRange loc, Expr *callable,
                           ArrayRef<Expr *> arguments, Type type, bool negated) {
  uint32_t numArgs = detail::checkedCount<CallExpr>(arguments.size());
  void *memory = detail::allocateNode<CallExpr>(context, uint64_t(numArgs) * sizeof(Expr *));
  auto *node =
      new (memory) CallExpr(TypeID::get<CallExpr>(), loc, type, callable, numArgs, negated);
  detail::copyElements(arguments, detail::trailingArray<Expr *>(node));
  return node;
}

DeclRefExpr *DeclRefExpr::create(Context &context, SMRange loc, Decl *decl, Type type) {
  return new (detail::allocateNode<DeclRefExpr>(context))
      DeclRefExpr(TypeID::get<DeclRefExpr>(), loc, type, decl);
}

MemberAccessExpr *MemberAccessExpr::create(Context &context, SMRange loc, const Expr *parentExpr,
                                           StringRef memberName, Type type) {
  void *memory = detail::allocateNode<MemberAccessExpr>(context);
  StringRef copy = copyStringPlain(context, memberName);
  return new (memory)
      MemberAccessExpr(TypeID::get<MemberAccessExpr>(), loc, type, parentExpr, copy);
}

OperationExpr *OperationExpr::create(Context &context, SMRange loc,
                                     const qorv::Operation *operation, const OpNameDecl *nameDecl,
                                     ArrayRef<Expr *> operands, ArrayRef<Expr *> resultTypes,
                                     ArrayRef<NamedAttributeDecl *> attributes) {
  uint32_t numOperands = detail::checkedCount<OperationExpr>(operands.size());
  uint32_t numResultTypes = detail::checkedCount<OperationExpr>(resultTypes.size());
  uint32_t numAttributes = detail::checkedCount<OperationExpr>(attributes.size());
  // Each count fits 32 bits and is summed in 64, so the size cannot wrap.
  uint64_t numTrailing = uint64_t(numOperands) + numResultTypes + numAttributes;
  void *memory = detail::allocateNode<OperationExpr>(context, numTrailing * sizeof(void *));

  std::optional<StringRef> name;
  if (const Name *opName = nameDecl->getName()) name = opName->getName();
  Type type = OperationType::get(context, name, operation);
  auto *node =
      new (memory) OperationExpr(TypeID::get<OperationExpr>(), loc, type, nameDecl, numOperands,
                                 numResultTypes, numAttributes, nameDecl->getLoc());
  Expr **trailing = detail::trailingArray<Expr *>(node);
  trailing = detail::copyElements(operands, trailing);
  trailing = detail::copyElements(resultTypes, trailing);
  detail::copyElements(attributes, reinterpret_cast<NamedAttributeDecl **>(trailing));
  return node;
}

std::optional<StringRef> OperationExpr::getName() const {
  if (const Name *name = nameDecl->getName()) return name->getName();
  return std::nullopt;
}

RangeExpr *RangeExpr::create(Context &context, SMRange loc, ArrayRef<Expr *> elements,
                             RangeType type) {
  uint32_t numElements = detail::checkedCount<RangeExpr>(elements.size());
  void *memory = detail::allocateNode<RangeExpr>(context, uint64_t(numElements) * sizeof(Expr *));
  auto *node = new (memory) RangeExpr(TypeID::get<RangeExpr>(), loc, type, numElements);
  detail::copyElements(elements, detail::trailingArray<Expr *>(node));
  return node;
}

TupleExpr *TupleExpr::create(Context &context, SMRange loc, ArrayRef<Expr *> elements,
                             ArrayRef<StringRef> elementNames) {
  uint32_t numElements = detail::checkedCount<TupleExpr>(elements.size());
  void *memory = detail::allocateNode<TupleExpr>(context, uint64_t(numElements) * sizeof(Expr *));
  SmallVector<Type, 6> elementTypes;
  elementTypes.reserve(numElements);
  for (const Expr *element : elements) elementTypes.push_back(element->getType());
  Type type = TupleType::get(context, elementTypes, elementNames);
  auto *node = new (memory) TupleExpr(TypeID::get<TupleExpr>(), loc, type);
  detail::copyElements(elements, detail::trailingArray<Expr *>(node));
  return node;
}

TypeExpr *TypeExpr::create(Context &context, SMRange loc, StringRef value) {
  void *memory = detail::allocateNode<TypeExpr>(context);
  StringRef copy = copyStringWithNul(context, value);
  return new (memory) TypeExpr(TypeID::get<TypeExpr>(), loc, TypeType::get(context), copy);
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
