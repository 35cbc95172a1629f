// read_json and write_json: the library's JSON form of trees.
#include <optional>
#include <string>

#include "Functions.h"
#include "NodeObjects.h"
#include "Sources.h"
#include "ast/TreeJSON.h"
#include "support/raw_ostream.h"

namespace tesk_python {

namespace {

py::handle readError;

/// The JSON text's bytes: a str as UTF-8 (without a copy where Python keeps it so), or bytes.
StringRef textArgument(py::handle text) {
  if (py::isinstance<py::bytes>(text)) {
    char *data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(text.ptr(), &data, &size) != 0) throw py::error_already_set();
    return StringRef(data, size_t(size));
  }
  if (!py::isinstance<py::str>(text))
    throw py::type_error("text must be str or bytes, not " +
                         std::string(py::str(text.get_type().attr("__name__"))));
  Py_ssize_t size = 0;
  const char *data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
  if (!data) throw py::error_already_set();
  return StringRef(data, size_t(size));
}

[[noreturn]] void raiseReadError(const std::string &message, py::object line, py::object column) {
  py::object error = py::reinterpret_borrow<py::object>(readError)(message);
  error.attr("message") = message;
  error.attr("line") = line;
  error.attr("column") = column;
  PyErr_SetObject(readError.ptr(), error.ptr());
  throw py::error_already_set();
}

}  // namespace

void defineJSON(py::module_ &module) {
  static py::exception<std::exception> error(module, "Error", PyExc_ValueError);
  readError = error;
  error.attr("__doc__") =
      "A fault in a JSON text: message, and the 1-based line and byte column it is at (None "
      "when the fault has no place in the text).";

  module.def(
      "read_json",
      [](ContextObject &context, py::handle text, py::object sources, std::string name) {
        ContextRef &state = context.state;
        Context &ctx = state->get();
        StringRef json = textArgument(text);

        // Errors point into the JSON text, which becomes a buffer of the given sources (a copy
        // they own, as they outlive the call) or of a manager of the read's own.
        // Without sources, the text is a view for the read alone, in a manager no range is
        // looked up in afterwards: a range into the JSON text itself reads as None.
        SourcesObject own;
        vorn::SourceManager *manager = own.sources.get();
        unsigned jsonBuffer = 0;
        if (sources.is_none()) {
          jsonBuffer = manager->addBufferView(name, json);
        } else {
          manager = sources.cast<SourcesObject &>().sources.get();
          jsonBuffer = manager->addBuffer(name, std::string(json.data(), json.size()));
          json = manager->getBufferText(jsonBuffer);
        }

        std::optional<std::string> message;
        SMRange where;
        DiagnosticEngine &engine = ctx.getDiagnosticEngine();
        DiagnosticEngine::HandlerFn previous = engine.getHandlerFn();
        engine.setHandlerFn([&](Diagnostic &diagnostic) {
          if (message) return;
          message = diagnostic.getMessage().str();
          where = diagnostic.getLocation();
        });
        JSONReadOptions options;
        options.sources = manager;
        options.jsonBuffer = jsonBuffer;
        Node *root = readTreeJSON(ctx, json, options);
        engine.setHandlerFn(previous);

        py::object line = py::none(), column = py::none();
        if (where.Start.isValid() && manager->findBuffer(where.Start) == jsonBuffer) {
          vorn::LineColumn position = manager->getLineColumn(where.Start);
          line = py::int_(position.line);
          column = py::int_(position.column);
        }
        if (!root) raiseReadError(message ? *message : "the JSON text holds no tree", line, column);
        if (!sources.is_none()) state->addSources(sources);
        return wrapNode(state, root);
      },
      py::arg("context"), py::arg("text"), py::arg("sources") = py::none(),
      py::arg("name") = "<json>",
      "The tree of a JSON text, read into the context; raises Error with the place of a fault. "
      "With `sources`, ranges become places in its buffers, and the text is added to it as the "
      "buffer `name`.");

  module.def(
      "write_json",
      [](py::handle node, bool pretty, py::object sources) {
        const Node *root = nodeArgument(node, "node");
        JSONWriteOptions options;
        options.pretty = pretty;
        if (!sources.is_none()) options.sources = sources.cast<SourcesObject &>().sources.get();
        std::string text;
        vorn::raw_string_ostream os(text);
        writeTreeJSON(os, root, options);
        os.flush();
        return py::str(text);
      },
      py::arg("node"), py::arg("pretty") = false, py::arg("sources") = py::none(),
      "The JSON form of the tree; with `sources`, ranges as places in its buffers.");
}

}  // namespace tesk_python
