/*
 * Builds the constraint declarations in the memory of a Context and reads back what two of them
 * carry. Each factory hands detail::createNode a callback, which gets the type's identity and the
 * memory and only runs the constructor there. A user constraint also has arrays stored behind the
 * node: input pointers, result pointers and, if given, native input types. getNativeInputType
 * finds its array by that order, so the factory and the getter must change together.
 */
#include "NodeAllocation.h"

namespace vorn {
namespace tesk {
namespace ast {

AttrConstraintDecl *AttrConstraintDecl::create(Context &context, SMRange loc, Expr *typeExpr) {
  assert(detail::ownsAll(context, typeExpr) && "a child node from another context");
  return detail::createNode<AttrConstraintDecl>(context, [=](TypeID identity, void *memory) {
    return new (memory) AttrConstraintDecl(identity, loc, typeExpr);
  });
}

// A null nameDecl is accepted and replaced by an unnamed one before the node is built, so getName
// can follow the pointer without a check.
OpConstraintDecl *OpConstraintDecl::create(Context &context, SMRange loc,
                                           const OpNameDecl *nameDecl) {
  assert(detail::ownsAll(context, nameDecl) && "a child node from another context");
  // The unnamed operation name comes first in the arena, with an empty range of its own.
  if (!nameDecl) nameDecl = OpNameDecl::create(context, SMRange());
  return detail::createNode<OpConstraintDecl>(context, [=](TypeID identity, void *memory) {
    return new (memory) OpConstraintDecl(identity, loc, nameDecl);
  });
}

// The declaration is present even for a constraint without a name; what may be null is the Name
// inside it, and that becomes nullopt.
std::optional<StringRef> OpConstraintDecl::getName() const {
  if (const Name *name = nameDecl->getName()) return name->getName();
  return std::nullopt;
}

TypeConstraintDecl *TypeConstraintDecl::create(Context &context, SMRange loc) {
  return detail::createNode<TypeConstraintDecl>(context, [=](TypeID identity, void *memory) {
    return new (memory) TypeConstraintDecl(identity, loc, nullptr);
  });
}

TypeRangeConstraintDecl *TypeRangeConstraintDecl::create(Context &context, SMRange loc) {
  return detail::createNode<TypeRangeConstraintDecl>(context, [=](TypeID identity, void *memory) {
    return new (memory) TypeRangeConstraintDecl(identity, loc, nullptr);
  });
}

UserConstraintDecl *UserConstraintDecl::createImpl(Context &context, const Name &name,
                                                   ArrayRef<VariableDecl *> inputs,
                                                   ArrayRef<StringRef> nativeInputTypes,
                                                   ArrayRef<VariableDecl *> results,
                                                   std::optional<StringRef> codeBlock,
                                                   const CompoundStmt *body, Type resultType) {
  assert(detail::ownsAll(context, &name, body) && "a name or child from another context");
  // The outer call fixes the flag and returns the callback that builds the node, so both paths
  // below share one constructor call. The name is captured by reference so that the constructor
  // receives the context's own Name and not a copy inside the closure.
  auto maker = [=, &name](bool hasNativeInputTypes) {
    return [=, &name](TypeID identity, void *memory, const std::array<StringRef, 1> &copies) {
      // An absent code block and an empty one both arrive here as an empty text; the optional
      // keeps them apart.
      std::optional<StringRef> copy;
      if (codeBlock) copy = copies[0];
      return new (memory)
          UserConstraintDecl(identity, name, uint32_t(inputs.size()), uint32_t(results.size()),
                             copy, body, resultType, hasNativeInputTypes);
    };
  };
  auto code = detail::texts(detail::textPlain(codeBlock.value_or(StringRef())));
  // Without native types the node gets two arrays and a false flag, which stops getNativeInputType
  // from looking for a third.
  if (VORN_LIKELY(nativeInputTypes.empty()))
    return detail::createNode<UserConstraintDecl>(context, code, maker(false), inputs, results);

  // The native input types are a third trailing array: copied in as the caller's views, then
  // replaced one by one with the context's own copies, which follow the code block's.
  struct OutOfLine {
    // A local struct cannot use the variables of the function around it, so everything needed is
    // passed in.
    static VORN_COLD UserConstraintDecl *make(Context &context, decltype(code) code,
                                              decltype(maker(true)) make,
                                              ArrayRef<VariableDecl *> inputs,
                                              ArrayRef<StringRef> nativeInputTypes,
                                              ArrayRef<VariableDecl *> results) {
      uint32_t numInputs = detail::checkedCount<UserConstraintDecl>(inputs.size());
      // The result is dropped because only the check matters here; the result pointers are passed
      // on as they came.
      detail::checkedCount<UserConstraintDecl>(results.size());
      // One native type per input is read; fewer than that would read past the caller's array.
      if (nativeInputTypes.size() < numInputs)
        detail::reportNativeInputTypesMismatch(numInputs, nativeInputTypes.size());
      // Surplus native types are left out: with 2 inputs and 3 native types, the first 2 are
      // stored.
      ArrayRef<StringRef> natives(nativeInputTypes.data(), numInputs);
      UserConstraintDecl *node = detail::createNodeOutOfLine<UserConstraintDecl>(
          context, code, make, inputs, results, natives);
      // With 2 inputs and 1 result, the native types start after 3 pointers. The sum must match
      // the one in getNativeInputType.
      auto *nativeTypes = reinterpret_cast<StringRef *>(
          detail::trailingArray<VariableDecl *>(node, inputs.size() + results.size()));
      // Until this loop ends the slots still refer to the caller's text, so the node must not be
      // handed out earlier.
      for (uint32_t i = 0; i != numInputs; ++i)
        nativeTypes[i] = copyStringPlain(context, nativeTypes[i]);
      return node;
    }
  };
  return OutOfLine::make(context, code, maker(true), inputs, nativeInputTypes, results);
}

std::optional<StringRef> UserConstraintDecl::getNativeInputType(unsigned index) const {
  // This test comes before the index is looked at, so a constraint without native types answers
  // nullopt for any index.
  if (!hasNativeInputTypes) return std::nullopt;
  assert(index < numInputs && "native input type index out of range");
  // The native types stand behind the input and result pointers.
  auto *nativeTypes = reinterpret_cast<const StringRef *>(
      detail::trailingArray<VariableDecl *>(this, numInputs + numResults));
  // The index must be below the number of inputs, since exactly that many native types were
  // stored.
  return nativeTypes[index];
}

ValueConstraintDecl *ValueConstraintDecl::create(Context &context, SMRange loc, Expr *typeExpr) {
  assert(detail::ownsAll(context, typeExpr) && "a child node from another context");
  return detail::createNode<ValueConstraintDecl>(context, [=](TypeID identity, void *memory) {
    return new (memory) ValueConstraintDecl(identity, loc, typeExpr);
  });
}

ValueRangeConstraintDecl *ValueRangeConstraintDecl::create(Context &context, SMRange loc,
                                                           Expr *typeExpr) {
  assert(detail::ownsAll(context, typeExpr) && "a child node from another context");
  return detail::createNode<ValueRangeConstraintDecl>(context, [=](TypeID identity, void *memory) {
    return new (memory) ValueRangeConstraintDecl(identity, loc, typeExpr);
  });
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
