#include "ast/DiagnosticRenderer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "support/UTF8.h"

namespace vorn {
namespace tesk {
namespace ast {

namespace {

constexpr const char kBold[] = "\x1b[1m";
constexpr const char kReset[] = "\x1b[0m";
constexpr const char kMarkerColor[] = "\x1b[1;32m";
constexpr unsigned kMinGutterWidth = 5;

StringRef severityWord(DiagnosticSeverity severity) {
  switch (severity) {
    case DiagnosticSeverity::Error:
      return "error";
    case DiagnosticSeverity::Warning:
      return "warning";
    case DiagnosticSeverity::Note:
      return "note";
    case DiagnosticSeverity::Remark:
      return "remark";
  }
  return "error";
}

StringRef severityColor(DiagnosticSeverity severity) {
  switch (severity) {
    case DiagnosticSeverity::Error:
      return "\x1b[1;31m";
    case DiagnosticSeverity::Warning:
      return "\x1b[1;35m";
    case DiagnosticSeverity::Note:
      return "\x1b[1;36m";
    case DiagnosticSeverity::Remark:
      return "\x1b[1m";
  }
  return "\x1b[1m";
}

bool useColor(raw_ostream &os, RenderOptions::Color color) {
  if (color != RenderOptions::Color::Auto) return color == RenderOptions::Color::Always;
  if (!os.isTerminal()) return false;
  const char *noColor = std::getenv("NO_COLOR");
  return noColor == nullptr || *noColor == '\0';
}

void writeSpaces(raw_ostream &os, uint64_t count) {
  static const char spaces[] = "                                ";
  for (; count > sizeof(spaces) - 1; count -= sizeof(spaces) - 1)
    os.write(spaces, sizeof(spaces) - 1);
  os.write(spaces, size_t(count));
}

// One shown piece of a source line: a character, a tab, or an escaped byte.
struct Piece {
  size_t length;   // bytes of the line it stands for
  unsigned width;  // columns it takes on screen
  bool escaped;    // shown as <XX> per byte
  bool tab;
};

bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// The piece at `offset` of `line`, shown from screen column `column`.
Piece pieceAt(StringRef line, size_t offset, uint64_t column, unsigned tabWidth) {
  const auto *cur = reinterpret_cast<const unsigned char *>(line.data()) + offset;
  const auto *end = reinterpret_cast<const unsigned char *>(line.data()) + line.size();
  if (*cur == '\t') return {1, unsigned(tabWidth - column % tabWidth), false, true};
  if (isControl(*cur)) return {1, 4, true, false};
  size_t length = detail::validUTF8Length(cur, end);
  if (length == 0) return {1, 4, true, false};
  // C1 controls (U+0080 to U+009F) steer some terminals as their 8-bit forms do.
  if (length == 2 && cur[0] == 0xC2 && cur[1] < 0xA0) return {2, 8, true, false};
  return {length, 1, false, false};
}

void writePiece(raw_ostream &os, StringRef line, size_t offset, const Piece &piece) {
  static const char hexDigits[] = "0123456789ABCDEF";
  if (piece.tab) return writeSpaces(os, piece.width);
  if (!piece.escaped) return void(os.write(line.data() + offset, piece.length));
  for (size_t i = 0; i != piece.length; ++i) {
    auto byte = static_cast<unsigned char>(line[offset + i]);
    char text[4] = {'<', hexDigits[byte >> 4], hexDigits[byte & 15], '>'};
    os.write(text, 4);
  }
}

// Where the markers go, in bytes of the line: `begin` gets the caret, the rest up to `end` the
// tildes. `begin` may be the line's length, for a location at its end.
struct Marked {
  size_t begin, end;
};

Marked markedBytes(const SourceManager &sources, SMRange range, StringRef line) {
  auto lineBegin = reinterpret_cast<uintptr_t>(line.data());
  auto start = reinterpret_cast<uintptr_t>(range.Start.getPointer());
  // On the terminator of its line, the location shows just past the line's text.
  size_t begin = std::min(size_t(start - lineBegin), line.size());
  size_t end = begin;
  auto stop = reinterpret_cast<uintptr_t>(range.End.getPointer());
  if (!range.End.isValid()) return {begin, end};
  // Into another buffer, or on to later lines: to the end of the line. Before the start: the
  // start alone.
  if (sources.findBuffer(range.End) != sources.findBuffer(range.Start) ||
      (stop >= start && stop - lineBegin >= line.size()))
    end = line.size();
  else if (stop >= start)
    end = size_t(stop - lineBegin);
  return {begin, end};
}

void renderSourceLine(raw_ostream &os, const SourceManager &sources, SMRange range, unsigned line,
                      const RenderOptions &options, bool color) {
  StringRef text = sources.getLineText(range.Start);
  Marked marked = markedBytes(sources, range, text);
  unsigned tabWidth = std::max(options.tabWidth, 1u);
  unsigned maxWidth = std::max(options.maxLineWidth, 1u);

  // First pass: the screen columns of the whole line and of the marked bytes.
  uint64_t total = 0, markBegin = 0, markEnd = 0;
  for (size_t offset = 0; offset < text.size();) {
    Piece piece = pieceAt(text, offset, total, tabWidth);
    if (offset <= marked.begin && marked.begin < offset + piece.length) markBegin = total;
    if (offset < marked.end) markEnd = total + piece.width;
    total += piece.width;
    offset += piece.length;
  }
  if (marked.begin == text.size()) markBegin = total;
  markEnd = std::max(markEnd, markBegin + 1);

  // The window of columns shown: all of them, or maxWidth around the marked ones.
  uint64_t windowBegin = 0, windowEnd = total;
  if (total > maxWidth) {
    uint64_t span = std::min<uint64_t>(markEnd - markBegin, maxWidth);
    uint64_t lead = (maxWidth - span) / 2;
    windowBegin = markBegin > lead ? markBegin - lead : 0;
    windowBegin = std::min(windowBegin, total + 1 - maxWidth);
    windowEnd = windowBegin + maxWidth;
  }

  std::string number = std::to_string(line);
  size_t gutter = std::max<size_t>(number.size(), kMinGutterWidth);
  writeSpaces(os, gutter - number.size());
  os << number << " | ";
  std::string markers;
  bool cutBefore = false, cutAfter = false, shownAny = false;
  uint64_t column = 0;
  for (size_t offset = 0; offset < text.size();) {
    Piece piece = pieceAt(text, offset, column, tabWidth);
    if (column < windowBegin) {
      cutBefore = true;
    } else if (column + piece.width > windowEnd) {
      cutAfter = true;
      break;
    } else {
      if (cutBefore && !shownAny) {
        os << "...";
        markers = "   ";
      }
      shownAny = true;
      writePiece(os, text, offset, piece);
      bool first = offset <= marked.begin && marked.begin < offset + piece.length;
      bool inside = offset > marked.begin && offset < marked.end;
      if (first)
        markers += marked.end > marked.begin ? '^' + std::string(piece.width - 1, '~') : "^";
      else if (inside)
        markers.append(piece.width, '~');
      else if (offset < marked.begin)
        markers.append(piece.width, ' ');
    }
    column += piece.width;
    offset += piece.length;
  }
  if (cutAfter) os << "...";
  if (marked.begin == text.size() && !cutAfter) markers += '^';
  os << '\n';

  // The markers, without the blanks that lead to them being coloured or trailing.
  writeSpaces(os, gutter);
  os << " |";
  size_t firstMark = markers.find_first_not_of(' ');
  if (firstMark != std::string::npos) {
    os << ' ' << StringRef(markers).substr(0, firstMark);
    if (color) os << kMarkerColor;
    os << StringRef(markers).substr(firstMark);
    if (color) os << kReset;
  }
  os << '\n';
}

void renderOne(raw_ostream &os, const SourceManager &sources, const Diagnostic &diagnostic,
               const RenderOptions &options, bool color) {
  SMRange range = diagnostic.getLocation();
  unsigned id = sources.findBuffer(range.Start);
  LineColumn position = sources.getLineColumn(range.Start);
  if (range.isValid()) {
    if (color) os << kBold;
    if (id == 0)
      os << "<unknown>";
    else
      os << sources.getBufferName(id) << ':' << position.line << ':' << position.column;
    os << ": ";
    if (color) os << kReset;
  }
  if (color) os << severityColor(diagnostic.getSeverity());
  os << severityWord(diagnostic.getSeverity()) << ':';
  if (color) os << kReset << kBold;
  os << ' ' << diagnostic.getMessage();
  if (color) os << kReset;
  os << '\n';
  if (id != 0 && options.showSourceLine)
    renderSourceLine(os, sources, range, position.line, options, color);
  for (const auto &note : diagnostic.getNotes()) renderOne(os, sources, *note, options, color);
}

}  // namespace

void renderDiagnostic(raw_ostream &os, const SourceManager &sources, const Diagnostic &diagnostic,
                      const RenderOptions &options) {
  renderOne(os, sources, diagnostic, options, useColor(os, options.color));
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
