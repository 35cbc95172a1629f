/*
 * Builds the Python objects of types and reads types back from them. The `get` factories and the
 * type-valued properties end in wrapType, which returns the object already known for a type's
 * storage or makes one of the matching kind's class. Types coming from Python go through
 * typeArgument, which ties them to the context in use. The factories check through contextOf that
 * the context is open, and the accessors do so through TypeObject::get, so both raise once it is
 * closed.
 */
#include "TypeObjects.h"

#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "BoundedText.h"

namespace tesk_python {

using vorn::StringRef;

namespace {

// The stream throws TextTooLong when the text outgrows kDefaultMaxBytes, and this becomes a
// ValueError. The stream lives inside the try block, so it is gone before `text` is read.
py::str typeText(Type type) {
  std::string text;
  try {
    BoundedStringStream os(text, kDefaultMaxBytes);
    type.print(os);
  } catch (const TextTooLong &tooLong) {
    throw py::value_error(std::string("the type's ") + tooLong.what());
  }
  return py::str(text);
}

// Python takes ownership and deletes the object with its last reference. The class for Kind must
// have been registered by defineTypes, as pybind11 has no Python class to give the object
// otherwise.
template <typename Kind>
py::object makeObject(const ContextRef &state, Type type) {
  return py::cast(new TypeObjectOf<Kind>(state, type), py::return_value_policy::take_ownership);
}

// The result refers into `context`, so it is good only while that object lives; a binding's
// argument keeps it alive for the call.
ContextRef &contextOf(ContextObject &context) {
  context.state->get();  // raises when closed
  return context.state;
}

std::vector<Type> typeList(py::handle items, const ContextRef &state, const char *what) {
  // A str is iterable too, so it is refused by name; otherwise "ab" would be taken apart and the
  // error would speak of its first character. Other iterables pass, a generator included.
  if (py::isinstance<py::str>(items) || !py::isinstance<py::iterable>(items))
    throw py::type_error(std::string(what) + " must be a sequence of types");
  std::vector<Type> types;
  for (py::handle item : items) {
    Type type = typeArgument(item, state, what);
    // typeArgument turns None into a null type, which must not get into the list.
    if (!type) throw py::type_error(std::string(what) + " must hold types, not None");
    types.push_back(type);
  }
  return types;
}

}  // namespace

py::object wrapType(const ContextRef &state, Type type) {
  if (!type) return py::none();
  // The lookup gives a plain pointer, so borrowing adds the reference that the caller will later
  // drop. Stealing would drop one that was never taken.
  if (PyObject *known = state->findObject(type.getImpl()))
    return py::reinterpret_borrow<py::object>(known);
  py::object object;
// Expands to one test per kind in the table. With Name as Tuple it asks TupleType::classof and, on
// a match, makes a TypeObjectOf<TupleType>; `!object` then skips the kinds that follow.
#define TYPE_KIND(Name) \
  if (!object && Name##Type::classof(type)) object = makeObject<Name##Type>(state, type);
#include "ast/TypeKinds.def"
  if (!object) throw py::type_error("a type of a kind the module does not know");
  // Done last, so that a failure above leaves no entry behind. From here on the lookup at the top
  // finds this object for the same storage.
  state->rememberObject(type.getImpl(), object.ptr());
  return object;
}

Type typeArgument(py::handle object, const ContextRef &state, const char *what) {
  if (object.is_none()) return Type();
  if (!py::isinstance<TypeObject>(object))
    throw py::type_error(std::string(what) + " must be a type, not " +
                         std::string(py::str(object.get_type().attr("__name__"))));
  const TypeObject &type = object.cast<const TypeObject &>();
  // Read before the contexts are compared, so a type whose context is closed raises for that
  // reason and not for the mismatch.
  Type handle = type.get();
  if (type.state != state)
    throw py::value_error(std::string(what) + " is a type of another context");
  return handle;
}

// The base `Type` is registered first because pybind11 must know a base when a derived class is
// defined. None of the classes binds a constructor: Python gets types through the static `get`
// functions, so each one passes through wrapType.
void defineTypes(py::module_ &module) {
  py::class_<TypeObject> base(module, "Type", "A type, uniqued by its context.");
  base.def("__str__", [](const TypeObject &self) { return typeText(self.get()); })
      .def("__repr__",
           [](const TypeObject &self) {
             return py::str("<tesk_ast type {}>").format(typeText(self.get()));
           })
      .def(
          "refine_with",
          [](const TypeObject &self, py::handle other) {
            // None for `other` arrives as a null type, and a null result goes back as None through
            // wrapType.
            Type refined = self.get().refineWith(typeArgument(other, self.state, "other"));
            return wrapType(self.state, refined);
          },
          py::arg("other"), "The one type both refine into, or None.");

  // The kinds with one type per context.
#define SINGLETON_TYPE(Name, DumpText)                                   \
  py::class_<TypeObjectOf<Name##Type>, TypeObject>(module, #Name "Type") \
      .def_static(                                                       \
          "get",                                                         \
          [](ContextObject &context) {                                   \
            ContextRef &state = contextOf(context);                      \
            return wrapType(state, Name##Type::get(state->get()));       \
          },                                                             \
          py::arg("context"));
// Empty here, so that the include below defines classes for the singleton kinds only. Kinds whose
// `get` takes more than a context are bound by hand after it.
#define PARAMETRIC_TYPE(Name)
#define TYPE_KIND(Name)
#include "ast/TypeKinds.def"

  py::class_<TypeObjectOf<OperationType>, TypeObject>(module, "OperationType")
      .def_static(
          "get",
          [](ContextObject &context, std::optional<std::string> name) {
            ContextRef &state = contextOf(context);
            // Stays unset for None, so the library sees an absent name and not an empty one. When
            // set, it points into `name`, which lives until the call returns.
            std::optional<StringRef> text;
            if (name) text = StringRef(*name);
            return wrapType(state, OperationType::get(state->get(), text));
          },
          py::arg("context"), py::arg("name") = py::none())
      .def_property_readonly("name", [](const TypeObjectOf<OperationType> &self) -> py::object {
        // self.get() returns a plain Type, so the kind's handle is rebuilt from the storage. This
        // is sound because wrapType chose the object's class by classof.
        std::optional<StringRef> name = OperationType(self.get().getImpl()).getName();
        if (!name) return py::none();
        return py::str(name->data(), name->size());
      });

  py::class_<TypeObjectOf<RangeType>, TypeObject>(module, "RangeType")
      .def_static(
          "get",
          [](ContextObject &context, py::handle element) {
            ContextRef &state = contextOf(context);
            Type type = typeArgument(element, state, "element");
            // typeArgument accepts None, but a range needs an element type.
            if (!type) throw py::type_error("element must be a type, not None");
            return wrapType(state, RangeType::get(state->get(), type));
          },
          py::arg("context"), py::arg("element"))
      .def_property_readonly("element", [](const TypeObjectOf<RangeType> &self) {
        return wrapType(self.state, RangeType(self.get().getImpl()).getElementType());
      });

  py::class_<TypeObjectOf<TupleType>, TypeObject>(module, "TupleType")
      .def_static(
          "get",
          [](ContextObject &context, py::handle elements, py::handle names) {
            ContextRef &state = contextOf(context);
            std::vector<Type> types = typeList(elements, state, "elements");
            std::vector<std::string> texts;
            if (!names.is_none()) {
              if (py::isinstance<py::str>(names) || !py::isinstance<py::iterable>(names))
                throw py::type_error("names must be a sequence of str");
              for (py::handle name : names) {
                if (!py::isinstance<py::str>(name)) throw py::type_error("names must hold str");
                texts.push_back(name.cast<std::string>());
              }
              // Names pair with elements by position, so 2 names for 3 elements raise ValueError.
              if (texts.size() != types.size())
                throw py::value_error(std::to_string(texts.size()) + " names for " +
                                      std::to_string(types.size()) + " elements");
            }
            // These point into the strings of `texts`, which must stay unchanged until
            // TupleType::get has returned.
            std::vector<StringRef> refs(texts.begin(), texts.end());
            // Without names `refs` is empty and grows to one empty name per element, so 3 elements
            // get 3. With names the sizes already match and nothing changes.
            refs.resize(types.size());
            return wrapType(state, TupleType::get(state->get(), types, refs));
          },
          py::arg("context"), py::arg("elements") = py::tuple(), py::arg("names") = py::none())
      .def_property_readonly("elements",
                             [](const TypeObjectOf<TupleType> &self) {
                               ArrayRef<Type> types =
                                   TupleType(self.get().getImpl()).getElementTypes();
                               // The new tuple's slots start out null, so each must be filled
                               // before it is returned. A type that occurs twice gives the same
                               // object twice, as wrapType finds the first one still alive.
                               py::tuple items(types.size());
                               for (size_t i = 0; i != types.size(); ++i)
                                 items[i] = wrapType(self.state, types[i]);
                               return items;
                             })
      .def_property_readonly("names", [](const TypeObjectOf<TupleType> &self) {
        ArrayRef<StringRef> names = TupleType(self.get().getImpl()).getElementNames();
        py::tuple items(names.size());
        for (size_t i = 0; i != names.size(); ++i)
          items[i] = py::str(names[i].data(), names[i].size());
        return items;
      });
}

}  // namespace tesk_python
