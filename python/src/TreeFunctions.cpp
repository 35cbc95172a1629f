// The dump, comparison, hash and copy of trees, and each node's range.
#include <string>

#include "BoundedText.h"
#include "Functions.h"
#include "NodeObjects.h"
#include "Sources.h"
#include "ast/TreeClone.h"
#include "ast/TreeCompare.h"
#include "ast/TreePrinting.h"
#include "support/raw_ostream.h"

namespace tesk_python {

// Each binding passes its node through nodeArgument before the library sees a pointer, so a wrong
// object or a closed context raises in Python instead of reaching the tree code.
void defineFunctions(py::module_ &module) {
  module.def(
      "dump",
      [](py::handle node, uint64_t maxBytes) {
        const Node *root = nodeArgument(node, "node");
        std::string text;
        vorn::raw_string_ostream os(text);
        TreePrintOptions options;
        options.maxBytes = maxBytes;
        // A status other than Complete discards the partial text, so the caller gets the full dump
        // or an exception.
        if (printTree(os, root, options) != TreePrintStatus::Complete)
          throw py::value_error("the dump is longer than max_bytes (" + std::to_string(maxBytes) +
                                " bytes)");
        return py::str(text);
      },
      py::arg("node"), py::arg("max_bytes") = kDefaultMaxBytes,
      "The library's indented dump of the tree, one line per node; raises ValueError when it "
      "is longer than max_bytes (0: no bound), as a deep or widely shared tree's can be.");

  module.def(
      "is_structurally_equal",
      [](py::handle a, py::handle b, bool compareLocations) {
        const Node *lhs = nodeArgument(a, "a");
        const Node *rhs = nodeArgument(b, "b");
        // With the default, locations do not count, so the same tree read from two places in a
        // source can compare equal.
        return isStructurallyEqual(lhs, rhs, CompareOptions{compareLocations});
      },
      py::arg("a"), py::arg("b"), py::arg("compare_locations") = false,
      "Whether two trees, of one context or two, hold the same kinds, fields and sharing.");
  module.def(
      "describe_first_difference",
      [](py::handle a, py::handle b, bool compareLocations) -> py::object {
        const Node *lhs = nodeArgument(a, "a");
        const Node *rhs = nodeArgument(b, "b");
        // An empty text means that no difference was found. It becomes None so that Python can
        // tell it from a message.
        std::string text = describeFirstDifference(lhs, rhs, CompareOptions{compareLocations});
        if (text.empty()) return py::none();
        return py::str(text);
      },
      py::arg("a"), py::arg("b"), py::arg("compare_locations") = false,
      "None for structurally equal trees, else one line naming the first difference.");
  module.def(
      "structural_hash",
      [](py::handle node, bool compareLocations) {
        // The hash matches is_structurally_equal only when both are given the same
        // compare_locations: trees equal without locations may hash differently with them.
        return structuralHash(nodeArgument(node, "node"), CompareOptions{compareLocations});
      },
      py::arg("node"), py::arg("compare_locations") = false,
      "A hash that agrees with is_structurally_equal.");

  module.def(
      "clone",
      [](ContextObject &context, py::handle node, bool keepLocations) {
        // Filled by nodeArgument with the context of `node`, whose source managers are needed
        // after the copy.
        ContextRef source;
        const Node *root = nodeArgument(node, "node", &source);
        ContextRef &dest = context.state;
        CloneOptions options;
        options.keepLocations = keepLocations;
        // dest->get() raises for a closed destination before anything is copied.
        Node *copy = cloneTree(dest->get(), root, options);
        // The copy's ranges point into the buffers the source's ranges do.
        if (keepLocations)
          for (const py::object &manager : source->getSources()) dest->addSources(manager);
        return wrapNode(dest, copy);
      },
      py::arg("context"), py::arg("node"), py::arg("keep_locations") = true,
      "A copy of the tree in `context`, which then depends on nothing of the source's context.");

  // The class is fetched from the module, so Node must be registered before this function runs.
  // The node kinds inherit the property, and self.get() raises on a closed context before the
  // location is read.
  module.attr("Node").cast<py::class_<NodeObject<Node>>>().def_property_readonly(
      "range",
      [](const NodeObject<Node> &self) { return nodeRange(*self.state, self.get()->getLoc()); });

  defineJSON(module);
  defineWalks(module);
  defineDiagnostics(module);
}

}  // namespace tesk_python
