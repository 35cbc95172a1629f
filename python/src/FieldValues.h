// A node's fields as Python values, read through the kinds' field description: the attributes
// of each kind's class.
#ifndef TESK_AST_PYTHON_FIELDVALUES_H
#define TESK_AST_PYTHON_FIELDVALUES_H

#include <optional>
#include <string>
#include <vector>

#include "NodeObjects.h"
#include "ast/NodeFields.h"

namespace tesk_python {

using detail::Field;
using vorn::ArrayRef;
using vorn::SMRange;
using vorn::StringRef;

// Turns the accessors of a node class into read-only Python properties. For each field, the
// AttributeDefiner method that fits its sort receives the field and a member pointer, captures the
// pointer in a lambda and passes it to define(), which registers it under the field's name. No
// node is read at that point: a later attribute access calls the accessor through self.get() and
// converts the result. Nodes and types are wrapped with the object's own state, so what they
// return shares its context.
inline py::str toPython(StringRef text) { return py::str(text.data(), text.size()); }
// Keeps absent apart from empty: no value gives None, an empty view gives an empty str.
inline py::object toPython(std::optional<StringRef> text) {
  if (!text) return py::none();
  return toPython(*text);
}

/// Defines one read-only attribute per field of kind K on its class, named as the field.
template <typename K>
class AttributeDefiner : public detail::FieldVisitorBase<AttributeDefiner<K>> {
 public:
  using NodeType = K;
  using Object = NodeObject<K>;

  explicit AttributeDefiner(py::class_<Object, NodeObject<typename BaseOf<K>::type>> &cls)
      : cls(cls) {}

  // C is deduced separately from K because the address of an inherited accessor has the base
  // class's member pointer type; it can still be applied to a K.
  template <typename C>
  void name(Field field, const Name *(C::*get)() const) {
    define(field, [get](const Object &self) -> py::object {
      const Name *name = (self.get()->*get)();
      if (!name) return py::none();
      return toPython(name->getName());
    });
  }
  template <typename C>
  void text(Field field, StringRef (C::*get)() const) {
    define(field,
           [get](const Object &self) -> py::object { return toPython((self.get()->*get)()); });
  }
  template <typename C>
  void optText(Field field, std::optional<StringRef> (C::*get)() const) {
    define(field, [get](const Object &self) { return toPython((self.get()->*get)()); });
  }
  template <typename C>
  void optTexts(Field field, unsigned (C::*count)() const,
                std::optional<StringRef> (C::*get)(unsigned) const) {
    define(field, [count, get](const Object &self) -> py::object {
      const K *node = self.get();
      unsigned n = (node->*count)();
      // The first entry decides for the whole list: with a count of 0, or no text at index 0, the
      // attribute is None and not an empty tuple. Otherwise a count of 3 gives a tuple of 3, where
      // a later entry without text is None.
      if (n == 0 || !(node->*get)(0)) return py::none();
      py::tuple texts(n);
      for (unsigned i = 0; i != n; ++i) texts[i] = toPython((node->*get)(i));
      return std::move(texts);
    });
  }
  template <typename C>
  void flag(Field field, bool (C::*get)() const) {
    define(field, [get](const Object &self) { return (self.get()->*get)(); });
  }
  template <typename C>
  void benefit(Field field, std::optional<uint16_t> (C::*get)() const) {
    define(field, [get](const Object &self) -> py::object {
      std::optional<uint16_t> value = (self.get()->*get)();
      // Tests for presence, not for zero, so a benefit of 0 comes back as 0.
      if (!value) return py::none();
      return py::int_(*value);
    });
  }
  template <typename C, typename T>
  void type(Field field, T (C::*get)() const) {
    define(field, [get](const Object &self) { return wrapType(self.state, (self.get()->*get)()); });
  }
  template <typename C, typename T>
  void child(Field field, T *(C::*get)() const) {
    define(field, [get](const Object &self) { return wrapNode(self.state, (self.get()->*get)()); });
  }
  template <typename C, typename T>
  void list(Field field, ArrayRef<T *> (C::*get)() const) {
    define(field, [get](const Object &self) {
      ArrayRef<T *> children = (self.get()->*get)();
      // A fresh tuple on each access; an empty list gives an empty tuple, never None.
      py::tuple items(children.size());
      for (size_t i = 0; i != children.size(); ++i) items[i] = wrapNode(self.state, children[i]);
      return items;
    });
  }
  template <typename C>
  void uses(Field field, ArrayRef<ConstraintRef> (C::*get)() const) {
    define(field, [get](const Object &self) {
      ArrayRef<ConstraintRef> uses = (self.get()->*get)();
      py::tuple items(uses.size());
      // Only the constraint node of each use reaches Python, in source array order.
      for (size_t i = 0; i != uses.size(); ++i) items[i] = wrapNode(self.state, uses[i].constraint);
      return items;
    });
  }

 private:
  template <typename Fn>
  void define(Field field, Fn &&fn) {
    cls.def_property_readonly(detail::fieldName(field), std::forward<Fn>(fn));
  }

  // Held by reference, so the class object must outlive the definer; the registered lambdas
  // capture only member pointers and do not need the definer afterwards.
  py::class_<Object, NodeObject<typename BaseOf<K>::type>> &cls;
};

}  // namespace tesk_python

#endif  // TESK_AST_PYTHON_FIELDVALUES_H
