// What every Python object of the module shares with its context: the C++ context itself, which
// can be closed while objects still refer to it, and the one Python object of each node and type.
#ifndef TESK_AST_PYTHON_CONTEXTSTATE_H
#define TESK_AST_PYTHON_CONTEXTSTATE_H

#include <pybind11/pybind11.h>

#include <memory>
#include <vector>

#include "ObjectTable.h"
#include "ast/Context.h"
#include "qorv/Context.h"

namespace tesk_python {

namespace py = pybind11;
using namespace vorn::tesk::ast;
using vorn::ArrayRef;
using vorn::SMRange;
using vorn::StringRef;

/// Raised by any use of a node, type or context whose context is closed.
py::object closedErrorType();

/// A context and the Python objects of its nodes and types. Node and type objects hold it by a
/// shared pointer, so it outlives every one of them; close() frees the tree earlier, after which
/// every use raises instead of reading freed memory.
class ContextState {
 public:
  ContextState();
  ~ContextState();
  ContextState(const ContextState &) = delete;
  ContextState &operator=(const ContextState &) = delete;

  /// The open context; raises the closed error once the context is closed.
  Context &get() {
    if (!context) throwClosed();
    return *context;
  }
  bool isOpen() const { return context != nullptr; }
  /// Frees every node, name and type of the context.
  void close();

  /// The one live Python object made for `key` (a node or a type storage), or null. Objects are
  /// borrowed: each removes itself in its destructor, so an object is shared while it lives and
  /// the cache never keeps one alive.
  PyObject *findObject(const void *key) const { return objects.find(key); }
  void rememberObject(const void *key, PyObject *object) { objects.insert(key, object); }
  void forgetObject(const void *key) { objects.erase(key); }

  /// The source managers whose buffers the context's ranges may point into, kept alive with it.
  const std::vector<py::object> &getSources() const { return sources; }
  void addSources(const py::object &manager);

  [[noreturn]] static void throwClosed();

 private:
  std::unique_ptr<qorv::Context> qorvContext;
  std::unique_ptr<Context> context;
  ObjectTable objects;
  std::vector<py::object> sources;
};

using ContextRef = std::shared_ptr<ContextState>;

/// The Python `Context`: a handle on a state, which the nodes and types it makes share.
struct ContextObject {
  ContextRef state = std::make_shared<ContextState>();
};

/// What every node and type object holds: the state, and the node or type storage.
struct ObjectBase {
  ObjectBase(ContextRef state, const void *key) : state(std::move(state)), key(key) {}
  ~ObjectBase() { state->forgetObject(key); }
  ObjectBase(const ObjectBase &) = delete;
  ObjectBase &operator=(const ObjectBase &) = delete;

  /// Raises when the context is closed, so that nothing reads freed memory.
  void checkOpen() const {
    if (!state->isOpen()) ContextState::throwClosed();
  }

  ContextRef state;
  const void *key;
};

}  // namespace tesk_python

#endif  // TESK_AST_PYTHON_CONTEXTSTATE_H
