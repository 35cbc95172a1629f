/*
 * Makes expression nodes in a context's arena. Each create hands createNode its texts, a lambda
 * that constructs the node, and its trailing arrays; createNode finds the memory, runs the lambda,
 * and only then copies the arrays in behind the fixed part. A constructor therefore sees counts
 * but not elements, and a lambda that needs elements reads them from the caller's array. Results
 * are arena memory, so callers never delete them.
 */
#include "NodeAllocation.h"
#include "support/SmallVector.h"

namespace vorn {
namespace tesk {
namespace ast {

AttributeExpr *AttributeExpr::create(Context &context, SMRange loc, StringRef value) {
  // The text is copied behind the node with a NUL that its size leaves out: "abc" takes 4 bytes
  // and copies[0] has size 3.
  return detail::createNode<AttributeExpr>(
      context, detail::texts(detail::textWithNul(value)),
      [=, &context](TypeID identity, void *memory, const std::array<StringRef, 1> &copies) {
        return new (memory) AttributeExpr(identity, loc, AttributeType::get(context), copies[0]);
      });
}

CallExpr *CallExpr::create(Context &context, SMRange loc, Expr *callable,
                           ArrayRef<Expr *> arguments, Type type, bool negated) {
  // createNode checks the ownership of array elements only, so a single child has to be checked
  // here.
  assert(detail::ownsAll(context, callable) && "a child node from another context");
  return detail::createNode<CallExpr>(
      context,
      [=](TypeID identity, void *memory) {
        // The narrowing loses nothing: createNode runs this only after the count passed its inline
        // limit or checkedCount.
        return new (memory)
            CallExpr(identity, loc, type, callable, uint32_t(arguments.size()), negated);
      },
      arguments);
}

DeclRefExpr *DeclRefExpr::create(Context &context, SMRange loc, Decl *decl, Type type) {
  assert(detail::ownsAll(context, decl) && "a declaration from another context");
  return detail::createNode<DeclRefExpr>(context, [=](TypeID identity, void *memory) {
    return new (memory) DeclRefExpr(identity, loc, type, decl);
  });
}

MemberAccessExpr *MemberAccessExpr::create(Context &context, SMRange loc, const Expr *parentExpr,
                                           StringRef memberName, Type type) {
  assert(detail::ownsAll(context, parentExpr) && "a child node from another context");
  // Plain text gets no NUL behind it, so readers must go by its size; an empty name is stored as a
  // null view.
  return detail::createNode<MemberAccessExpr>(
      context, detail::texts(detail::textPlain(memberName)),
      [=](TypeID identity, void *memory, const std::array<StringRef, 1> &copies) {
        return new (memory) MemberAccessExpr(identity, loc, type, parentExpr, copies[0]);
      });
}

OperationExpr *OperationExpr::create(Context &context, SMRange loc,
                                     const qorv::Operation *operation, const OpNameDecl *nameDecl,
                                     ArrayRef<Expr *> operands, ArrayRef<Expr *> resultTypes,
                                     ArrayRef<NamedAttributeDecl *> attributes) {
  assert(detail::ownsAll(context, nameDecl) && "a child node from another context");
  return detail::createNode<OperationExpr>(
      context,
      [=, &context](TypeID identity, void *memory) {
        std::optional<StringRef> name;
        // nameDecl must not be null, but its Name may be; the type is then built from nullopt.
        if (const Name *opName = nameDecl->getName()) name = opName->getName();
        Type type = OperationType::get(context, name, operation);
        // The arrays lie back to back in the order passed to createNode. With 8-byte pointers, 2
        // operands, 1 result type and 1 attribute start at offsets 0, 16 and 24 behind the fixed
        // part.
        return new (memory) OperationExpr(identity, loc, type, nameDecl, uint32_t(operands.size()),
                                          uint32_t(resultTypes.size()), uint32_t(attributes.size()),
                                          nameDecl->getLoc());
      },
      operands, resultTypes, attributes);
}

std::optional<StringRef> OperationExpr::getName() const {
  if (const Name *name = nameDecl->getName()) return name->getName();
  return std::nullopt;
}

RangeExpr *RangeExpr::create(Context &context, SMRange loc, ArrayRef<Expr *> elements,
                             RangeType type) {
  return detail::createNode<RangeExpr>(
      context,
      [=](TypeID identity, void *memory) {
        return new (memory) RangeExpr(identity, loc, type, uint32_t(elements.size()));
      },
      elements);
}

TupleExpr *TupleExpr::create(Context &context, SMRange loc, ArrayRef<Expr *> elements,
                             ArrayRef<StringRef> elementNames) {
  return detail::createNode<TupleExpr>(
      context,
      [=, &context](TypeID identity, void *memory) {
        SmallVector<Type, 6> elementTypes;
        elementTypes.reserve(elements.size());
        // Reads the caller's array because the trailing copy is not filled yet; a null element
        // would be dereferenced here.
        for (const Expr *element : elements) elementTypes.push_back(element->getType());
        Type type = TupleType::get(context, elementTypes, elementNames);
        // Unlike RangeExpr, no count is passed: the type was built with one entry per element.
        return new (memory) TupleExpr(identity, loc, type);
      },
      elements);
}

TypeExpr *TypeExpr::create(Context &context, SMRange loc, StringRef value) {
  return detail::createNode<TypeExpr>(
      context, detail::texts(detail::textWithNul(value)),
      [=, &context](TypeID identity, void *memory, const std::array<StringRef, 1> &copies) {
        return new (memory) TypeExpr(identity, loc, TypeType::get(context), copies[0]);
      });
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
