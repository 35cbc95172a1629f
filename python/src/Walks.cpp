// walk, traverse and iter_child_nodes over the library's iterative walks.
#include <exception>
#include <vector>

#include "Functions.h"
#include "NodeObjects.h"
#include "ast/Traversal.h"

namespace tesk_python {

namespace {

/// The nodes of one walk, in the library's order, each wrapped when it is reached.
struct NodeIterator {
  ContextRef state;
  std::vector<const Node *> nodes;
  size_t next = 0;

  py::object step() {
    state->get();
    if (next == nodes.size()) throw py::stop_iteration();
    return wrapNode(state, nodes[next++]);
  }
};

/// Calls a Python callback from inside traverse: an exception stops the walk and is raised
/// again once traverse has returned, so that it never crosses the library's frames.
struct Callback {
  py::object fn;
  py::object actionType;
  const ContextRef &state;
  std::exception_ptr &error;

  WalkAction operator()(const Node *node) {
    try {
      py::object result = fn(wrapNode(state, node));
      if (result.is_none()) return WalkAction::Advance;
      if (!py::isinstance(result, actionType))
        throw py::type_error("a traverse callback returns a WalkAction or None");
      return result.cast<WalkAction>();
    } catch (...) {
      error = std::current_exception();
      return WalkAction::Stop;
    }
  }
};

}  // namespace

void defineWalks(py::module_ &module) {
  py::enum_<WalkAction>(module, "WalkAction", "What traverse does after a callback.")
      .value("ADVANCE", WalkAction::Advance)
      .value("SKIP_CHILDREN", WalkAction::SkipChildren)
      .value("STOP", WalkAction::Stop);
  py::enum_<WalkStatus>(module, "WalkStatus", "Whether a traversal completed or was stopped.")
      .value("COMPLETED", WalkStatus::Completed)
      .value("STOPPED", WalkStatus::Stopped);

  py::class_<NodeIterator>(module, "_NodeIterator")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &NodeIterator::step)
      .def("__length_hint__",
           [](const NodeIterator &self) { return self.nodes.size() - self.next; });

  module.def(
      "walk",
      [](py::handle node) {
        NodeIterator iterator;
        const Node *root = nodeArgument(node, "node", &iterator.state);
        root->walk([&](const Node *each) { iterator.nodes.push_back(each); });
        return iterator;
      },
      py::arg("node"),
      "Every node reachable from `node`, each once, before its children, in the library's order.");

  module.def(
      "iter_child_nodes",
      [](py::handle node) {
        NodeIterator iterator;
        const Node *parent = nodeArgument(node, "node", &iterator.state);
        forEachChild(parent, [&](const Node *child) { iterator.nodes.push_back(child); });
        return iterator;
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
        if (post.is_none())
          status = traverse(root, before);
        else
          status = traverse(root, before, after);
        if (error) std::rethrow_exception(error);
        return status;
      },
      py::arg("node"), py::arg("pre"), py::arg("post") = py::none(),
      "Calls pre before a node's children and post after them, each node once; a callback "
      "returns a WalkAction (None: ADVANCE).");
}

}  // namespace tesk_python
