/*
 * Tests the support library: type names, output streams, kind-based casts, function_ref and
 * implicit TypeIDs. The stream tests write the same data through unbuffered and buffered streams
 * and compare the bytes, and they use small buffers so that the boundary cases are met. Pipe shows
 * which bytes of a raw_fd_ostream have really left its buffer. The cast tests build a few AST
 * nodes and types in a context, and the TypeID tests register names in a registry reached through
 * static functions, so they use names of their own.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/Types.h"
#include "qorv/Context.h"
#include "support/Casting.h"
#include "support/FunctionRef.h"
#include "support/TypeID.h"
#include "support/TypeName.h"
#include "support/raw_ostream.h"

// At global scope on purpose: their names have no namespace part.
struct SupportTestGlobalClass {};
// Gives the tests a type name that contains both a type argument and a number.
template <typename T, int N>
struct SupportTestBox {};

namespace {

using namespace vorn;
using namespace vorn::tesk::ast;

TEST(SupportTest, GetTypeNameGivesTheQualifiedName) {
  EXPECT_EQ(getTypeName<vorn::tesk::ast::Module>(), "vorn::tesk::ast::Module");
  EXPECT_EQ(getTypeName<vorn::tesk::ast::detail::TypeStorage>(),
            "vorn::tesk::ast::detail::TypeStorage");
  EXPECT_EQ(getTypeName<SupportTestGlobalClass>(), "SupportTestGlobalClass");
  // The extra parentheses keep the preprocessor from taking the comma between the template
  // arguments as a separator of macro arguments.
  EXPECT_EQ((getTypeName<SupportTestBox<SupportTestGlobalClass, 3>>()),
            "SupportTestBox<SupportTestGlobalClass, 3>");
  EXPECT_EQ(getTypeName<vorn::ArrayRef<int>>(), "vorn::ArrayRef<int>");
}

TEST(SupportTest, StringStreamAppendsAndIsCurrentAfterEachWrite) {
  std::string text = "pre:";
  raw_string_ostream os(text);
  // str returns the very string given to the constructor, not a copy.
  EXPECT_EQ(&os.str(), &text);
  os << "ab";
  EXPECT_EQ(text, "pre:ab");
  os << 'c';
  EXPECT_EQ(text, "pre:abc");
  // Only the given length counts, so "xy" is written although the literal goes on.
  os.write("xyz", 2);
  EXPECT_EQ(text, "pre:abcxy");
  os << std::string(3, '-') << StringRef("tail", 2) << 12;
  EXPECT_EQ(text, "pre:abcxy---ta12");
  // A null pointer is acceptable together with length 0 and leaves the text unchanged.
  os.write(nullptr, 0);
  EXPECT_EQ(text, "pre:abcxy---ta12");
}

TEST(SupportTest, StreamFormatsTextNumbersAndPointers) {
  // The callback takes the base class, so one case can run through every kind of stream below.
  struct Case {
    std::function<void(raw_ostream &)> write;
    std::string expected;
  };
  // Covers the points where formatting changes form: a null C string writes nothing while a null
  // pointer prints 0x0, a NUL character is written as a byte, and the minimum values have no
  // positive counterpart in their own type. The long and pointer limits assume 64 bits.
  const Case cases[] = {
      {[](raw_ostream &os) { os << StringRef("a\0b", 3); }, std::string("a\0b", 3)},
      {[](raw_ostream &os) { os << "c string"; }, "c string"},
      {[](raw_ostream &os) { os << static_cast<const char *>(nullptr); }, ""},
      {[](raw_ostream &os) { os << 'q' << '\0'; }, std::string("q\0", 2)},
      {[](raw_ostream &os) { os << 0; }, "0"},
      {[](raw_ostream &os) { os << -1; }, "-1"},
      {[](raw_ostream &os) { os << INT_MIN; }, "-2147483648"},
      {[](raw_ostream &os) { os << 1234567890; }, "1234567890"},
      {[](raw_ostream &os) { os << LONG_MIN; }, "-9223372036854775808"},
      {[](raw_ostream &os) { os << LONG_MAX; }, "9223372036854775807"},
      {[](raw_ostream &os) { os << LLONG_MIN; }, "-9223372036854775808"},
      {[](raw_ostream &os) { os << 0ul; }, "0"},
      {[](raw_ostream &os) { os << ULONG_MAX; }, "18446744073709551615"},
      {[](raw_ostream &os) { os << UINT_MAX; }, "4294967295"},
      {[](raw_ostream &os) { os << size_t(1000); }, "1000"},
      {[](raw_ostream &os) { os << reinterpret_cast<void *>(0x1234); }, "0x1234"},
      {[](raw_ostream &os) { os << static_cast<const void *>(nullptr); }, "0x0"},
      {[](raw_ostream &os) { os << reinterpret_cast<const void *>(0xABCDEF0123456789); },
       "0xabcdef0123456789"},
      {[](raw_ostream &os) { os << reinterpret_cast<const void *>(UINTPTR_MAX); },
       "0xffffffffffffffff"},
      {[](raw_ostream &os) { os << reinterpret_cast<int *>(0x10); }, "0x10"},
  };
  // Unbuffered; buffered with room for any number; buffered with less room than an address.
  for (size_t bufferSize : {size_t(0), size_t(4096), size_t(5)}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.expected + " through a buffer of " + std::to_string(bufferSize));
      std::string text;
      std::unique_ptr<raw_ostream> os;
      if (bufferSize == 0)
        os = std::make_unique<raw_string_ostream>(text);
      else
        os = std::make_unique<raw_buffered_string_ostream>(text, bufferSize);
      c.write(*os);
      // Read before the stream is destroyed, so tell has to include the bytes that are still
      // buffered.
      EXPECT_EQ(os->tell(), c.expected.size());
      // Destroying the stream delivers what its buffer still holds; without this the buffered
      // cases would compare an incomplete text. The string is declared first and so outlives the
      // stream.
      os.reset();
      EXPECT_EQ(text, c.expected);
    }
  }
}

// An address goes straight into the buffer only when its longest form fits; around that edge
// it must neither spill past the buffer nor lose digits.
TEST(SupportTest, AddressesNearTheEndOfTheBuffer) {
  const size_t bufferSize = 64;
  // The longest form has 18 characters, "0x" and 16 digits; the shortest has 3.
  const void *longest = reinterpret_cast<const void *>(UINTPTR_MAX);
  const void *shortest = reinterpret_cast<const void *>(0x7);
  // Runs across the edge at 18: with room 18 the first address fills the buffer exactly, with 17
  // it is one character short, and with 20 it leaves 2 characters, too few for the following
  // "0x7".
  for (size_t room = 0; room <= 20; ++room) {
    SCOPED_TRACE(room);
    std::string text;
    {
      raw_buffered_string_ostream os(text, bufferSize);
      // The dots leave exactly room bytes free in the buffer before the first address is written.
      os << std::string(bufferSize - room, '.') << longest << shortest << longest;
    }
    EXPECT_EQ(text,
              std::string(bufferSize - room, '.') + "0xffffffffffffffff0x70xffffffffffffffff");
  }
}

TEST(SupportTest, BufferedStringStreamCatchesUpOnFlushStrAndDestruction) {
  std::string text = "pre:";
  {
    raw_buffered_string_ostream os(text, 16);
    // Six characters fit in the 16-byte buffer, so the string stays as it was.
    os << "abc" << 'd' << 42;
    EXPECT_EQ(text, "pre:");
    // The position includes the text that was there before: 4 characters of "pre:" and 6 still in
    // the buffer.
    EXPECT_EQ(os.tell(), 10u);
    // str brings the string up to date before returning it, so no flush is needed here.
    EXPECT_EQ(os.str(), "pre:abcd42");
    EXPECT_EQ(&os.str(), &text);
    os << "efg";
    os.flush();
    EXPECT_EQ(text, "pre:abcd42efg");
    // 40 characters exceed the buffer, and "tail" comes after them. The position is 13 + 40 + 4 =
    // 57, and the destructor delivers whatever is left.
    os << std::string(40, 'x') << "tail";
    EXPECT_EQ(os.tell(), 57u);
  }
  EXPECT_EQ(text, "pre:abcd42efg" + std::string(40, 'x') + "tail");

  std::string direct;
  // A buffer size of 0 makes each write reach the string at once.
  raw_buffered_string_ostream unbuffered(direct, 0);
  unbuffered << "now";
  EXPECT_EQ(direct, "now");
}

// Writes of every short length, each class of copy, at every offset in a small buffer.
TEST(SupportTest, BufferedWritesOfEveryLengthKeepTheirBytes) {
  std::string source;
  // 64 different characters, starting at '!', so a byte copied from or to the wrong place changes
  // the text.
  for (int i = 0; i < 64; ++i) source += char('!' + i);
  // With 7 most lengths exceed the whole buffer, with 40 the longest write equals it, and 4096 is
  // never filled, since all writes together make 3 * 820 = 2460 bytes.
  for (size_t bufferSize : {size_t(7), size_t(40), size_t(4096)}) {
    SCOPED_TRACE(bufferSize);
    std::string text, expected;
    {
      raw_buffered_string_ostream os(text, bufferSize);
      for (size_t length = 0; length <= 40; ++length) {
        for (size_t start = 0; start < 3; ++start) {
          // Reads at most up to index 41 of the 64 characters. Repeating each length three times
          // also shifts the offset in the buffer at which the following writes begin.
          os.write(source.data() + start, length);
          expected.append(source, start, length);
        }
      }
      EXPECT_EQ(os.tell(), expected.size());
    }
    EXPECT_EQ(text, expected);
  }
}

// The printer writes into a buffer directly when there is room: deep lines (more levels than
// one prefix write holds) through small buffers must give the text the unbuffered stream gets.
TEST(SupportTest, DumpThroughABufferedStreamIsTheUnbufferedDump) {
  // Declared before the AST context that is built on it, so it is destroyed after that context.
  qorv::Context qorvContext;
  Context context(qorvContext);
  Type value = ValueType::get(context);
  Expr *expr = AttributeExpr::create(context, {}, "leaf");
  // Two levels per call: the deepest lines have more levels than one prefix write holds.
  for (int i = 0; i < 70; ++i) {
    Expr *member = MemberAccessExpr::create(context, {}, expr, "m", value);
    Expr *argument = AttributeExpr::create(context, {}, std::to_string(i));
    // The call becomes the inner expression of the next round, wrapped by the next member access.
    // After 70 rounds the leaf lies below 140 nested nodes.
    expr = CallExpr::create(context, {}, member, {argument}, TupleType::get(context, {value}));
  }
  std::string expected;
  raw_string_ostream unbuffered(expected);
  expr->print(unbuffered);
  // Makes sure that the dump is longer than the largest buffer used below, so that even 4096 bytes
  // fill up at least once.
  ASSERT_GT(expected.size(), 10000u);
  // A buffer of 1 byte leaves hardly any room for direct writing, while 4096 allows it nearly
  // throughout. All sizes must give the same text.
  for (size_t bufferSize : {size_t(1), size_t(19), size_t(100), size_t(4096)}) {
    SCOPED_TRACE(bufferSize);
    std::string text;
    {
      raw_buffered_string_ostream os(text, bufferSize);
      expr->print(os);
    }
    EXPECT_EQ(text, expected);
  }
}

// A pipe whose read end never blocks, so a test sees exactly what has reached the descriptor.
class Pipe {
 public:
  // Uses EXPECT because the ASSERT macros return from the function, which a constructor does not
  // permit.
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    readFd = fds[0];
    writeFd = fds[1];
    ::fcntl(readFd, F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    ::close(readFd);
    // A test sets writeFd to -1 when a stream has already closed it. Closing the number again
    // could hit an unrelated descriptor that has since been given the same one.
    if (writeFd >= 0) ::close(writeFd);
  }
  // Everything delivered since the last call; `closed` tells whether the write end is gone.
  std::string drain(bool *closed = nullptr) {
    std::string out;
    char chunk[4096];
    for (;;) {
      // Three outcomes matter: a positive count is data, 0 means that every write end is closed,
      // and -1 is what an open but empty non-blocking pipe returns.
      ssize_t got = ::read(readFd, chunk, sizeof(chunk));
      if (got > 0) {
        out.append(chunk, size_t(got));
        continue;
      }
      if (closed) *closed = got == 0;
      return out;
    }
  }

  // Owned by the Pipe and public so that tests can hand writeFd to a stream. A value of -1 in
  // writeFd means there is nothing left to close.
  int readFd = -1, writeFd = -1;
};

TEST(SupportTest, FdStreamHoldsBytesInItsBufferUntilFlush) {
  Pipe pipe;
  // The false leaves closing the descriptor to the Pipe, and 64 is the buffer size.
  raw_fd_ostream os(pipe.writeFd, false, 64);
  os << "hello" << ' ' << 42;
  // tell counts bytes written to the stream, whether or not they have reached the descriptor;
  // flushing does not change it.
  EXPECT_EQ(os.tell(), 8u);
  EXPECT_EQ(pipe.drain(), "");
  os.flush();
  EXPECT_EQ(pipe.drain(), "hello 42");
  EXPECT_EQ(os.tell(), 8u);
  // A second flush has nothing to deliver and must not send the old bytes again.
  os.flush();
  EXPECT_EQ(pipe.drain(), "");
  EXPECT_FALSE(os.hasError());
}

TEST(SupportTest, FdStreamKeepsOrderAcrossBufferBoundaries) {
  const size_t bufferSize = 16;
  Pipe pipe;
  std::string expected, received;
  {
    raw_fd_ostream os(pipe.writeFd, false, bufferSize);
    // Checks three rules after each write: tell matches what was written, the bytes delivered so
    // far are a prefix of it, and no more than one buffer is outstanding. A failing ASSERT leaves
    // only the lambda, not the test.
    auto check = [&] {
      received += pipe.drain();
      ASSERT_EQ(os.tell(), expected.size());
      ASSERT_EQ(expected.compare(0, received.size(), received), 0) << received;
      ASSERT_LE(expected.size() - received.size(), bufferSize);
    };
    auto write = [&](const std::string &piece) {
      os << piece;
      expected += piece;
      check();
    };
    write("0123456789");                  // buffered
    // With 10 bytes already buffered, the 20 new ones go past the 16-byte limit, so some bytes
    // must be delivered here.
    write(std::string(20, 'a'));          // crosses the end of the buffer
    write(std::string(bufferSize, 'b'));  // as large as the buffer
    write(std::string(1000, 'c'));        // far larger than the buffer
    for (int i = 0; i < 40; ++i) {
      char c = char('A' + i % 26);
      os << c;  // one byte at a time across several buffer fills
      expected += c;
      check();
    }
    write(std::string(bufferSize - 1, 'e'));
    // An empty write must change neither the order nor the position.
    write("");
    write(std::string(bufferSize + 1, 'f'));
    // What is left after filling the buffer up is exactly its size, or a little more.
    for (size_t extra : {0, 1, 7, 8}) {
      // The undelivered bytes are those in the buffer, so this is the free space left. It is exact
      // because check has just drained the pipe.
      size_t room = bufferSize - (expected.size() - received.size());
      // Once the buffer is filled up, 16, 17, 23 or 24 bytes of the piece remain, which straddles
      // the point where the rest no longer fits in an empty buffer.
      write(std::string(room + bufferSize + extra, char('g' + extra)));
      // A single byte after the large piece would appear too early if the rest of that piece were
      // delivered out of turn.
      os << 'z';
      expected += 'z';
      check();
    }
  }
  // The destructor flushes what was left.
  received += pipe.drain();
  EXPECT_EQ(received, expected);
}

TEST(SupportTest, FdStreamUnbufferedClosingAndErrors) {
  {
    Pipe pipe;
    // With buffer size 0 the bytes arrive in the pipe without a flush.
    raw_fd_ostream os(pipe.writeFd, false, 0);
    os << "now" << 'x';
    EXPECT_EQ(pipe.drain(), "nowx");
    EXPECT_EQ(os.tell(), 4u);
  }
  {
    Pipe pipe;
    {
      // The true hands the descriptor to the stream, whose destructor has to flush before it
      // closes; the other order would lose the text. The inner scope ends the stream before the
      // pipe is read.
      raw_fd_ostream os(pipe.writeFd, true, 64);
      os << "last words";
    }
    bool closed = false;
    EXPECT_EQ(pipe.drain(&closed), "last words");
    EXPECT_TRUE(closed);
    pipe.writeFd = -1;  // closed by the stream
  }
  {
    Pipe pipe;
    { raw_fd_ostream os(pipe.writeFd, false, 64); }
    // F_GETFD succeeds only on an open descriptor, so this shows that a stream created with false
    // has left it open.
    EXPECT_NE(::fcntl(pipe.writeFd, F_GETFD), -1);
  }
  // Writing to a read-only descriptor fails, which gives a dependable error without needing a full
  // disk or a broken pipe.
  int readOnly = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(readOnly, 0);
  {
    raw_fd_ostream os(readOnly, false, 64);
    os << "refused";
    // Seven bytes fit in the buffer, so no system call has been made yet and the failure can
    // appear only at the flush.
    EXPECT_FALSE(os.hasError());
    os.flush();
    EXPECT_TRUE(os.hasError());
  }
  ::close(readOnly);
}

TEST(SupportTest, PrintEscapedStringEscapesEverythingButPrintableAscii) {
  struct Case {
    std::string input, expected;
  };
  // A backslash is doubled and bytes outside the range from space to '~' become a backslash with
  // two uppercase hex digits, so a newline turns into \0A. Quotes stay as they are. Doubling keeps
  // a backslash in the input distinct from one that starts an escape.
  const Case cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {" ~", " ~"},  // both ends of the printable range
      {"\"quoted\"", "\"quoted\""},
      {"a\\b", "a\\\\b"},
      {"\\\\", "\\\\\\\\"},
      {"\n", "\\0A"},
      {"\t\r", "\\09\\0D"},
      {"\x1f", "\\1F"},
      {"\x7f", "\\7F"},
      {"\x80", "\\80"},
      {"\xff", "\\FF"},
      {std::string("a\0b", 3), "a\\00b"},
      {"line\\n\n", "line\\\\n\\0A"},
  };
  for (const Case &c : cases) {
    std::string text;
    raw_string_ostream os(text);
    printEscapedString(c.input, os);
    // The message gives the size only, because several inputs are not printable.
    EXPECT_EQ(text, c.expected) << "input of " << c.input.size() << " bytes";
  }
}

TEST(SupportTest, CastingOnNodesFollowsTheKindHierarchy) {
  qorv::Context qorvContext;
  Context context(qorvContext);
  SMRange loc;
  // One node for each branch of the hierarchy: an expression, a plain statement, a plain
  // declaration, a constraint declaration, and a module that belongs to none of these groups.
  AttributeExpr *attribute = AttributeExpr::create(context, loc, "42");
  CompoundStmt *compound = CompoundStmt::create(context, loc, {});
  OpNameDecl *opName = OpNameDecl::create(context, loc);
  TypeConstraintDecl *typeConstraint = TypeConstraintDecl::create(context, loc);
  Module *module = Module::create(context, SMLoc(), {});

  struct Case {
    Node *node;
    bool stmt, expr, decl, constraintDecl;
  };
  // An expression is also a statement and a constraint declaration is also a declaration, so those
  // rows have two true entries; the module has none.
  const Case cases[] = {
      {attribute, true, true, false, false}, {compound, true, false, false, false},
      {opName, false, false, true, false},   {typeConstraint, false, false, true, true},
      {module, false, false, false, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(isa<Stmt>(c.node), c.stmt);
    EXPECT_EQ(isa<Expr>(c.node), c.expr);
    EXPECT_EQ(isa<Decl>(c.node), c.decl);
    EXPECT_EQ(isa<ConstraintDecl>(c.node), c.constraintDecl);
    // On success dyn_cast must return the same node, and on failure null. The static_cast in the
    // expectation is evaluated only for nodes that really have that type.
    EXPECT_EQ(dyn_cast<Expr>(c.node), c.expr ? static_cast<Expr *>(c.node) : nullptr);
    EXPECT_EQ(dyn_cast<Decl>(c.node), c.decl ? static_cast<Decl *>(c.node) : nullptr);
    // For these leaf classes isa must accept exactly one of the five nodes.
    EXPECT_EQ(isa<AttributeExpr>(c.node), c.node == attribute);
    EXPECT_EQ(isa<Module>(c.node), c.node == module);
    EXPECT_EQ(isa<OpNameDecl>(c.node), c.node == opName);
  }

  const Node *constNode = attribute;
  auto *asExpr = cast<Expr>(constNode);
  // Checked at compile time: casting from a const pointer must not drop the const.
  static_assert(std::is_same_v<decltype(asExpr), const Expr *>);
  EXPECT_EQ(asExpr, attribute);
  EXPECT_EQ(cast<AttributeExpr>(asExpr)->getValue(), "42");
  static_assert(std::is_same_v<decltype(dyn_cast<Stmt>(constNode)), const Stmt *>);
  static_assert(std::is_same_v<decltype(dyn_cast<Stmt>(compound)), Stmt *>);
  EXPECT_EQ(dyn_cast<Stmt>(compound), compound);
  // Viewing the module as a plain Node leaves the decision to its kind at run time.
  EXPECT_EQ(dyn_cast<Stmt>(static_cast<Node *>(module)), nullptr);
  // The or_null form passes a null input through as a null result; for other inputs it behaves
  // like dyn_cast.
  EXPECT_EQ(dyn_cast_or_null<Expr>(static_cast<Node *>(nullptr)), nullptr);
  EXPECT_EQ(dyn_cast_or_null<Expr>(static_cast<Node *>(attribute)), attribute);
  EXPECT_EQ(dyn_cast_or_null<Decl>(static_cast<Node *>(attribute)), nullptr);
}

TEST(SupportTest, CastingOnTypesGivesNullHandlesOnFailure) {
  qorv::Context qorvContext;
  Context context(qorvContext);
  Type attribute = AttributeType::get(context);
  Type typeRange = TypeRangeType::get(context);

  EXPECT_TRUE(isa<AttributeType>(attribute));
  EXPECT_FALSE(isa<ValueType>(attribute));
  EXPECT_EQ(cast<AttributeType>(attribute), attribute);
  // Types are handles and not pointers, so a failed cast gives a handle without an implementation,
  // which converts to false.
  ValueType failed = dyn_cast<ValueType>(attribute);
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.getImpl(), nullptr);
  EXPECT_EQ(dyn_cast<AttributeType>(attribute), attribute);
  EXPECT_FALSE(dyn_cast_or_null<AttributeType>(Type()));
  EXPECT_FALSE(dyn_cast_or_null<ValueType>(attribute));
  EXPECT_EQ(dyn_cast_or_null<AttributeType>(attribute), attribute);

  // A type range is accepted both as its own class and as the more general RangeType, but not as
  // the sibling ValueRangeType.
  EXPECT_TRUE(isa<RangeType>(typeRange));
  EXPECT_TRUE(isa<TypeRangeType>(typeRange));
  EXPECT_FALSE(isa<ValueRangeType>(typeRange));
  EXPECT_FALSE(dyn_cast<ValueRangeType>(typeRange));
  // Comparing with a freshly requested TypeType works because the same context gives equal handles
  // for the same type.
  EXPECT_EQ(dyn_cast<RangeType>(typeRange).getElementType(), TypeType::get(context));
  EXPECT_FALSE(isa<RangeType>(attribute));
}

int addOne(int value) { return value + 1; }

TEST(SupportTest, FunctionRefCallsTheReferencedCallable) {
  function_ref<int(int)> empty;
  EXPECT_FALSE(empty);
  EXPECT_FALSE(function_ref<void()>(nullptr));

  int calls = 0;
  // Returns the running total, so the results tell whether two references share one callable.
  auto counter = [&calls](int step) { return calls += step; };
  // Bound to a named lambda, because function_ref keeps only a reference. A temporary written here
  // would be gone before the first call.
  function_ref<int(int)> ref = counter;
  EXPECT_TRUE(ref);
  EXPECT_EQ(ref(2), 2);
  function_ref<int(int)> copy = ref;
  // Gives 5 and not 3, because the copy refers to the same lambda and continues its total of 2.
  EXPECT_EQ(copy(3), 5);
  EXPECT_EQ(calls, 5);

  // A plain function works as well as a function object.
  EXPECT_EQ(function_ref<int(int)>(addOne)(41), 42);

  // The callable is referenced, not copied: its state changes are visible afterwards.
  struct Stateful {
    int seen = 0;
    void operator()() { ++seen; }
  } stateful;
  function_ref<void()> statefulRef = stateful;
  statefulRef();
  statefulRef();
  EXPECT_EQ(stateful.seen, 2);
}

TEST(SupportTest, FunctionRefPassesReferencesAndMoveOnlyValuesThrough) {
  int target = 0;
  auto assign = [](int &slot, int value) { slot = value; };
  // The reference parameter has to arrive as a reference; a copy on the way would leave target at
  // 0.
  function_ref<void(int &, int)> assignRef = assign;
  assignRef(target, 9);
  EXPECT_EQ(target, 9);

  // The return type is spelled out because a deduced one would be int, and the address comparison
  // below needs the original variable.
  auto identity = [](int &slot) -> int & { return slot; };
  function_ref<int &(int &)> identityRef = identity;
  EXPECT_EQ(&identityRef(target), &target);

  // Takes its argument by value and a unique_ptr cannot be copied, so the call has to move it all
  // the way through.
  auto take = [](std::unique_ptr<int> owned) { return *owned; };
  function_ref<int(std::unique_ptr<int>)> takeRef = take;
  EXPECT_EQ(takeRef(std::make_unique<int>(17)), 17);

  const std::string text = "abc";
  // Returns the address of its argument, so equality with &text proves that no temporary string
  // was made along the way.
  auto address = [](const std::string &value) { return &value; };
  function_ref<const std::string *(const std::string &)> addressRef = address;
  EXPECT_EQ(addressRef(text), &text);
}

TEST(SupportTest, ImplicitTypeIDsAreEqualExactlyForEqualNames) {
  using vorn::detail::FallbackTypeIDResolver;
  std::string first = "SupportTest.registry.alpha";
  std::string second(first.begin(), first.end());
  // Guards the next check: with two separate buffers, equal identities can only come from equal
  // characters.
  ASSERT_NE(first.data(), second.data());
  TypeID alpha = FallbackTypeIDResolver::registerImplicitTypeID(first);
  EXPECT_EQ(FallbackTypeIDResolver::registerImplicitTypeID(second), alpha);
  EXPECT_NE(alpha.getAsOpaquePointer(), nullptr);
  // Names that differ in the case of one letter, or in being a prefix of the other, are different
  // identities.
  EXPECT_NE(FallbackTypeIDResolver::registerImplicitTypeID("SupportTest.registry.alphA"), alpha);
  EXPECT_NE(FallbackTypeIDResolver::registerImplicitTypeID("SupportTest.registry.alph"), alpha);
  // A class's implicit identity is the one registered under its qualified name.
  EXPECT_EQ(TypeID::get<SupportTestGlobalClass>(),
            FallbackTypeIDResolver::registerImplicitTypeID("SupportTestGlobalClass"));
  // The second operand is in parentheses because of the comma between its template arguments.
  EXPECT_NE(TypeID::get<SupportTestGlobalClass>(), (TypeID::get<SupportTestBox<int, 1>>()));
}

TEST(SupportTest, AnImplicitTypeIDKeepsItsFirstTag) {
  using vorn::detail::FallbackTypeIDResolver;
  TypeID id = FallbackTypeIDResolver::registerImplicitTypeID("SupportTest.tags.first");
  // An identity without a tag reads as 0, so the name must be one that nothing has tagged before.
  EXPECT_EQ(FallbackTypeIDResolver::getImplicitTypeIDTag(id), 0);
  // The call returns the tag in force afterwards, so a caller learns whether its own tag or an
  // earlier one holds: 7 here, and 7 again when 9 is offered below.
  EXPECT_EQ(FallbackTypeIDResolver::tagImplicitTypeID(id, 7), 7);
  EXPECT_EQ(FallbackTypeIDResolver::getImplicitTypeIDTag(id), 7);
  // Neither another tag nor registering the name again changes it.
  EXPECT_EQ(FallbackTypeIDResolver::tagImplicitTypeID(id, 9), 7);
  EXPECT_EQ(FallbackTypeIDResolver::registerImplicitTypeID("SupportTest.tags.first"), id);
  EXPECT_EQ(FallbackTypeIDResolver::getImplicitTypeIDTag(id), 7);
  // Tags belong to one identity each.
  TypeID other = FallbackTypeIDResolver::registerImplicitTypeID("SupportTest.tags.second");
  EXPECT_EQ(FallbackTypeIDResolver::tagImplicitTypeID(other, 255), 255);
  EXPECT_EQ(FallbackTypeIDResolver::getImplicitTypeIDTag(other), 255);
  EXPECT_EQ(FallbackTypeIDResolver::getImplicitTypeIDTag(id), 7);
}

TEST(SupportTest, ImplicitTypeIDsAgreeAcrossThreads) {
  using vorn::detail::FallbackTypeIDResolver;
  const int numThreads = 16, numNames = 200;
  // Sized before the threads start and not resized afterwards. Each thread writes only its own
  // inner vector, so the results need no lock.
  std::vector<std::vector<const void *>> results(numThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < numThreads; ++t) {
    // The index is captured by value, because the loop changes t while the thread may be running.
    threads.emplace_back([t, &results] {
      std::vector<const void *> &ids = results[t];
      ids.resize(numNames);
      // Each thread walks the shared names from its own starting point.
      for (int step = 0; step < numNames; ++step) {
        // 7 and 200 have no common factor, so the 200 steps visit each name once and fill every
        // slot. Thread 1 starts at 13 and goes on with 20 and 27, so the threads register the same
        // names in different orders.
        int name = (step * 7 + t * 13) % numNames;
        std::string text = "SupportTest.threads." + std::to_string(name);
        ids[name] = FallbackTypeIDResolver::registerImplicitTypeID(text).getAsOpaquePointer();
      }
    });
  }
  // Joining comes before any reading of results, which the threads fill without synchronisation.
  for (std::thread &thread : threads) thread.join();

  // First shows that the 200 names have 200 identities in one thread, then that the other threads
  // obtained the same identity for each name.
  std::set<const void *> distinct(results[0].begin(), results[0].end());
  EXPECT_EQ(distinct.size(), size_t(numNames));
  for (int t = 1; t < numThreads; ++t) EXPECT_EQ(results[t], results[0]) << "thread " << t;
  // Registering a name again after the threads have ended still gives the identity they received.
  EXPECT_EQ(
      FallbackTypeIDResolver::registerImplicitTypeID("SupportTest.threads.5").getAsOpaquePointer(),
      results[0][5]);
}

}  // namespace
