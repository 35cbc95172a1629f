// Source buffers by id, and the buffer, line and column a location points at.
#ifndef VORN_SUPPORT_SOURCEMANAGER_H
#define VORN_SUPPORT_SOURCEMANAGER_H

#include <memory>
#include <string>

#include "support/Compiler.h"
#include "support/SMLoc.h"
#include "support/SafeAllocator.h"
#include "support/StringRef.h"

namespace vorn {

/// A 1-based line and a 1-based byte column; {0, 0} for a location in no buffer.
struct LineColumn {
  /// The line and the column.
  ///@{
  unsigned line = 0, column = 0;
  ///@}
};

/// Holds source buffers, owned or borrowed, and answers where a location lies. Buffers are never
/// removed, so ids and texts stay valid as long as the manager. Queries may run on several threads
/// at once; adding a buffer may not run alongside anything else. Like the rest of the library it
/// throws nothing: its own allocations end in the one-line out-of-memory stop when they fail.
class VORN_EXPORT SourceManager {
 public:
  /// The answer of getLineColumn.
  using LineColumn = vorn::LineColumn;

  SourceManager();
  /// Takes the buffers over; ids, texts and locations into owned buffers stay valid.
  ///@{
  SourceManager(SourceManager &&) noexcept;
  SourceManager &operator=(SourceManager &&) noexcept;
  ///@}
  SourceManager(const SourceManager &) = delete;
  SourceManager &operator=(const SourceManager &) = delete;
  ~SourceManager();

  /// Keeps its own copy of `text`; returns the buffer's id, counted from 1.
  unsigned addBuffer(std::string name, std::string text);
  /// Borrows `text`: the caller keeps it alive and unchanged as long as the manager.
  unsigned addBufferView(std::string name, StringRef text);

  /// The name and the text of a buffer; `id` must be one that addBuffer or addBufferView returned.
  ///@{
  StringRef getBufferName(unsigned id) const;
  StringRef getBufferText(unsigned id) const;
  ///@}
  /// The number of buffers added; the ids are 1 to this.
  unsigned getNumBuffers() const { return unsigned(buffers.size()); }

  /// The buffer whose bytes contain `loc`, the position just past its last byte included; 0 for a
  /// null location or one in no buffer. Where borrowed buffers overlap, the one starting last wins.
  unsigned findBuffer(SMLoc loc) const;
  /// The line and column of `loc`. Lines end at '\\n', a '\\r' right before it being part of the
  /// terminator.
  LineColumn getLineColumn(SMLoc loc) const;
  /// The line holding `loc` without its terminator; empty for a location in no buffer.
  StringRef getLineText(SMLoc loc) const;
  /// Both answers of one lookup: the line's text, and its line and column in `position`.
  StringRef getLineText(SMLoc loc, LineColumn &position) const;
  /// The first byte of the 1-based `line` of buffer `id`; null when the buffer has no such line.
  SMLoc getLineStart(unsigned id, unsigned line) const;

 private:
  struct Buffer;
  struct Span;

  unsigned addSpan(std::unique_ptr<Buffer> buffer);
  /// The buffer's line starts, indexed on the first call.
  const Buffer &indexed(unsigned id) const;

  SafeVector<std::unique_ptr<Buffer>> buffers;
  /// The buffers ordered by start address, for the search by location.
  SafeVector<Span> spans;
};

}  // namespace vorn

#endif  // VORN_SUPPORT_SOURCEMANAGER_H
