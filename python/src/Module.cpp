// The extension module tesk_ast._core: contexts, nodes, types, sources and the functions over
// trees. The package's __init__ adds what is written in Python (NodeVisitor).
#include <pybind11/pybind11.h>

#include "ContextState.h"
#include "Functions.h"
#include "NodeClasses.h"
#include "NodeObjects.h"
#include "Sources.h"
#include "TypeObjects.h"

namespace tesk_python {

namespace {
// A borrowed handle, null until the import has run: the static exception object in the module's
// initialisation holds the reference.
py::handle closedError;
}  // namespace

// Borrowing adds a reference for the returned object, so the caller's copy can be dropped without
// releasing the class itself.
py::object closedErrorType() { return py::reinterpret_borrow<py::object>(closedError); }

}  // namespace tesk_python

PYBIND11_MODULE(_core, module) {
  using namespace tesk_python;
  module.doc() = "Trees of Tesk rewrite patterns, from the tesk-ast library.";

  // Static, so that the class outlives this function and the handle set from it stays valid. Being
  // a ValueError, it is also caught by Python code that handles ValueError.
  static py::exception<std::exception> closed(module, "ClosedContextError", PyExc_ValueError);
  closedError = closed;

  py::class_<ContextObject>(module, "Context",
                            "Owns every node, name and type made through it. close() (or leaving a "
                            "with block) frees them; any later use of its objects raises "
                            "ClosedContextError.")
      .def(py::init<>())
      .def("close", [](ContextObject &self) { self.state->close(); })
      .def_property_readonly("closed",
                             [](const ContextObject &self) { return !self.state->isOpen(); })
      .def("__enter__", [](py::object self) { return self; })
      .def("__exit__", [](ContextObject &self, py::args) {
        // Runs on a normal and on an exceptional exit alike; returning False lets an exception
        // raised in the with block go on to the caller.
        self.state->close();
        return false;
      });

  defineTypes(module);
  defineNodes(module);
  defineSources(module);
  defineFunctions(module);
}
