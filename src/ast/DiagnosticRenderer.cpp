#include "ast/DiagnosticRenderer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "SeverityTable.h"
#include "support/ForwardingStream.h"
#include "support/UTF8.h"

namespace vorn {
namespace tesk {
namespace ast {

namespace {

constexpr const char kBold[] = "\x1b[1m";
constexpr const char kReset[] = "\x1b[0m";
constexpr const char kMarkerColor[] = "\x1b[1;32m";
constexpr unsigned kMinGutterWidth = 5;

bool useColor(raw_ostream &os, RenderOptions::Color color) {
  if (color != RenderOptions::Color::Auto) return color == RenderOptions::Color::Always;
  if (!os.isTerminal()) return false;
  const char *noColor = std::getenv("NO_COLOR");
  return noColor == nullptr || *noColor == '\0';
}

void writeRepeated(raw_ostream &os, char c, uint64_t count) {
  static const char spaces[] = "                                ";
  static const char tildes[] = "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~";
  const char *run = c == ' ' ? spaces : tildes;
  constexpr size_t kRun = sizeof(spaces) - 1;
  for (; count > kRun; count -= kRun) os.write(run, kRun);
  os.write(run, size_t(count));
}

void writeSpaces(raw_ostream &os, uint64_t count) { writeRepeated(os, ' ', count); }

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
  // A byte order mark (U+FEFF, as a file's first character) takes no column on screen; shown, it
  // would push the marks one column past the text they mark.
  if (length == 3 && cur[0] == 0xEF && cur[1] == 0xBB && cur[2] == 0xBF)
    return {3, 0, false, false};
  return {length, 1, false, false};
}

void writePiece(raw_ostream &os, StringRef line, size_t offset, const Piece &piece) {
  static const char hexDigits[] = "0123456789ABCDEF";
  if (piece.tab) return writeSpaces(os, piece.width);
  if (piece.width == 0) return;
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

Marked markedBytes(const SourceManager &sources, unsigned id, SMRange range, StringRef line) {
  auto lineBegin = reinterpret_cast<uintptr_t>(line.data());
  auto start = reinterpret_cast<uintptr_t>(range.Start.getPointer());
  // On the terminator of its line, the location shows just past the line's text.
  size_t begin = std::min(size_t(start - lineBegin), line.size());
  auto stop = reinterpret_cast<uintptr_t>(range.End.getPointer());
  if (!range.End.isValid()) return {begin, begin};
  // An end on the same line is in the same buffer. One into another buffer, or on a later line,
  // marks to the end of the line; one before the start marks the start alone.
  if (stop >= start && stop - lineBegin <= line.size()) return {begin, size_t(stop - lineBegin)};
  if (stop >= start || sources.findBuffer(range.End) != id) return {begin, line.size()};
  return {begin, begin};
}

void renderSourceLine(raw_ostream &os, const SourceManager &sources, unsigned id, SMRange range,
                      StringRef text, unsigned line, const RenderOptions &options, bool color) {
  Marked marked = markedBytes(sources, id, range, text);
  unsigned tabWidth = std::max(options.tabWidth, 1u);
  size_t digits = 1;
  for (unsigned rest = line; rest >= 10; rest /= 10) ++digits;
  size_t gutter = std::max<size_t>(digits, kMinGutterWidth);
  // On a screen, the text shares its row with the gutter, " | " and up to two "..." marks.
  size_t room = 0;
  if (options.screenWidth != 0)
    room = options.screenWidth > gutter + 3 ? options.screenWidth - gutter - 3 : 1;
  uint64_t maxWidth =
      room != 0 ? std::max<size_t>(room, 7) - 6 : std::max(options.maxLineWidth, 1u);

  // Printable ASCII, the usual case, is one column per byte.
  bool plain = true;
  for (char c : text) plain &= static_cast<unsigned char>(c - 0x20) < 0x5F;
  // Otherwise a first pass finds the screen columns of the whole line and of the marked bytes.
  uint64_t total = text.size(), markBegin = marked.begin, markEnd = marked.end;
  if (!plain) {
    total = markBegin = markEnd = 0;
    for (size_t offset = 0; offset < text.size();) {
      Piece piece = pieceAt(text, offset, total, tabWidth);
      if (offset <= marked.begin && marked.begin < offset + piece.length) markBegin = total;
      if (offset < marked.end) markEnd = total + piece.width;
      total += piece.width;
      offset += piece.length;
    }
    if (marked.begin == text.size()) markBegin = total;
  }
  markEnd = std::max(markEnd, markBegin + 1);

  // The window of columns shown: all of them, or maxWidth around the marked ones.
  uint64_t windowBegin = 0, windowEnd = total;
  bool fits = room != 0 ? total <= room : total <= maxWidth;
  if (!fits) {
    uint64_t span = std::min<uint64_t>(markEnd - markBegin, maxWidth);
    uint64_t lead = (maxWidth - span) / 2;
    windowBegin = markBegin > lead ? markBegin - lead : 0;
    windowBegin = std::min(windowBegin, total + 1 - maxWidth);
    windowEnd = windowBegin + maxWidth;
    // A screen's room was kept for "..." at both ends; a window at one end of the line has only
    // the other, and widens into the room of the one it lacks.
    if (room != 0 && windowBegin == 0)
      windowEnd += 3;
    else if (room != 0 && windowEnd >= total)
      windowBegin -= std::min<uint64_t>(windowBegin, 3);
  }

  writeSpaces(os, gutter - digits);
  os << line << " | ";
  // Columns of blanks before the markers, and of the markers: a caret, then tildes.
  uint64_t lead = 0, marks = 0;
  if (plain && fits) {
    os << text;
    lead = marked.begin;
    marks = std::max<size_t>(marked.end - marked.begin, 1);
  } else {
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
          lead = 3;
        }
        shownAny = true;
        writePiece(os, text, offset, piece);
        if (offset <= marked.begin && marked.begin < offset + piece.length)
          marks = marked.end > marked.begin ? piece.width : 1;
        else if (offset > marked.begin && offset < marked.end)
          marks += piece.width;
        else if (offset < marked.begin)
          lead += piece.width;
      }
      column += piece.width;
      offset += piece.length;
    }
    if (cutAfter) os << "...";
    if (marked.begin == text.size() && !cutAfter) marks = 1;
  }
  os << '\n';

  writeSpaces(os, gutter);
  os << " |";
  if (marks != 0) {
    os << ' ';
    writeSpaces(os, lead);
    if (color) os << kMarkerColor;
    os << '^';
    writeRepeated(os, '~', marks - 1);
    if (color) os << kReset;
  }
  os << '\n';
}

void renderOne(raw_ostream &os, const SourceManager &sources, const Diagnostic &diagnostic,
               const RenderOptions &options, bool color) {
  SMRange range = diagnostic.getLocation();
  unsigned id = sources.findBuffer(range.Start);
  LineColumn position;
  StringRef lineText = sources.getLineText(range.Start, position);
  if (range.isValid()) {
    if (color) os << kBold;
    if (id == 0)
      os << "<unknown>";
    else
      os << sources.getBufferName(id) << ':' << position.line << ':' << position.column;
    os << ": ";
    if (color) os << kReset;
  }
  if (color) os << severityNames(diagnostic.getSeverity()).color;
  os << severityNames(diagnostic.getSeverity()).word << ':';
  if (color) os << kReset << kBold;
  os << ' ' << diagnostic.getMessage();
  if (color) os << kReset;
  os << '\n';
  if (id != 0 && options.showSourceLine)
    renderSourceLine(os, sources, id, range, lineText, position.line, options, color);
  for (const auto &note : diagnostic.getNotes()) renderOne(os, sources, *note, options, color);
}

}  // namespace

void renderDiagnostic(raw_ostream &os, const SourceManager &sources, const Diagnostic &diagnostic,
                      const RenderOptions &options) {
  bool color = useColor(os, options.color);
  // The many small pieces of a rendering go to the caller's stream in a few large writes.
  ForwardingStream<1024> staged(os);
  renderOne(staged, sources, diagnostic, options, color);
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
