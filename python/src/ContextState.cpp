#include "ContextState.h"

namespace tesk_python {

ContextState::ContextState()
    : qorvContext(std::make_unique<qorv::Context>()),
      context(std::make_unique<Context>(*qorvContext)) {}

ContextState::~ContextState() {
  // The last object may go while the interpreter shuts down; the sources are Python objects.
  if (Py_IsInitialized()) {
    py::gil_scoped_acquire gil;
    sources.clear();
  } else {
    for (py::object &manager : sources) manager.release();
  }
}

void ContextState::close() {
  objects.clear();
  context.reset();
  qorvContext.reset();
  sources.clear();
}

void ContextState::addSources(const py::object &manager) {
  for (const py::object &known : sources)
    if (known.is(manager)) return;
  sources.push_back(manager);
}

void ContextState::throwClosed() {
  PyErr_SetString(closedErrorType().ptr(), "the context of this object is closed");
  throw py::error_already_set();
}

}  // namespace tesk_python
