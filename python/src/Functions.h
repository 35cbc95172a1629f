// The module's functions over trees: the JSON form, the dump, comparison, hashing, copies, walks
// and rendered diagnostics.
#ifndef TESK_AST_PYTHON_FUNCTIONS_H
#define TESK_AST_PYTHON_FUNCTIONS_H

#include "ContextState.h"

namespace tesk_python {

void defineFunctions(py::module_ &module);
void defineJSON(py::module_ &module);
void defineWalks(py::module_ &module);
void defineDiagnostics(py::module_ &module);

}  // namespace tesk_python

#endif  // TESK_AST_PYTHON_FUNCTIONS_H
