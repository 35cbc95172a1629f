/*
 * Checks the exact text, colour codes and line cutting that renderDiagnostic produces, and then
 * the printer and collector that receive diagnostics from a context. RendererTest owns the source
 * buffers: a test turns tokens or byte offsets into ranges pointing into them, builds a Diagnostic
 * and compares the whole output. HandlerTest adds a context, so that such ranges travel through
 * the engine's emit calls to a DiagnosticPrinter or DiagnosticCollector. Ranges are bare pointers
 * and get a file name, line and column only through the `sources` that holds their buffer.
 * Terminal supplies a pseudo-terminal for the automatic colour choice.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ast/Context.h"
#include "ast/DiagnosticHandlers.h"
#include "qorv/Context.h"

namespace {

using namespace vorn;
using namespace vorn::tesk::ast;

using Color = RenderOptions::Color;

const char kModule[] =
    "Pattern Commute {\n"
    "  let root = op<calc.add>(a: Value, b: Value);\n"
    "\tlet\ta = op<calc.const>;\n"
    "}\n";

// Ranges come from rangeOf(), which searches for a token, or from at(), which takes byte offsets.
// Both point straight into text held by `sources`.
class RendererTest : public ::testing::Test {
 protected:
  // The module has to be the first buffer added, because rangeOf() searches buffer 1 unless told
  // otherwise.
  RendererTest() { moduleId = sources.addBufferView("module.tesk", kModule); }

  // The range of the n-th occurrence (from 0) of `token` in buffer `id`.
  SMRange rangeOf(StringRef token, unsigned occurrence = 0, unsigned id = 1) {
    StringRef text = sources.getBufferText(id);
    size_t at = text.find(token);
    while (occurrence-- != 0) at = text.find(token, at + 1);
    EXPECT_NE(at, StringRef::npos) << token.str();
    return SMRange(SMLoc::getFromPointer(text.data() + at),
                   SMLoc::getFromPointer(text.data() + at + token.size()));
  }
  // A half-open byte range: `end` is one past the last byte. The offsets are taken as they come,
  // which lets a test pass an end before its start or the position after the last byte.
  SMRange at(unsigned id, size_t begin, size_t end) {
    const char *text = sources.getBufferText(id).data();
    return SMRange(SMLoc::getFromPointer(text + begin), SMLoc::getFromPointer(text + end));
  }

  std::string render(const Diagnostic &diagnostic, RenderOptions options = {}) {
    // Replacing Auto keeps the expected texts independent of the environment. A test that wants
    // colour codes sets Always, which passes through unchanged.
    if (options.color == Color::Auto) options.color = Color::Never;
    std::string out;
    raw_string_ostream os(out);
    renderDiagnostic(os, sources, diagnostic, options);
    return out;
  }

  // An error on `a` with a note on its first use, which has a note of its own.
  Diagnostic redefinition() {
    // Searching for "a" alone would stop inside "Pattern", so a longer text is searched for and
    // the range is then shrunk to its first character.
    SMRange a = rangeOf("a = op");
    a.End = SMLoc::getFromPointer(a.Start.getPointer() + 1);
    Diagnostic error(DiagnosticSeverity::Error, a, "redefinition of 'a'");
    // attachNote returns the new note, so the chained call nests the second note below the first
    // instead of beside it.
    error.attachNote("previous definition is here", rangeOf("a: Value"))
        .attachNote("declared with this type", rangeOf("Value"));
    // Attached to the error itself and without a range, so it takes over the error's location and
    // is printed at 3:6.
    error.attachNote("while matching 'calc.add'");
    return error;
  }

  SourceManager sources;
  unsigned moduleId;
};

// Notes are printed depth first, in the order they were attached. Nesting shows only in that
// order: each header starts at the left edge, and each note repeats its source line.
TEST_F(RendererTest, ErrorWithNestedNotesWithoutColour) {
  EXPECT_EQ(render(redefinition()),
            "module.tesk:3:6: error: redefinition of 'a'\n"
            "    3 |         let     a = op<calc.const>;\n"
            "      |                 ^\n"
            "module.tesk:2:27: note: previous definition is here\n"
            "    2 |   let root = op<calc.add>(a: Value, b: Value);\n"
            "      |                           ^~~~~~~~\n"
            "module.tesk:2:30: note: declared with this type\n"
            "    2 |   let root = op<calc.add>(a: Value, b: Value);\n"
            "      |                              ^~~~~\n"
            "module.tesk:3:6: note: while matching 'calc.add'\n"
            "    3 |         let     a = op<calc.const>;\n"
            "      |                 ^\n");
}

// Location and message are bold, the severity label and the marks have colours of their own, and
// the source row carries no codes. The codes wrap the text without adding visible columns, so the
// caret stands where it would without colour.
TEST_F(RendererTest, ErrorWithNestedNotesInColour) {
  RenderOptions options;
  options.color = Color::Always;
  Diagnostic warning(DiagnosticSeverity::Warning, rangeOf("root"), "unused 'root'");
  warning.attachNote("declared here", rangeOf("op<calc.add>"));
  EXPECT_EQ(render(warning, options),
            "\x1b[1mmodule.tesk:2:7: \x1b[0m\x1b[1;35mwarning:\x1b[0m\x1b[1m unused 'root'\x1b[0m\n"
            "    2 |   let root = op<calc.add>(a: Value, b: Value);\n"
            "      |       \x1b[1;32m^~~~\x1b[0m\n"
            "\x1b[1mmodule.tesk:2:14: \x1b[0m\x1b[1;36mnote:\x1b[0m\x1b[1m declared here\x1b[0m\n"
            "    2 |   let root = op<calc.add>(a: Value, b: Value);\n"
            "      |              \x1b[1;32m^~~~~~~~~~~~\x1b[0m\n");
  // Two ways to have no place in the sources: an invalid range drops the location prefix
  // altogether, while a pointer that lies in no buffer prints "<unknown>: ". Neither gets a source
  // row.
  Diagnostic error(DiagnosticSeverity::Error, SMRange(), "no location");
  error.attachNote("nowhere", SMRange(SMLoc::getFromPointer("x"), SMLoc()));
  EXPECT_EQ(render(error, options),
            "\x1b[1;31merror:\x1b[0m\x1b[1m no location\x1b[0m\n"
            "\x1b[1m<unknown>: \x1b[0m\x1b[1;36mnote:\x1b[0m\x1b[1m nowhere\x1b[0m\n");
}

TEST_F(RendererTest, SeveritiesAndTheSourceLineOption) {
  // Without source lines only the header row of each diagnostic and note remains, with the same
  // line and column.
  RenderOptions noSource;
  noSource.showSourceLine = false;
  Diagnostic remark(DiagnosticSeverity::Remark, rangeOf("calc.const"), "folded");
  remark.attachNote("from here", rangeOf("Commute"));
  EXPECT_EQ(render(remark, noSource),
            "module.tesk:3:13: remark: folded\n"
            "module.tesk:1:9: note: from here\n");
  // A severity outside the enumerators, as a stored number read back can be, renders as an error
  // rather than reading past the names.
  Diagnostic stray(static_cast<DiagnosticSeverity>(200), rangeOf("calc.const"), "stray");
  EXPECT_EQ(render(stray, noSource), "module.tesk:3:13: error: stray\n");
}

// Bad and unusual input: every case is a whole expected text, and none may read outside its
// buffer (the sanitizer build checks that).
TEST_F(RendererTest, UnusualLocationsAndTextTable) {
  // Not added to `sources`, so a pointer into it belongs to no buffer.
  static const char foreign[] = "elsewhere\n";
  unsigned empty = sources.addBuffer("empty.tesk", "");
  unsigned crlf = sources.addBuffer("crlf.tesk", "\r\n");
  unsigned noNewline = sources.addBuffer("last.tesk", "let x\nerase x");
  // The explicit length is needed because the text has a NUL as its second byte, where a string
  // built from the bare literal would end.
  unsigned nul = sources.addBuffer("nul.tesk", std::string("a\0b = \x7f\x1b[2J;\n", 13));
  // The header counts bytes while the caret counts screen columns. Byte 5 is the second half of
  // the first two-byte character, so the header says column 6 but the caret stays under that
  // character, 4 columns in. A range ending at byte 22, past the newline at byte 21, is clipped to
  // the line.
  unsigned utf8 =
      sources.addBuffer("utf8.tesk", "let \xC3\xA9t\xC3\xA9 = \xE2\x82\xAC; \xC2\x9B\xFFx\n");
  // With tab stops every 4 columns, `ab` fills columns 4 and 5 (from 0), the next tab runs to 8,
  // the one after it to 12, and `c` stands at 12. Bytes 3 to 6 therefore mark columns 6 to 12,
  // seven marks.
  unsigned tabs = sources.addBuffer("tabs.tesk", "\tab\t\tc\n");
  // The mark's three bytes still count in the header, so the brace is reported at column 4, but
  // they are not drawn and the caret stands at the left edge.
  unsigned bom = sources.addBuffer("bom.json", "\xEF\xBB\xBF{\"a\": 1}\n");
  std::string many(99999, '\n');
  unsigned deep = sources.addBuffer("deep.tesk", many + "late\n");
  SMLoc foreignLoc = SMLoc::getFromPointer(foreign + 2);
  struct Case {
    const char *name;
    SMRange range;
    std::string expected;
    // Rows that leave this out use 8.
    unsigned tabWidth = 8;
  } cases[] = {
      {"end of file after the last newline", at(moduleId, sizeof(kModule) - 1, sizeof(kModule) - 1),
       "module.tesk:5:1: error: m\n"
       "    5 | \n"
       "      | ^\n"},
      {"end of a last line without newline", at(noNewline, 13, 13),
       "last.tesk:2:8: error: m\n"
       "    2 | erase x\n"
       "      |        ^\n"},
      {"on the newline", at(noNewline, 5, 6),
       "last.tesk:1:6: error: m\n"
       "    1 | let x\n"
       "      |      ^\n"},
      {"end before start marks the start only", at(noNewline, 10, 6),
       "last.tesk:2:5: error: m\n"
       "    2 | erase x\n"
       "      |     ^\n"},
      {"empty range", at(noNewline, 4, 4),
       "last.tesk:1:5: error: m\n"
       "    1 | let x\n"
       "      |     ^\n"},
      {"range to later lines is marked to the end of its first line", at(noNewline, 4, 12),
       "last.tesk:1:5: error: m\n"
       "    1 | let x\n"
       "      |     ^\n"},
      {"range to later lines from the start of a word", at(noNewline, 0, 12),
       "last.tesk:1:1: error: m\n"
       "    1 | let x\n"
       "      | ^~~~~\n"},
      {"range ending in another buffer", SMRange(at(noNewline, 6, 6).Start, foreignLoc),
       "last.tesk:2:1: error: m\n"
       "    2 | erase x\n"
       "      | ^~~~~~~\n"},
      {"foreign location", SMRange(foreignLoc, foreignLoc), "<unknown>: error: m\n"},
      {"empty buffer", at(empty, 0, 0),
       "empty.tesk:1:1: error: m\n"
       "    1 | \n"
       "      | ^\n"},
      {"buffer of only crlf", at(crlf, 0, 2),
       "crlf.tesk:1:1: error: m\n"
       "    1 | \n"
       "      | ^\n"},
      {"buffer of only crlf, at its end", at(crlf, 2, 2),
       "crlf.tesk:2:1: error: m\n"
       "    2 | \n"
       "      | ^\n"},
      {"nul, delete and an escape sequence shown as hex", at(nul, 1, 12),
       "nul.tesk:1:2: error: m\n"
       "    1 | a<00>b = <7F><1B>[2J;\n"
       "      |  ^~~~~~~~~~~~~~~~~~~~\n"},
      {"utf-8 one column per character, c1 control and invalid byte as hex", at(utf8, 4, 22),
       "utf8.tesk:1:5: error: m\n"
       "    1 | let \xC3\xA9t\xC3\xA9 = \xE2\x82\xAC; <C2><9B><FF>x\n"
       "      |     ^~~~~~~~~~~~~~~~~~~~~~\n"},
      {"inside a multi-byte character", at(utf8, 5, 5),
       "utf8.tesk:1:6: error: m\n"
       "    1 | let \xC3\xA9t\xC3\xA9 = \xE2\x82\xAC; <C2><9B><FF>x\n"
       "      |     ^\n"},
      {"tabs expand to the tab stops", at(tabs, 3, 6),
       "tabs.tesk:1:4: error: m\n"
       "    1 |     ab      c\n"
       "      |       ^~~~~~~\n",
       4},
      {"zero tab width counts as one", at(tabs, 0, 1),
       "tabs.tesk:1:1: error: m\n"
       "    1 |  ab  c\n"
       "      | ^\n",
       0},
      {"a byte order mark takes no column", at(bom, 3, 4),
       "bom.json:1:4: error: m\n"
       "    1 | {\"a\": 1}\n"
       "      | ^\n"},
      {"a range from the byte order mark", at(bom, 0, 4),
       "bom.json:1:1: error: m\n"
       "    1 | {\"a\": 1}\n"
       "      | ^\n"},
      {"line numbers wider than the gutter", at(deep, 99999, 100003),
       "deep.tesk:100000:1: error: m\n"
       "100000 | late\n"
       "       | ^~~~\n"},
  };
  for (const Case &test : cases) {
    RenderOptions options;
    options.tabWidth = test.tabWidth;
    EXPECT_EQ(render(Diagnostic(DiagnosticSeverity::Error, test.range, "m"), options),
              test.expected)
        << test.name;
  }
}

TEST_F(RendererTest, LongLinesAreCutAroundTheRange) {
  // 60 columns: 'a' to 'z' twice, then eight digits.
  std::string line;
  for (int i = 0; i != 52; ++i) line += char('a' + i % 26);
  line += "01234567";
  unsigned id = sources.addBuffer("long.tesk", line + "\n");
  // The window is 20 source columns, with each "..." on top of that. For bytes 30 to 32 the 18
  // spare columns are split 9 and 9, giving bytes 21 to 41, `v` to `o`. Near an end the window is
  // shifted, and the position after the last character counts as a column: bytes 58 to 60 give the
  // window 41 to 61, which shows 19 characters.
  struct Case {
    const char *name;
    size_t begin, end;
    std::string expected;
  } cases[] = {
      {"near the start: cut after", 2, 4,
       "long.tesk:1:3: error: m\n"
       "    1 | abcdefghijklmnopqrst...\n"
       "      |   ^~\n"},
      {"in the middle: cut both ends", 30, 32,
       "long.tesk:1:31: error: m\n"
       "    1 | ...vwxyzabcdefghijklmno...\n"
       "      |             ^~\n"},
      {"near the end: cut before", 58, 60,
       "long.tesk:1:59: error: m\n"
       "    1 | ...pqrstuvwxyz01234567\n"
       "      |                     ^~\n"},
      {"at the end of the line", 60, 60,
       "long.tesk:1:61: error: m\n"
       "    1 | ...pqrstuvwxyz01234567\n"
       "      |                       ^\n"},
      {"range wider than the window starts at its start", 10, 50,
       "long.tesk:1:11: error: m\n"
       "    1 | ...klmnopqrstuvwxyzabcd...\n"
       "      |    ^~~~~~~~~~~~~~~~~~~~\n"},
  };
  RenderOptions options;
  options.maxLineWidth = 20;
  for (const Case &test : cases)
    EXPECT_EQ(
        render(Diagnostic(DiagnosticSeverity::Error, at(id, test.begin, test.end), "m"), options),
        test.expected)
        << test.name;
}

// On a screen every source row, line number and "..." included, fits its width, and the marked
// range stays in view; maxLineWidth no longer matters there.
TEST_F(RendererTest, LinesFitTheScreenWidth) {
  // The 60 columns of the test above; its row, with the 8 columns of "    1 | ", takes 68.
  std::string line;
  for (int i = 0; i != 52; ++i) line += char('a' + i % 26);
  line += "01234567";
  unsigned id = sources.addBuffer("long.tesk", line + "\n");
  // Here the gutter and the dots count too. Width 67 less 8 for the gutter and 3 for one "..."
  // leaves 56 columns. Width 37 cut at both ends leaves 37 - 8 - 6 = 23, bytes 20 to 43 for the
  // range at 30. At width 5 nothing would be left, yet one column is kept for the caret.
  struct Case {
    const char *name;
    unsigned screenWidth;
    size_t begin, end;
    std::string expected;
  } cases[] = {
      {"a screen as wide as the row: all of it", 68, 30, 32,
       "long.tesk:1:31: error: m\n"
       "    1 | abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz01234567\n"
       "      |                               ^~\n"},
      {"one column less: cut after", 67, 2, 4,
       "long.tesk:1:3: error: m\n"
       "    1 | abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz0123...\n"
       "      |   ^~\n"},
      {"in the middle: cut both ends", 37, 30, 32,
       "long.tesk:1:31: error: m\n"
       "    1 | ...uvwxyzabcdefghijklmnopq...\n"
       "      |              ^~\n"},
      {"near the end: cut before", 37, 58, 60,
       "long.tesk:1:59: error: m\n"
       "    1 | ...jklmnopqrstuvwxyz01234567\n"
       "      |                           ^~\n"},
      {"at the end of the line", 37, 60, 60,
       "long.tesk:1:61: error: m\n"
       "    1 | ...jklmnopqrstuvwxyz01234567\n"
       "      |                             ^\n"},
      {"range wider than the screen starts at its start", 37, 10, 50,
       "long.tesk:1:11: error: m\n"
       "    1 | ...klmnopqrstuvwxyzabcdefg...\n"
       "      |    ^~~~~~~~~~~~~~~~~~~~~~~\n"},
      {"a screen narrower than the gutter keeps the caret", 5, 30, 32,
       "long.tesk:1:31: error: m\n"
       "    1 | ...e...\n"
       "      |    ^\n"},
  };
  for (const Case &test : cases) {
    RenderOptions options;
    options.screenWidth = test.screenWidth;
    // Far below the 60 columns that the first case shows in full, so the test fails if this limit
    // is still applied next to a screen width.
    options.maxLineWidth = 10;
    std::string text =
        render(Diagnostic(DiagnosticSeverity::Error, at(id, test.begin, test.end), "m"), options);
    EXPECT_EQ(text, test.expected) << test.name;
    // The gutter alone takes 8 columns, so rows cannot fit a narrower screen.
    if (test.screenWidth < 8) continue;
    // Starts after the first newline because the header row is not held to the screen width. The
    // text is ASCII, so bytes equal columns here.
    for (size_t start = text.find('\n') + 1, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      EXPECT_LE(end - start, test.screenWidth)
          << test.name << ": " << text.substr(start, end - start);
    }
  }
}

TEST_F(RendererTest, MebibyteLineIsCutToTheDefaultWidth) {
  std::string line(1 << 20, 'x');
  // Replaces eight bytes with eight, so the line keeps its length and the token starts at byte
  // 700000, reported as column 700001.
  line.replace(700000, 8, "calc.add");
  unsigned id = sources.addBuffer("huge.tesk", line);
  // With default options the window is 96 + 8 + 96 = 200 columns. The caret row needs three more
  // spaces than the 96 to get past the leading "...".
  std::string expected = "huge.tesk:1:700001: error: m\n    1 | ..." + std::string(96, 'x') +
                         "calc.add" + std::string(96, 'x') + "...\n      |    " +
                         std::string(96, ' ') + "^~~~~~~~\n";
  EXPECT_EQ(render(Diagnostic(DiagnosticSeverity::Error, at(id, 700000, 700008), "m")), expected);
}

// A terminal for the automatic colour choice: a pseudo-terminal in raw mode, so what is written
// to its far end comes back unchanged.
class Terminal {
 public:
  Terminal() {
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    master = posix_openpt(O_RDWR | O_NOCTTY);
    // Both calls must succeed before the other end can be opened. On failure `slave` stays -1,
    // isOpen() returns false and the test is skipped.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    termios mode;
    if (slave < 0 || tcgetattr(slave, &mode) != 0) return;
    // Raw mode switches off output processing, which could otherwise turn each "\n" into "\r\n"
    // and break the comparison.
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
  }
  // Both ends belong to this object, so a stream opened on `slave` must not close it.
  ~Terminal() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  bool isOpen() const { return slave >= 0; }
  std::string read() {
    std::string out;
    char buffer[256];
    pollfd ready = {master, POLLIN, 0};
    // While `slave` is open the terminal gives no end of file, so 100 ms without new data counts
    // as the end of the output. Call this after the writing is done.
    while (poll(&ready, 1, 100) > 0) {
      // The leading :: is needed, as the member function of the same name would hide the system
      // call.
      ssize_t n = ::read(master, buffer, sizeof(buffer));
      if (n <= 0) break;
      out.append(buffer, size_t(n));
    }
    return out;
  }

  // -1 means not opened, which lets the destructor run after a constructor that returned early.
  int master = -1, slave = -1;
};

TEST_F(RendererTest, AutomaticColourOnlyOnATerminalWithoutNoColor) {
  Diagnostic error(DiagnosticSeverity::Error, SMRange(), "m");
  const std::string plain = "error: m\n";
  const std::string coloured = "\x1b[1;31merror:\x1b[0m\x1b[1m m\x1b[0m\n";
  std::string text;
  raw_string_ostream stringStream(text);
  EXPECT_FALSE(stringStream.isTerminal());
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  {
    // `true` hands the write end to the stream, which closes it at the end of the block; only the
    // read end is closed by hand.
    raw_fd_ostream pipeStream(pipeEnds[1], true);
    EXPECT_FALSE(pipeStream.isTerminal());
  }
  close(pipeEnds[0]);

  Terminal terminal;
  // Leaves the test before NO_COLOR is touched, so there is nothing to restore on this path.
  if (!terminal.isOpen()) GTEST_SKIP() << "no pseudo-terminal on this machine";
  const char *saved = getenv("NO_COLOR");
  // Copied because the setenv and unsetenv calls below may invalidate the string getenv returned.
  // Afterwards `saved` is only tested for null.
  std::string savedValue = saved ? saved : "";
  struct Case {
    const char *noColor;  // null: unset
    std::string expected;
  } cases[] = {{nullptr, coloured}, {"", coloured}, {"1", plain}};
  for (const Case &test : cases) {
    if (test.noColor)
      setenv("NO_COLOR", test.noColor, 1);
    else
      unsetenv("NO_COLOR");
    // `false` leaves the descriptor open, as each round of the loop uses it again.
    raw_fd_ostream terminalStream(terminal.slave, false, 0);
    EXPECT_TRUE(terminalStream.isTerminal());
    // Called directly, since the fixture's render() would replace Auto with Never.
    renderDiagnostic(terminalStream, sources, error);
    // The stream is still alive at this point, so the output must have reached the terminal by the
    // time renderDiagnostic returns.
    EXPECT_EQ(terminal.read(), test.expected) << (test.noColor ? test.noColor : "unset");
    // Runs under each NO_COLOR setting, so the final check expects three plain copies: a string
    // stream gets no colour whatever the variable says.
    renderDiagnostic(stringStream, sources, error);
  }
  if (saved)
    setenv("NO_COLOR", savedValue.c_str(), 1);
  else
    unsetenv("NO_COLOR");
  EXPECT_EQ(text, plain + plain + plain);
}

class HandlerTest : public RendererTest {
 protected:
  // `context` is built from qorvContext, which is therefore declared first and destroyed last.
  HandlerTest() : context(qorvContext) {}
  qorv::Context qorvContext;
  Context context;
};

TEST_F(HandlerTest, PrinterRendersCountsAndPutsThePreviousHandlerBack) {
  unsigned earlier = 0;
  // Counts what gets past the printer: it must stay 0 while the printer is installed and reach 1
  // with the emission after the printer is gone.
  context.getDiagnosticEngine().setHandlerFn([&](Diagnostic &) { ++earlier; });
  std::string out;
  raw_string_ostream os(out);
  {
    RenderOptions options;
    options.color = Color::Never;
    DiagnosticPrinter printer(context, sources, os, options);
    DiagnosticEngine &engine = context.getDiagnosticEngine();
    // The temporary from emitError delivers itself at the end of the full statement, so a note
    // chained in the same statement is still included.
    engine.emitError(rangeOf("root"), "first").attachNote("here", rangeOf("b"));
    engine.emitWarning(rangeOf("calc.add"), "second");
    engine.emitError(SMRange(), "third");
    engine.emitRemark(rangeOf("Commute"), "fourth");
    // "first" and "third" count as errors, the latter even without a location. The remark and the
    // attached note enter neither count.
    EXPECT_EQ(printer.getNumErrors(), 2u);
    EXPECT_EQ(printer.getNumWarnings(), 1u);
  }
  EXPECT_EQ(out,
            "module.tesk:2:7: error: first\n"
            "    2 |   let root = op<calc.add>(a: Value, b: Value);\n"
            "      |       ^~~~\n"
            "module.tesk:2:37: note: here\n"
            "    2 |   let root = op<calc.add>(a: Value, b: Value);\n"
            "      |                                     ^\n"
            "module.tesk:2:17: warning: second\n"
            "    2 |   let root = op<calc.add>(a: Value, b: Value);\n"
            "      |                 ^~~~~~~~\n"
            "error: third\n"
            "module.tesk:1:9: remark: fourth\n"
            "    1 | Pattern Commute {\n"
            "      |         ^~~~~~~\n");
  EXPECT_EQ(earlier, 0u);
  context.getDiagnosticEngine().emitError(SMRange(), "after");
  EXPECT_EQ(earlier, 1u);
}

// `lineColumns` is line, column, end line, end column, counted from 1 with the end column one past
// the last byte. `notes` counts direct notes only, so nested ones need a call of their own.
void expectCollected(const CollectedDiagnostic &got, DiagnosticSeverity severity,
                     const std::string &message, const std::string &bufferName,
                     std::vector<unsigned> lineColumns, size_t notes) {
  EXPECT_EQ(got.severity, severity) << message;
  EXPECT_EQ(got.message, message);
  EXPECT_EQ(got.bufferName, bufferName) << message;
  EXPECT_EQ((std::vector<unsigned>{got.line, got.column, got.endLine, got.endColumn}), lineColumns)
      << message;
  EXPECT_EQ(got.notes.size(), notes) << message;
}

TEST_F(HandlerTest, CollectorKeepsResolvedDiagnosticsPastTheContext) {
  static const char foreign[] = "x";
  unsigned other = sources.addBuffer("other.tesk", "let b;\n");
  std::vector<CollectedDiagnostic> kept;
  {
    // This context and the collector end with the block while `kept` is read after it, so a
    // collected entry must not depend on either.
    qorv::Context innerQorv;
    Context inner(innerQorv);
    DiagnosticCollector collector(inner, sources);
    DiagnosticEngine &engine = inner.getDiagnosticEngine();
    SMRange twoLines(rangeOf("root").Start, rangeOf("calc.const").End);
    InFlightDiagnostic diag = engine.emitError(twoLines, "spans lines");
    diag.attachNote("outer", rangeOf("Value", 1)).attachNote("inner", at(other, 4, 5));
    // A named diagnostic would otherwise be delivered at the end of the block, after the copy into
    // `kept`. Reporting it here also makes it entry 0.
    diag.report();
    engine.emitWarning(SMRange(rangeOf("a = op").Start, at(other, 0, 0).Start), "into another");
    // A pointer outside the buffers is collected like a missing location, with no buffer name and
    // zeros for the positions.
    engine.emitRemark(SMRange(SMLoc::getFromPointer(foreign), SMLoc()), "foreign");
    engine.emitError(SMRange(), "unlocated");
    kept = collector.getDiagnostics();
  }
  ASSERT_EQ(kept.size(), 4u);
  expectCollected(kept[0], DiagnosticSeverity::Error, "spans lines", "module.tesk", {2, 7, 3, 23},
                  1);
  expectCollected(kept[0].notes[0], DiagnosticSeverity::Note, "outer", "module.tesk",
                  {2, 40, 2, 45}, 1);
  expectCollected(kept[0].notes[0].notes[0], DiagnosticSeverity::Note, "inner", "other.tesk",
                  {1, 5, 1, 6}, 0);
  expectCollected(kept[1], DiagnosticSeverity::Warning, "into another", "module.tesk",
                  {3, 6, 3, 25}, 0);
  expectCollected(kept[2], DiagnosticSeverity::Remark, "foreign", "", {0, 0, 0, 0}, 0);
  expectCollected(kept[3], DiagnosticSeverity::Error, "unlocated", "", {0, 0, 0, 0}, 0);
}

}  // namespace
