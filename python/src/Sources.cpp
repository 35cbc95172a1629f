/*
 * Converts between source ranges, which are pairs of pointers into buffer text, and the integer
 * triples Python sees, and binds the Python SourceManager. Numbers from Python pass through
 * bufferArgument first and offsetArgument second, since an offset can be judged only against the
 * text of a known buffer. In the other direction rangeTuple finds the buffer that holds the start
 * pointer and subtracts its base, and nodeRange tries this over the managers a context holds.
 */
#include "Sources.h"

#include <string>

namespace tesk_python {

using vorn::SMLoc;
using vorn::SourceManager;

namespace {

// The id is signed so that a negative one reaches the check and raises IndexError. With 2 buffers,
// ids 1 and 2 pass while -1, 0 and 3 raise.
unsigned bufferArgument(const SourceManager &sources, long long buffer) {
  if (buffer < 1 || buffer > (long long)sources.getNumBuffers())
    throw py::index_error("no buffer " + std::to_string(buffer) + " in the source manager");
  return unsigned(buffer);
}

size_t offsetArgument(StringRef text, long long offset) {
  // An offset equal to the size passes, so that a range can end at the end of the text: in 5
  // bytes, 0 to 5 are accepted and 6 raises.
  if (offset < 0 || size_t(offset) > text.size())
    throw py::index_error("offset " + std::to_string(offset) + " lies outside the buffer of " +
                          std::to_string(text.size()) + " bytes");
  return size_t(offset);
}

}  // namespace

py::object rangeTuple(const SourceManager &sources, SMRange range) {
  if (!range.Start.isValid()) return py::none();
  // Only the start is looked up. The end is measured from the same base, so both must lie in one
  // buffer: pointers 4 and 9 bytes into buffer 1 give (1, 4, 9).
  unsigned buffer = sources.findBuffer(range.Start);
  if (!buffer) return py::none();
  const char *base = sources.getBufferText(buffer).data();
  return py::make_tuple(buffer, range.Start.getPointer() - base, range.End.getPointer() - base);
}

SMRange rangeArgument(const SourceManager &sources, py::handle range) {
  auto parts = range.cast<std::tuple<long long, long long, long long>>();
  unsigned buffer = bufferArgument(sources, std::get<0>(parts));
  StringRef text = sources.getBufferText(buffer);
  size_t begin = offsetArgument(text, std::get<1>(parts));
  size_t end = offsetArgument(text, std::get<2>(parts));
  // Equal offsets pass and give an empty range.
  if (end < begin) throw py::value_error("a range whose end lies before its begin");
  return SMRange(SMLoc::getFromPointer(text.data() + begin),
                 SMLoc::getFromPointer(text.data() + end));
}

py::object nodeRange(const ContextState &state, SMRange range) {
  // The first manager that knows the start pointer decides the answer. An invalid range, or a
  // context without managers, ends in None.
  for (const py::object &manager : state.getSources()) {
    py::object found = rangeTuple(*manager.cast<const SourcesObject &>().sources, range);
    if (!found.is_none()) return found;
  }
  return py::none();
}

void defineSources(py::module_ &module) {
  py::class_<SourcesObject>(module, "SourceManager",
                            "Source buffers by id, from 1, and positions in them.")
      .def(py::init<>())
      .def(
          "add_buffer",
          [](SourcesObject &self, std::string name, std::string text) {
            return self.sources->addBuffer(std::move(name), std::move(text));
          },
          py::arg("name"), py::arg("text"), "Adds a copy of the text; returns the buffer's id.")
      .def(
          "line_column",
          [](const SourcesObject &self, long long buffer, long long offset) {
            StringRef text = self.sources->getBufferText(bufferArgument(*self.sources, buffer));
            size_t at = offsetArgument(text, offset);
            vorn::LineColumn where =
                self.sources->getLineColumn(SMLoc::getFromPointer(text.data() + at));
            return py::make_tuple(where.line, where.column);
          },
          py::arg("buffer"), py::arg("offset"),
          "The 1-based line and byte column of an offset into a buffer.")
      .def(
          "buffer_name",
          [](const SourcesObject &self, long long buffer) {
            StringRef name = self.sources->getBufferName(bufferArgument(*self.sources, buffer));
            return py::str(name.data(), name.size());
          },
          py::arg("buffer"))
      .def(
          "buffer_text",
          [](const SourcesObject &self, long long buffer) {
            // The str is indexed by code point while the offsets used here count bytes, so the two
            // agree only up to the first non-ASCII character.
            StringRef text = self.sources->getBufferText(bufferArgument(*self.sources, buffer));
            return py::str(text.data(), text.size());
          },
          py::arg("buffer"))
      .def("__len__", [](const SourcesObject &self) { return self.sources->getNumBuffers(); });
}

}  // namespace tesk_python
