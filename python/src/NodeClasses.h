// The Python classes of the node kinds and categories.
#ifndef TESK_AST_PYTHON_NODECLASSES_H
#define TESK_AST_PYTHON_NODECLASSES_H

#include "NodeObjects.h"

namespace tesk_python {

/// Defines `Node`, the categories and one class per kind of the kinds table.
void defineNodes(py::module_ &module);

}  // namespace tesk_python

#endif  // TESK_AST_PYTHON_NODECLASSES_H
