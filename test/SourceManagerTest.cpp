/*
 * Checks how SourceManager registers text buffers and turns a pointer into their bytes back into a
 * buffer id, a line and column, or the text of the line. Buffers are added first, as copies or as
 * views, and locations are then formed from the bytes that getBufferText returns. Ids, lines and
 * columns count from 1, and 0 stands for a location that belongs to no buffer. The later tests
 * cover large inputs, concurrent queries, moving the manager and running out of memory.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/SourceManager.h"

namespace {

using vorn::LineColumn;
using vorn::SMLoc;
using vorn::SourceManager;
using vorn::StringRef;

// The text must be the manager's own view of a buffer: a pointer into the string given to
// addBuffer is foreign to the copy.
SMLoc at(StringRef text, size_t offset) { return SMLoc::getFromPointer(text.data() + offset); }

TEST(SourceManagerTest, BuffersGetIdsFromOneAndKeepNameAndText) {
  SourceManager sources;
  EXPECT_EQ(sources.getNumBuffers(), 0u);
  std::string borrowed = "let b;";
  std::string copied = "let a;";
  unsigned first = sources.addBuffer("a.tesk", copied);
  unsigned second = sources.addBufferView("dir/b c.tesk", borrowed);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(sources.getNumBuffers(), 2u);
  EXPECT_EQ(sources.getBufferName(1), "a.tesk");
  EXPECT_EQ(sources.getBufferName(2), "dir/b c.tesk");
  // A copy has bytes of its own; a view is the caller's bytes.
  EXPECT_NE(sources.getBufferText(1).data(), copied.data());
  EXPECT_EQ(sources.getBufferText(1), "let a;");
  EXPECT_EQ(sources.getBufferText(2).data(), borrowed.data());
  // Rewriting the caller's string shows that the first buffer does not depend on it.
  copied = "changed";
  EXPECT_EQ(sources.getBufferText(1), "let a;");
}

TEST(SourceManagerTest, FindBufferCountsTheEndAsInsideAndRejectsNullAndForeign) {
  // Three views into one array, the first two adjacent, so the boundary byte tells which wins.
  static const char storage[] = "aaaabbbb_cc";
  // The views are added out of address order, so the lookup may not assume that ids rise with
  // addresses.
  SourceManager sources;
  unsigned a = sources.addBufferView("a", StringRef(storage, 4));
  unsigned c = sources.addBufferView("c", StringRef(storage + 9, 2));
  unsigned b = sources.addBufferView("b", StringRef(storage + 4, 4));
  unsigned d = sources.addBuffer("d", "");
  // An empty buffer still has an address, where its start and its end coincide, and that address
  // must find it.
  const char *empty = sources.getBufferText(d).data();
  const char foreign[] = "elsewhere";
  // Offset 4 is both the end of a and the first byte of b, and b wins. Offset 8 is the end of b
  // with no other buffer there, so it is still b. Offset 12 lies past the end of c and finds
  // nothing.
  struct Case {
    const char *ptr;
    unsigned expected;
  } cases[] = {
      {storage, a},     {storage + 3, a}, {storage + 4, b},  {storage + 7, b},
      {storage + 8, b}, {storage + 9, c}, {storage + 11, c}, {storage + 12, 0},
      {empty, d},       {foreign, 0},     {foreign + 3, 0},  {nullptr, 0},
  };
  for (const Case &test : cases)
    EXPECT_EQ(sources.findBuffer(SMLoc::getFromPointer(test.ptr)), test.expected)
        << "offset " << (test.ptr - storage);
}

TEST(SourceManagerTest, NestedViewsFindTheInnerOneAndStillTheOuterOneAfterIt) {
  static const char storage[] = "0123456789";
  SourceManager sources;
  unsigned outer = sources.addBufferView("outer", StringRef(storage, 10));
  unsigned inner = sources.addBufferView("inner", StringRef(storage + 2, 3));
  EXPECT_EQ(sources.findBuffer(SMLoc::getFromPointer(storage + 1)), outer);
  EXPECT_EQ(sources.findBuffer(SMLoc::getFromPointer(storage + 3)), inner);
  // This is the end of inner but an ordinary byte of outer, so outer wins: an end counts only
  // where no buffer holds the byte itself.
  EXPECT_EQ(sources.findBuffer(SMLoc::getFromPointer(storage + 5)), outer);
  EXPECT_EQ(sources.findBuffer(SMLoc::getFromPointer(storage + 9)), outer);
  EXPECT_EQ(sources.findBuffer(SMLoc::getFromPointer(storage + 10)), outer);
}

TEST(SourceManagerTest, LineColumnAndLineTextTable) {
  struct Case {
    const char *name;
    // A std::string with an explicit length, since a plain C string would end at the first NUL
    // byte.
    std::string text;
    size_t offset;
    unsigned line, column;
    std::string lineText;
  } cases[] = {
      {"first byte", "ab\ncd\n", 0, 1, 1, "ab"},
      {"on the newline", "ab\ncd\n", 2, 1, 3, "ab"},
      {"second line", "ab\ncd\n", 4, 2, 2, "cd"},
      {"after the last newline", "ab\ncd\n", 6, 3, 1, ""},
      {"last line without newline", "ab\ncd", 4, 2, 2, "cd"},
      {"end of last line", "ab\ncd", 5, 2, 3, "cd"},
      {"crlf terminator", "ab\r\ncd\r\n", 5, 2, 2, "cd"},
      {"on the cr", "ab\r\ncd\r\n", 2, 1, 3, "ab"},
      {"lone cr is text", "ab\rcd", 4, 1, 5, "ab\rcd"},
      {"trailing cr without newline", "ab\r", 1, 1, 2, "ab\r"},
      {"only crlf", "\r\n", 0, 1, 1, ""},
      {"only crlf, end", "\r\n", 2, 2, 1, ""},
      {"empty buffer", "", 0, 1, 1, ""},
      {"empty lines", "\n\n\nx", 3, 4, 1, "x"},
      {"nul bytes", std::string("a\0b\nc\0", 6), 5, 2, 2, std::string("c\0", 2)},
  };
  for (const Case &test : cases) {
    SourceManager sources;
    unsigned id = sources.addBuffer("f", test.text);
    SMLoc loc = at(sources.getBufferText(id), test.offset);
    LineColumn position = sources.getLineColumn(loc);
    EXPECT_EQ(position.line, test.line) << test.name;
    EXPECT_EQ(position.column, test.column) << test.name;
    EXPECT_EQ(sources.getLineText(loc).str(), test.lineText) << test.name;
  }
}

TEST(SourceManagerTest, UnknownLocationsGiveZeroAndEmptyText) {
  SourceManager sources;
  sources.addBuffer("f", "abc");
  // The location is on the second line of its own text, so a line of 0 shows that nothing was
  // counted there.
  const char foreign[] = "x\ny";
  for (SMLoc loc : {SMLoc(), SMLoc::getFromPointer(foreign + 2)}) {
    LineColumn position = sources.getLineColumn(loc);
    EXPECT_EQ(position.line, 0u);
    EXPECT_EQ(position.column, 0u);
    EXPECT_TRUE(sources.getLineText(loc).empty());
  }
}

TEST(SourceManagerTest, LargeBufferAgreesWithALinearCount) {
  // Lines of varying length; every tenth position checked against counting from the start.
  std::string text;
  // Lines hold 0 to 36 letters, and each fifth one ends in a carriage return and newline.
  for (unsigned i = 0; i != 2000; ++i) text += std::string(i % 37, 'x') + (i % 5 ? "\n" : "\r\n");
  SourceManager sources;
  StringRef buffer = sources.getBufferText(sources.addBuffer("big", text));
  unsigned line = 1, column = 1;
  // The end offset is included because a location just past the last byte is valid too.
  for (size_t offset = 0; offset <= buffer.size(); ++offset) {
    if (offset % 10 == 0) {
      LineColumn position = sources.getLineColumn(at(buffer, offset));
      ASSERT_EQ(position.line, line) << offset;
      ASSERT_EQ(position.column, column) << offset;
    }
    // The newline still belongs to the line it ends, so the counters change only after its
    // position was checked. They advance at every offset, not just the queried ones.
    if (offset < buffer.size() && buffer[offset] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
}

TEST(SourceManagerTest, ConcurrentFirstQueriesBuildOneIndex) {
  std::string text;
  for (unsigned i = 0; i != 5000; ++i) text += "line\n";
  SourceManager sources;
  StringRef buffer = sources.getBufferText(sources.addBuffer("f", text));
  std::vector<std::thread> threads;
  // Sized before the threads start, so each thread writes a slot of its own and no lock is needed
  // for the results.
  std::vector<unsigned> lines(8);
  for (unsigned t = 0; t != lines.size(); ++t)
    threads.emplace_back(
        [&, t] { lines[t] = sources.getLineColumn(at(buffer, 5 * 4000 + t % 5)).line; });
  for (std::thread &thread : threads) thread.join();
  for (unsigned line : lines) EXPECT_EQ(line, 4001u);
}

TEST(SourceManagerTest, MovedManagerKeepsBuffersAndTheirBytes) {
  SourceManager sources;
  unsigned id = sources.addBuffer("f", "ab\ncd");
  const char *bytes = sources.getBufferText(id).data();
  SourceManager moved(std::move(sources));
  // The bytes must stay at their address, or locations handed out before the move would dangle.
  EXPECT_EQ(moved.getBufferText(id).data(), bytes);
  EXPECT_EQ(moved.getLineColumn(SMLoc::getFromPointer(bytes + 4)).line, 2u);
}

}  // namespace

namespace {

TEST(SourceManagerTest, LineStartByNumber) {
  SourceManager sources;
  unsigned id = sources.addBuffer("f", "ab\r\ncd\n");
  const char *text = sources.getBufferText(id).data();
  EXPECT_EQ(sources.getLineStart(id, 1).getPointer(), text);
  EXPECT_EQ(sources.getLineStart(id, 2).getPointer(), text + 4);
  EXPECT_EQ(sources.getLineStart(id, 3).getPointer(), text + 7);
  EXPECT_FALSE(sources.getLineStart(id, 0).isValid());
  EXPECT_FALSE(sources.getLineStart(id, 4).isValid());
}

// Lets the process map only `extra` bytes more than it has mapped now.
void limitAddressSpace(size_t extra) {
  // The first number in statm is the mapped size in pages. If it cannot be read, the count stays 0
  // and the limit is just the extra bytes.
  unsigned long pages = 0;
  if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + extra;
  // The hard limit is lowered as well, which an ordinary process cannot undo, so this belongs in a
  // process that is about to end.
  struct rlimit bound = {limit, limit};
  setrlimit(RLIMIT_AS, &bound);
}

// The line index is the library's own memory: when it cannot grow, the process ends with the
// library's one out-of-memory line, not with an exception escaping from a query.
TEST(SourceManagerDeathTest, LineIndexThatCannotGrowIsTheOutOfMemoryStop) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's reservations leave no room for a limit";
#endif
  // That is 67108864 lines. The 32 MiB allowed below leave half a byte for each, too little for an
  // index of line starts.
  std::string lines(size_t(64) << 20, '\n');
  SourceManager sources;
  unsigned id = sources.addBufferView("lines", lines);
  // The block runs in a child process, so the limit does not reach the other tests. The text is
  // mapped before the limit is set, which leaves the index as the large request.
  EXPECT_DEATH(
      {
        limitAddressSpace(size_t(32) << 20);
        sources.getLineStart(id, 2);
      },
      "(^|\n)tesk-ast: out of memory \\([0-9]+ bytes requested\\)\n$");
}

}  // namespace
