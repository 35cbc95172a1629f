// The Python object of a type: one class per type kind, all derived from `Type`. Types are
// uniqued by their context, so one object per storage makes equal types the same object.
#ifndef TESK_AST_PYTHON_TYPEOBJECTS_H
#define TESK_AST_PYTHON_TYPEOBJECTS_H

#include "ContextState.h"
#include "ast/Types.h"

namespace tesk_python {

struct TypeObject : ObjectBase {
  TypeObject(ContextRef state, Type type) : ObjectBase(std::move(state), type.getImpl()) {}
  /// The type, once the context is known to be open.
  Type get() const {
    checkOpen();
    return Type(static_cast<const Type::ImplType *>(key));
  }
};

/// One C++ class per type kind, so that each has a Python class of its own.
template <typename Kind>
struct TypeObjectOf : TypeObject {
  using TypeObject::TypeObject;
};

/// The type behind `object`: null for None, else a type of the context `state`; raises
/// TypeError naming `what` for anything else and ValueError for another context's type.
Type typeArgument(py::handle object, const ContextRef &state, const char *what);

void defineTypes(py::module_ &module);

}  // namespace tesk_python

#endif  // TESK_AST_PYTHON_TYPEOBJECTS_H
