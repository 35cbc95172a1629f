// The Python `SourceManager` and the conversions between ranges and (buffer, begin, end).
#ifndef TESK_AST_PYTHON_SOURCES_H
#define TESK_AST_PYTHON_SOURCES_H

#include <memory>

#include "ContextState.h"
#include "support/SourceManager.h"

namespace tesk_python {

struct SourcesObject {
  std::unique_ptr<vorn::SourceManager> sources = std::make_unique<vorn::SourceManager>();
};

/// `(buffer, begin, end)` of a range in `sources`, or None when it lies in none of its buffers.
py::object rangeTuple(const vorn::SourceManager &sources, SMRange range);

/// The range `(buffer, begin, end)` names in `sources`; raises on a buffer or offsets that do not
/// exist.
SMRange rangeArgument(const vorn::SourceManager &sources, py::handle range);

/// The node's range through the source managers its context was read with, or None.
py::object nodeRange(const ContextState &state, SMRange range);

void defineSources(py::module_ &module);

}  // namespace tesk_python

#endif  // TESK_AST_PYTHON_SOURCES_H
