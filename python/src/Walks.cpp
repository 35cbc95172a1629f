// walk, traverse and iter_child_nodes over the library's iterative walks.
#include <exception>
#include <memory>
#include <vector>

#include "Functions.h"
#include "NodeObjects.h"
#include "ast/Traversal.h"

namespace tesk_python {

namespace {

/// The nodes of one walk, in the library's order, each wrapped when it is reached.
struct NodeList {
  // Held by the iterator itself, so that each step can ask whether the context is still open.
  ContextRef state;
  // Plain pointers into the context's tree, valid only while it is open.
  std::vector<const Node *> nodes;
  // Index of the node to give next; it stops at nodes.size().
  size_t next = 0;
};

/// The iterator over a NodeList: a plain CPython type, as a walk's cost is mostly the step from
/// one node to the next, which a bound method call would multiply.
struct NodeIterator {
  PyObject_HEAD NodeList *list;
};

// An instance of a type made by PyType_FromSpec holds a reference to that type. The type is read
// before tp_free, as `self` is gone afterwards, and its reference is dropped last.
void iteratorDealloc(PyObject *self) {
  delete reinterpret_cast<NodeIterator *>(self)->list;
  PyTypeObject *type = Py_TYPE(self);
  type->tp_free(self);
  Py_DECREF(type);
}

// CPython calls this directly, with no pybind11 layer to translate exceptions, so they must be
// turned into Python errors here. Null without an error set ends the iteration; null with one
// reports a failure.
PyObject *iteratorNext(PyObject *self) {
  NodeList &list = *reinterpret_cast<NodeIterator *>(self)->list;
  try {
    // The context can be closed between two steps, which frees the nodes, so this check comes
    // before any of them is used. An exhausted iterator raises then as well.
    list.state->get();
    if (list.next == list.nodes.size()) return nullptr;
    // The index moves on before the node is wrapped, so a node whose wrapping fails is not tried
    // again. release() hands the new reference to the interpreter.
    return wrapNode(list.state, list.nodes[list.next++]).release().ptr();
  } catch (py::error_already_set &error) {
    // This class derives from std::exception, so it must be caught first; the handler below would
    // turn every Python exception into a RuntimeError.
    error.restore();
  } catch (const std::exception &error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
  }
  return nullptr;
}

// The exact number left: after 2 steps over 5 nodes it is 3. list() uses it to reserve room in
// advance.
PyObject *iteratorLengthHint(PyObject *self, PyObject *) {
  NodeList &list = *reinterpret_cast<NodeIterator *>(self)->list;
  return PyLong_FromSize_t(list.nodes.size() - list.next);
}

PyMethodDef iteratorMethods[] = {
    {"__length_hint__", iteratorLengthHint, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot iteratorSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(iteratorDealloc)},
    {Py_tp_iter, reinterpret_cast<void *>(PyObject_SelfIter)},
    {Py_tp_iternext, reinterpret_cast<void *>(iteratorNext)},
    {Py_tp_methods, iteratorMethods},
    {0, nullptr},
};

PyType_Spec iteratorDefinition = {"tesk_ast._core.NodeIterator", sizeof(NodeIterator), 0,
                                  Py_TPFLAGS_DEFAULT, iteratorSlots};

// A handle and not an object, so no destructor touches Python when statics are destroyed after the
// interpreter has shut down.
py::handle iteratorType;

// The list is released only once the allocation has succeeded; on failure the unique_ptr still
// frees it. From then on iteratorDealloc owns that job.
py::object makeIterator(std::unique_ptr<NodeList> list) {
  PyTypeObject *type = reinterpret_cast<PyTypeObject *>(iteratorType.ptr());
  PyObject *object = type->tp_alloc(type, 0);
  if (!object) throw py::error_already_set();
  reinterpret_cast<NodeIterator *>(object)->list = list.release();
  return py::reinterpret_steal<py::object>(object);
}

/// Calls a Python callback from inside traverse: an exception stops the walk and is raised
/// again once traverse has returned, so that it never crosses the library's frames.
struct Callback {
  py::object fn;
  py::object actionType;
  // This and `error` refer to locals of the traverse binding, which outlive the walk. A copy of
  // the Callback therefore still reports to the same place.
  const ContextRef &state;
  std::exception_ptr &error;

  WalkAction operator()(const Node *node) {
    try {
      py::object result = fn(wrapNode(state, node));
      // A callback that closed the context freed the tree the traversal is in.
      state->get();
      if (result.is_none()) return WalkAction::Advance;
      // Checked before the cast, so that a wrong result, such as True, gets this message and not
      // pybind11's cast error.
      if (!py::isinstance(result, actionType))
        throw py::type_error("a traverse callback returns a WalkAction or None");
      return result.cast<WalkAction>();
    } catch (...) {
      // Catches the errors of wrapNode and of the two checks above as well as the callback's own.
      error = std::current_exception();
      return WalkAction::Stop;
    }
  }
};

}  // namespace

// walk and iter_child_nodes collect their node pointers in full before returning, and the iterator
// wraps them one step at a time, so a caller that stops early does not pay for the rest. traverse
// instead calls into Python while the library's walk is running.
void defineWalks(py::module_ &module) {
  py::enum_<WalkAction>(module, "WalkAction", "What traverse does after a callback.")
      .value("ADVANCE", WalkAction::Advance)
      .value("SKIP_CHILDREN", WalkAction::SkipChildren)
      .value("STOP", WalkAction::Stop);
  py::enum_<WalkStatus>(module, "WalkStatus", "Whether a traversal completed or was stopped.")
      .value("COMPLETED", WalkStatus::Completed)
      .value("STOPPED", WalkStatus::Stopped);

  PyObject *type = PyType_FromSpec(&iteratorDefinition);
  if (!type) throw py::error_already_set();
  // Keeps the reference PyType_FromSpec returned; add_object takes one of its own, so the type
  // survives even if the module's attribute is deleted.
  iteratorType = type;
  module.add_object("NodeIterator", type);

  module.def(
      "walk",
      [](py::handle node) {
        auto list = std::make_unique<NodeList>();
        const Node *root = nodeArgument(node, "node", &list->state);
        root->walk([&](const Node *each) { list->nodes.push_back(each); });
        return makeIterator(std::move(list));
      },
      py::arg("node"),
      "Every node reachable from `node`, each once, before its children, in the library's order.");

  module.def(
      "iter_child_nodes",
      [](py::handle node) {
        auto list = std::make_unique<NodeList>();
        const Node *parent = nodeArgument(node, "node", &list->state);
        forEachChild(parent, [&](const Node *child) { list->nodes.push_back(child); });
        return makeIterator(std::move(list));
      },
      py::arg("node"), "The direct children of `node`, in walking order.");

  module.def(
      "traverse",
      [](py::handle node, py::object pre, py::object post) {
        ContextRef state;
        const Node *root = nodeArgument(node, "node", &state);
        py::object actionType = py::module_::import("tesk_ast._core").attr("WalkAction");
        std::exception_ptr error;
        Callback before{pre, actionType, state, error};
        Callback after{post, actionType, state, error};
        WalkStatus status;
        // Passing `after` with None would call None at the first node and end in a TypeError.
        if (post.is_none())
          status = traverse(root, before);
        else
          status = traverse(root, before, after);
        // A stop caused by an exception would otherwise look like one the callback asked for.
        if (error) std::rethrow_exception(error);
        return status;
      },
      py::arg("node"), py::arg("pre"), py::arg("post") = py::none(),
      "Calls pre before a node's children and post after them, each node once; a callback "
      "returns a WalkAction (None: ADVANCE).");
}

}  // namespace tesk_python
