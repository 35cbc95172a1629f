// The Python object of a node: one C++ class per kind, derived along the library's categories, so
// that pybind11 gives each kind a Python class of its own whose bases mirror the C++ classes'.
#ifndef TESK_AST_PYTHON_NODEOBJECTS_H
#define TESK_AST_PYTHON_NODEOBJECTS_H

#include "ContextState.h"
#include "ast/NodeKind.h"
#include "ast/Nodes.h"
#include "ast/Types.h"

namespace tesk_python {

/// The class a node class derives from: the categories here, the kinds from the kinds table.
template <typename T>
struct BaseOf;
template <>
struct BaseOf<Stmt> {
  using type = Node;
};
template <>
struct BaseOf<Expr> {
  using type = Stmt;
};
template <>
struct BaseOf<Decl> {
  using type = Node;
};
template <>
struct BaseOf<ConstraintDecl> {
  using type = Decl;
};
#define NODE(Class, Base) \
  template <>             \
  struct BaseOf<Class> {  \
    using type = Base;    \
  };
#include "ast/NodeKinds.def"

/// The class's name, as Python knows it.
template <typename T>
const char *classNameOf();
template <>
inline const char *classNameOf<Node>() {
  return "Node";
}
template <>
inline const char *classNameOf<Stmt>() {
  return "Stmt";
}
template <>
inline const char *classNameOf<Expr>() {
  return "Expr";
}
template <>
inline const char *classNameOf<Decl>() {
  return "Decl";
}
template <>
inline const char *classNameOf<ConstraintDecl>() {
  return "ConstraintDecl";
}
#define NODE(Class, Base)                   \
  template <>                               \
  inline const char *classNameOf<Class>() { \
    return #Class;                          \
  }
#include "ast/NodeKinds.def"

template <typename T>
struct NodeObject;

template <>
struct NodeObject<Node> : ObjectBase {
  NodeObject(ContextRef state, const Node *node) : ObjectBase(std::move(state), node) {}
  /// The node, once the context is known to be open.
  const Node *get() const {
    checkOpen();
    return static_cast<const Node *>(key);
  }
};

template <typename T>
struct NodeObject : NodeObject<typename BaseOf<T>::type> {
  using NodeObject<typename BaseOf<T>::type>::NodeObject;
  const T *get() const { return static_cast<const T *>(NodeObject<Node>::get()); }
};

/// The node's object, made once and shared while it lives; None for a null node.
py::object wrapNode(const ContextRef &state, const Node *node);

/// The type's object, made once per type and shared while it lives; None for a null handle.
py::object wrapType(const ContextRef &state, Type type);

/// The node behind a Python object, or null when the object is no node.
const NodeObject<Node> *asNodeObject(py::handle object);

/// The node behind `object`, checked to be a node of an open context; raises TypeError naming
/// `what` otherwise.
const Node *nodeArgument(py::handle object, const char *what, ContextRef *state = nullptr);

}  // namespace tesk_python

#endif  // TESK_AST_PYTHON_NODEOBJECTS_H
