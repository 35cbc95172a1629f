// Each fault in a JSON text gives a null result and exactly one error, which names the JSON path
// of the offending value and, with the text registered as a buffer, points at that value.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ast/Context.h"
#include "ast/DiagnosticRenderer.h"
#include "ast/Nodes.h"
#include "ast/TreeJSON.h"
#include "qorv/Context.h"
#include "support/SourceManager.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

// A valid file: let v: Value with a value constraint; erase op<calc.add>; in a pattern.
constexpr char kValid[] =
    R"({"format":"tesk-ast","version":1,"buffers":["a.tesk"],)"
    R"("types":[{"id":0,"kind":"Value"},{"id":1,"kind":"Operation","name":"calc.add"},)"
    R"({"id":2,"kind":"Tuple","elements":[0],"names":["x"]}],)"
    R"("nodes":[{"id":0,"kind":"OpNameDecl","name":{"text":"calc.add"}},)"
    R"({"id":1,"kind":"OperationExpr","type":1,"nameDecl":0,"operands":[],"resultTypes":[],"attributes":[]},)"
    R"({"id":2,"kind":"ValueConstraintDecl","typeExpr":null},)"
    R"({"id":3,"kind":"VariableDecl","name":{"text":"v"},"type":0,"initExpr":null,"constraints":[{"constraint":2}]},)"
    R"({"id":4,"kind":"LetStmt","varDecl":3},)"
    R"({"id":5,"kind":"EraseStmt","range":{"buffer":0,"begin":2,"end":5},"rootOp":1},)"
    R"({"id":6,"kind":"CompoundStmt","children":[4,5]},)"
    R"({"id":7,"kind":"PatternDecl","name":null,"benefit":1,"recursion":false,"body":6}],"root":7})";
constexpr char kSourceText[] = "erase x;\n";

// One row of the table: a text to read and what the single error must say and where it must point.
// The rows are built once and passed to the test as its parameter.
struct Fault {
  // Becomes the last part of the test's name, so it must be unique in the table and hold nothing
  // but letters, digits and underscores, as GoogleTest requires.
  const char *name;
  // A std::string because rows are edited, joined and cut, and some hold bytes that are not valid
  // UTF-8. The expected location is a pointer into this very string.
  std::string text;
  // A message that really ended in three dots could not be checked in full here, since that ending
  // asks for a prefix match. Dots inside a message, as in the rows with long keys, are compared
  // literally.
  std::string message;    // the whole message, or its start when it ends in "..."
  // Searched as a C string from the front of the text. An empty string is found at offset 0, which
  // is how the rows NotJSON and Empty ask for the start of the text.
  const char *locatedAt;  // the error's location starts at this text's first occurrence
};

// Where a text cut short stops: the end of its last token.
constexpr const char *kAtItsEnd = nullptr;

// The name and the message in the test's listing, instead of the bytes of the struct.
void PrintTo(const Fault &fault, std::ostream *os) {
  *os << fault.name << " (" << fault.text.size() << " bytes): " << fault.message;
}

// kValid with `from` (which must occur exactly once) replaced by `to`.
std::string edit(const std::string &from, const std::string &to) {
  // Works on a copy, so each row starts again from the same valid text and carries just its own
  // change.
  std::string text = kValid;
  size_t at = text.find(from);
  // EXPECT rather than ASSERT, because the fatal form returns void and this function returns a
  // string. The table is built while the parameterized tests are registered, not inside one of
  // them, so the streamed `from` is what tells which edit went wrong.
  EXPECT_NE(at, std::string::npos) << from;
  // A second occurrence would make it unclear which value the row changes. Searching from at + 1
  // also finds an overlapping match. When the first search found nothing, npos + 1 wraps to 0, the
  // search runs over the whole text again, and this check adds no second failure.
  EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from;
  // std::string::replace throws std::out_of_range for a position of npos, which would stop the
  // whole table from being built. With the guard a missing `from` gives a failure and the unedited
  // text.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// U+FEFF in UTF-8, three bytes. The rows that start with it expect locations counted from the real
// start of the text, so the mark shifts the offending value by 3.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Builds the table. Rows go from faults of the text as a whole to faults of single values. The
// out-of-range integers sit one step past the limit: 18446744073709551616 is 2^64, and
// -9223372036854775809 is one below the least 64-bit signed integer. Depth is tested from both
// sides: the top object plus 1023 arrays makes 1024 levels, which NewerVersionAfterADeepValue
// expects to be accepted, while TooDeep puts one more object inside and expects the error there. A
// new row must cause a single error, or the test stops at its count.
std::vector<Fault> faults() {
  // A std::string copy, so that rows can call substr and find on it and join it with +. Truncated
  // keeps the first half; TruncatedBeforeWhiteSpace cuts just before "root" and then adds blank
  // space that the location must not count.
  std::string valid = kValid;
  // 4 << 20 is 4194304, the byte count the messages of the long rows give. Those messages show a
  // short prefix of the key followed by dots, so an error stays readable however long the
  // offending name is.
  const std::string longKey(4 << 20, 'k');
  // A two-byte character across the cut of a long text's shown prefix.
  std::string longAccented = "a";
  // One byte for the "a" and 1048576 characters of two bytes each make 2097153 bytes, the count
  // expected in LongUnknownKind. The single leading byte puts each two-byte character at an odd
  // offset, so that a cut at an even length falls inside one.
  for (int i = 0; i != 1 << 20; ++i) longAccented += "\xC3\xA9";
  // The prefix the message must show for longAccented. It is built in the same way, so the two
  // agree byte for byte up to the cut.
  std::string accentedPrefix = "a";
  // Fifteen characters after the "a" give 1 + 15 * 2 = 31 bytes. The sixteenth would take bytes 32
  // and 33, so a prefix of 32 bytes would end in half a character; the message has to drop that
  // character whole to stay valid UTF-8.
  for (int i = 0; i != 15; ++i) accentedPrefix += "\xC3\xA9";
  // The top-level object is the first level, so the object is the 1025th.
  const std::string deep = std::string(1023, '[') + R"({"x":[[]]})" + std::string(1023, ']');
  // The rows also fix where an error points. An unknown field is located at its key, but a field
  // that belongs to another kind at its value. A duplicate key is located at the first value given
  // for it, and a missing field at the object that lacks it. Since the first occurrence counts,
  // short values carry the bytes after them: a bare 1 would match "version":1, while 1,"begin
  // finds the buffer index. SecondByteOrderMark includes the brace for the same reason, to match
  // the second mark and not the first.
  return {
      // Faults of the text: it is not JSON, or not JSON simdjson can hold.
      {"NotJSON", "tesk-ast", "(top): the text is not JSON (...", ""},
      {"Truncated", valid.substr(0, valid.size() / 2),
       "(top): the text ends before its JSON value does (...", kAtItsEnd},
      {"TruncatedBeforeWhiteSpace", valid.substr(0, valid.find(R"("root")")) + "\n  \n",
       "(top): the text ends before its JSON value does (...", kAtItsEnd},
      {"TruncatedInAString", valid.substr(0, valid.find("calc.add") + 4),
       "(top): the text ends before its JSON value does (...", kAtItsEnd},
      {"TrailingText", valid + " garbage", "(top): the text goes on after its JSON value (...",
       "garbage"},
      {"TrailingDocument", valid + "\n{}", "(top): the text goes on after its JSON value (...",
       "{}"},
      {"MissingComma", edit(R"("recursion":false,"body")", R"("recursion":false "body")"),
       "(top): the text is not JSON (...", R"("body")"},
      {"MisspeltAtom", edit(R"("recursion":false)", R"("recursion":fals)"),
       "(top): the text is not JSON (...", "fals"},
      {"LeadingZero", edit(R"("benefit":1)", R"("benefit":01)"),
       "(top): the text is not JSON (Problem while parsing a number)", "01"},
      {"Empty", "", "(top): the text is empty (...", ""},
      {"InvalidUTF8", edit(R"("text":"v")", "\"text\":\"v\xff\""),
       "(top): the text is not valid UTF-8 (...", "\xff"},
      {"CutUTF8Sequence", edit(R"("text":"v")", "\"text\":\"v\xE2\x82\""),
       "(top): the text is not valid UTF-8 (...", "\xE2"},
      {"ControlCharacterInAString", edit(R"("text":"v")", "\"text\":\"v\tw\""),
       "(top): the text is not JSON (...", "\t"},
      {"InvalidEscape", edit(R"("text":"v")", R"("text":"v\q")"),
       "(top): the text is not JSON (Problem while parsing a string)", R"(\q)"},
      {"LoneSurrogate", edit(R"("text":"v")", R"("text":"v\ud800")"),
       "nodes[3].name.text: the escape '\\ud800' is half of a surrogate pair without its other "
       "half",
       R"(\ud800)"},
      {"LoneLowSurrogateAfterAPair", edit(R"("text":"v")", R"("text":"\ud83d\ude00\udc00")"),
       "nodes[3].name.text: the escape '\\udc00' is half of a surrogate pair without its other "
       "half",
       R"(\udc00)"},
      {"IntegerOutOfRange", edit(R"("benefit":1)", R"("benefit":18446744073709551616)"),
       "nodes[7].benefit: the integer 18446744073709551616 is out of range: the greatest is "
       "18446744073709551615",
       "18446744073709551616"},
      {"IdOutOfRange", edit(R"("children":[4,5])", R"("children":[4,99999999999999999999])"),
       "nodes[6].children[1]: the integer 99999999999999999999 is out of range: the greatest is "
       "18446744073709551615",
       "99999999999999999999"},
      {"NegativeOutOfRange", edit(R"("version":1)", R"("version":-9223372036854775809)"),
       "version: the integer -9223372036854775809 is out of range: the least is "
       "-9223372036854775808",
       "-9223372036854775809"},
      {"DoubleOutOfRange", edit(R"("benefit":1)", R"("benefit":1e400)"),
       "nodes[7].benefit: the number 1e400 is out of the range of a double", "1e400"},
      {"TooDeep", edit(R"("root":7)", R"("root":7,"deep":)" + deep),
       "(top): the text nests arrays and objects deeper than 1024 levels (...", R"({"x")"},
      {"ByteOrderMarkThenTruncated", kByteOrderMark + valid.substr(0, valid.size() / 2),
       "(top): the text ends before its JSON value does (...", kAtItsEnd},
      {"ByteOrderMarkOnly", kByteOrderMark, "(top): the text is empty (...", kAtItsEnd},
      {"SecondByteOrderMark", std::string(kByteOrderMark) + kByteOrderMark + valid,
       "(top): the text is not JSON (...", "\xEF\xBB\xBF{"},
      {"NotAnObject", "[1]", "(top): expected an object, found an array", "[1]"},
      {"WrongFormat", edit(R"("format":"tesk-ast")", R"("format":"other")"),
       "format: the format is 'other', not 'tesk-ast'", R"("other")"},
      {"NewerVersion", edit(R"("version":1)", R"("version":2)"),
       "version: version 2 is newer than this reader's version 1", "2,"},
      {"MissingTopField", edit(R"("buffers":["a.tesk"],)", ""), "(top): missing field 'buffers'",
       "{"},
      {"UnknownTopField", edit(R"("root":7)", R"("root":7,"extra":0)"),
       "extra: unknown field 'extra'", R"("extra")"},
      {"LongUnknownTopField", edit(R"("root":7)", R"("root":7,")" + longKey + R"(":0)"),
       "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk...: unknown field 'kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk...' "
       "(4194304 bytes)",
       R"("kkkk)"},
      {"LongFormat", edit(R"("format":"tesk-ast")", R"("format":")" + longKey + R"(")"),
       "format: the format is 'kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk...' (4194304 bytes), not "
       "'tesk-ast'",
       R"("kkkk)"},
      {"DuplicateTopKey", edit(R"("root":7)", R"("root":7,"root":7)"), "root: duplicate key 'root'",
       "7,\"root\""},
      {"UnknownKind", edit(R"("kind":"EraseStmt")", R"("kind":"DeleteStmt")"),
       "nodes[5].kind: unknown kind 'DeleteStmt'", R"("DeleteStmt")"},
      {"LongUnknownKind", edit(R"("kind":"EraseStmt")", R"("kind":")" + longAccented + R"(")"),
       "nodes[5].kind: unknown kind '" + accentedPrefix + "...' (2097153 bytes)", "\"a\xC3\xA9"},
      {"MissingField", edit(R"(,"recursion":false)", ""), "nodes[7]: missing field 'recursion'",
       R"({"id":7)"},
      {"FieldOfAnotherKind", edit(R"("varDecl":3)", R"("varDecl":3,"negated":true)"),
       "nodes[4].negated: field 'negated' does not belong to kind LetStmt", "true"},
      {"UnknownField", edit(R"("varDecl":3)", R"("varDecl":3,"colour":1)"),
       "nodes[4].colour: unknown field 'colour'", R"("colour")"},
      // The operation's name range is compared and hashed but is no part of the JSON form.
      {"FieldOutsideTheForm", edit(R"("nameDecl":0,)", R"("nameDecl":0,"nameLoc":1,)"),
       "nodes[1].nameLoc: unknown field 'nameLoc'", R"("nameLoc")"},
      {"LongUnknownField", edit(R"("varDecl":3)", R"("varDecl":3,")" + longKey + R"(":1)"),
       "nodes[4].kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk...: unknown field "
       "'kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk...' (4194304 bytes)",
       R"("kkkk)"},
      {"UnknownFieldOfARange", edit(R"("end":5})", R"("end":5,"colour":1})"),
       "nodes[5].range.colour: unknown field 'colour'", R"("colour")"},
      {"DuplicateKey", edit(R"("recursion":false)", R"("recursion":false,"recursion":true)"),
       "nodes[7].recursion: duplicate key 'recursion'", "false"},
      {"WrongJSONType", edit(R"("recursion":false)", R"("recursion":0)"),
       "nodes[7].recursion: expected a boolean, found an integer", "0,\"body"},
      {"IdNotIndex", edit(R"({"id":5,)", R"({"id":9,)"),
       "nodes[5].id: id 9 is not the entry's index 5", "9,"},
      {"LaterId", edit(R"("rootOp":1)", R"("rootOp":6)"),
       "nodes[5].rootOp: node 6 is not defined before it is used", "6}"},
      {"MissingId", edit(R"("children":[4,5])", R"("children":[4,40])"),
       "nodes[6].children[1]: node 40 is not defined before it is used", "40]"},
      {"NegativeId", edit(R"("rootOp":1)", R"("rootOp":-1)"),
       "nodes[5].rootOp: node id -1 is negative", "-1}"},
      {"NullRequiredChild", edit(R"("rootOp":1)", R"("rootOp":null)"),
       "nodes[5].rootOp: null where an expression is required", "null},{\"id\":6"},
      {"DeclarationWhereStatement", edit(R"("children":[4,5])", R"("children":[4,3])"),
       "nodes[6].children[1]: node 3 is VariableDecl, not a statement", "3]"},
      {"StatementWhereVariable", edit(R"("varDecl":3)", R"("varDecl":1)"),
       "nodes[4].varDecl: node 1 is OperationExpr, not a VariableDecl", "1}"},
      {"NonConstraintInConstraints", edit(R"("constraint":2)", R"("constraint":1)"),
       "nodes[3].constraints[0].constraint: node 1 is OperationExpr, not a constraint declaration",
       "1}]"},
      {"NotAnOpNameDecl",
       edit(R"("kind":"OperationExpr","type":1,"nameDecl":0)",
            R"("kind":"OperationExpr","type":1,"nameDecl":1)"),
       "nodes[1].nameDecl: node 1 is not defined before it is used", "1,\"operands"},
      {"TypeOutOfRange", edit(R"("type":0,"initExpr")", R"("type":3,"initExpr")"),
       "nodes[3].type: type 3 is out of range: 3 types are defined before it", "3,\"initExpr"},
      {"DerivedTypeDiffers", edit(R"("type":1,"nameDecl")", R"("type":0,"nameDecl")"),
       "nodes[1].type: the type differs from the one OperationExpr derives from its fields",
       "0,\"nameDecl"},
      {"TupleNamesMismatch", edit(R"("names":["x"])", R"("names":["x","y"])"),
       "types[2].names: 2 names for 1 elements", R"(["x","y"])"},
      {"LaterType", edit(R"("elements":[0])", R"("elements":[2])"),
       "types[2].elements[0]: type 2 is out of range: 2 types are defined before it", "2]"},
      {"UnknownTypeKind", edit(R"("kind":"Value")", R"("kind":"Float")"),
       "types[0].kind: unknown type kind 'Float'", R"("Float")"},
      {"LongUnknownTypeKind", edit(R"("kind":"Value")", R"("kind":")" + longKey + R"(")"),
       "types[0].kind: unknown type kind 'kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk...' (4194304 bytes)",
       R"("kkkk)"},
      {"BenefitTooLarge", edit(R"("benefit":1)", R"("benefit":70000)"),
       "nodes[7].benefit: benefit 70000 is above 65535", "70000"},
      {"FractionalBenefit", edit(R"("benefit":1)", R"("benefit":1.5)"),
       "nodes[7].benefit: expected benefit (a non-negative integer), found a number with a "
       "fraction or exponent",
       "1.5"},
      {"OffsetOutOfBuffer", edit(R"("end":5)", R"("end":99)"),
       "nodes[5].range.end: offset 99 is out of range for buffer 'a.tesk' of 9 bytes", "99}"},
      {"BufferOutOfRange", edit(R"("buffer":0)", R"("buffer":1)"),
       "nodes[5].range.buffer: buffer 1 is out of range (1 buffers)", "1,\"begin"},
      {"BeginAfterEnd", edit(R"("begin":2)", R"("begin":7)"),
       "nodes[5].range.begin: begin 7 is after end 5", "7,"},
      {"WrongLine", edit(R"("end":5})", R"("end":5,"line":2})"),
       "nodes[5].range.line: line 2 does not match offset 2, which is at line 1", "2},\"rootOp"},
      {"RootNotANode", edit(R"("root":7)", R"("root":8)"), "root: node 8 is not defined (8 nodes)",
       "8}"},
      // The search for the offending value passes over values as deep as the parser allows.
      {"NewerVersionAfterADeepValue",
       edit(R"("version":1)",
            R"("deep":)" + std::string(1023, '[') + std::string(1023, ']') + R"(,"version":2)"),
       "version: version 2 is newer than this reader's version 1", "2,"},
      // Locations after a byte order mark still point at the offending value.
      {"ByteOrderMarkThenNewerVersion", kByteOrderMark + edit(R"("version":1)", R"("version":2)"),
       "version: version 2 is newer than this reader's version 1", "2,"},
  };
}

// Holds no state of its own. The test body makes new contexts and a new source manager for each
// row, so a read that stops half way leaves nothing behind for the next row.
class TreeJSONFaultTest : public ::testing::TestWithParam<Fault> {};

// Reads the same text twice, first with it registered as a buffer and then without. The first read
// checks message and location, the second that the message does not depend on the location.
TEST_P(TreeJSONFaultTest, NullAndOneLocatedError) {
  const Fault &fault = GetParam();
  // Declared before the context that is built from it, so it is also destroyed after it.
  qorv::Context qorvContext;
  Context context(qorvContext);
  // The handler copies each diagnostic here, so they can be inspected after the read has returned.
  std::vector<Diagnostic> errors;
  context.getDiagnosticEngine().setHandlerFn([&](Diagnostic &diag) { errors.push_back(diag); });
  SourceManager sources;
  // Registered under the name in kValid's "buffers", which lets the reader check offsets and lines
  // against the text. Under another name the range would be dropped and rows such as
  // OffsetOutOfBuffer would have nothing to compare with.
  sources.addBufferView("a.tesk", kSourceText);
  // The registered text and the text passed to the reader are the same string. The location check
  // below compares pointers, not offsets, so a copy of the text in either place would make it
  // fail.
  unsigned jsonBuffer = sources.addBufferView("input.json", fault.text);
  JSONReadOptions options;
  options.sources = &sources;
  options.jsonBuffer = jsonBuffer;

  EXPECT_EQ(readTreeJSON(context, fault.text, options), nullptr);
  // Fatal, because the lines below index errors[0]. A count of 2 means the reader went on after
  // the first fault or reported it twice.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].getSeverity(), DiagnosticSeverity::Error);
  std::string message = errors[0].getMessage().str();
  StringRef expected(fault.message);
  // For "(top): the text is not JSON (..." the dots are dropped and the first 29 characters
  // compared; the rest, an explanation in parentheses, is left open. The full message is streamed
  // so that a failure shows the part that was not compared.
  if (expected.ends_with("..."))
    EXPECT_EQ(message.substr(0, expected.size() - 3), expected.drop_back(3).str()) << message;
  else
    EXPECT_EQ(message, fault.message);

  // Without a locatedAt the error belongs just past the last byte that is neither a space nor a
  // newline. For TruncatedBeforeWhiteSpace that is before the added blank lines; for
  // ByteOrderMarkOnly it is offset 3, the end of the mark.
  size_t at =
      fault.locatedAt ? fault.text.find(fault.locatedAt) : fault.text.find_last_not_of(" \n") + 1;
  // Catches a row whose locatedAt does not occur in its text, before npos is added to a pointer.
  ASSERT_NE(at, std::string::npos);
  // A bare pointer would say little in a failure, so the actual location is printed as an offset
  // into the text.
  EXPECT_EQ(errors[0].getLocation().Start.getPointer(), fault.text.data() + at)
      << "located at offset " << (errors[0].getLocation().Start.getPointer() - fault.text.data());

  // Without the buffer the same error has no location.
  errors.clear();
  // Buffer ids start at 1, so 0 stands for no buffer. The sources stay set, so ranges in the text
  // are still checked against a.tesk and the same fault is found.
  options.jsonBuffer = 0;
  EXPECT_EQ(readTreeJSON(context, fault.text, options), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  // `message` is the whole text from the first read, so this is an exact comparison even for rows
  // that gave just a prefix.
  EXPECT_EQ(errors[0].getMessage().str(), message);
  EXPECT_FALSE(errors[0].getLocation().isValid());
}

INSTANTIATE_TEST_SUITE_P(Faults, TreeJSONFaultTest, ::testing::ValuesIn(faults()),
                         [](const ::testing::TestParamInfo<Fault> &info) {
                           return std::string(info.param.name);
                         });

// As the user of a command sees them: rendered errors in a pretty file stand at the offending
// bytes, whatever the kind of fault.
TEST(TreeJSONRenderedFaultTest, ErrorsInAPrettyFileShowTheirLineAndColumn) {
  const std::string pretty = R"({
  "format": "tesk-ast",
  "version": 1,
  "buffers": [],
  "types": [],
  "nodes": [
    {"id": 0, "kind": "OpNameDecl", "name": {"text": "calc.add"}}
  ],
  "root": 0
}
)";
  // `from` must occur in the text: otherwise find gives npos and replace throws std::out_of_range.
  auto edited = [&](const std::string &from, const std::string &to) {
    std::string text = pretty;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    std::string text;
    // The whole output, compared exactly: message line, quoted source line and marker line.
    const char *rendered;
  };
  const Case cases[] = {
      {edited(R"("calc.add"}})", R"("calc.add"}, "colour": 1})"),
       "input.json:7:67: error: nodes[0].colour: unknown field 'colour'\n"
       "    7 |     {\"id\": 0, \"kind\": \"OpNameDecl\", \"name\": {\"text\": \"calc.add\"}, "
       "\"colour\": 1}\n"
       "      |                                                                   ^~~~~~~~\n"},
      {pretty.substr(0, pretty.find("  ],")),
       "input.json:7:66: error: (top): the text ends before its JSON value does (The JSON document "
       "has an improper structure: missing or superfluous commas, braces, missing keys, etc.)\n"
       "    7 |     {\"id\": 0, \"kind\": \"OpNameDecl\", \"name\": {\"text\": \"calc.add\"}}\n"
       "      |                                                                  ^\n"},
      {edited(R"("root": 0)", R"("root": 18446744073709551616)"),
       "input.json:9:11: error: root: the integer 18446744073709551616 is out of range: the "
       "greatest is 18446744073709551615\n"
       "    9 |   \"root\": 18446744073709551616\n"
       "      |           ^~~~~~~~~~~~~~~~~~~~\n"},
      {pretty + "}\n",
       "input.json:11:1: error: (top): the text goes on after its JSON value (The JSON document "
       "has "
       "an improper structure: missing or superfluous commas, braces, missing keys, etc.)\n"
       "   11 | }\n"
       "      | ^\n"},
  };
  for (const Case &c : cases) {
    qorv::Context qorvContext;
    Context context(qorvContext);
    std::vector<Diagnostic> errors;
    context.getDiagnosticEngine().setHandlerFn([&](Diagnostic &diag) { errors.push_back(diag); });
    SourceManager sources;
    JSONReadOptions options;
    options.sources = &sources;
    // The renderer finds line, column and quoted text through this buffer, so c.text must outlive
    // the call to renderDiagnostic.
    options.jsonBuffer = sources.addBufferView("input.json", c.text);
    EXPECT_EQ(readTreeJSON(context, c.text, options), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    std::string rendered;
    raw_string_ostream os(rendered);
    RenderOptions renderOptions;
    // Keeps colour sequences out of the output, whatever the terminal, so that it can be compared
    // with plain text.
    renderOptions.color = RenderOptions::Color::Never;
    renderDiagnostic(os, sources, errors[0], renderOptions);
    os.flush();
    EXPECT_EQ(rendered, c.rendered);
  }
}

// The base of the table is valid, with a byte order mark before it too, which is skipped: both
// give the same tree.
TEST(TreeJSONValidTest, TheBaseOfTheFaultTableIsValidWithOrWithoutAByteOrderMark) {
  // Index 0 holds the text written after reading without the mark, index 1 the one with it, in the
  // order of the loop.
  std::vector<std::string> written;
  for (std::string prefix : {"", kByteOrderMark}) {
    qorv::Context qorvContext;
    Context context(qorvContext);
    int errors = 0;
    context.getDiagnosticEngine().setHandlerFn([&](Diagnostic &) { ++errors; });
    SourceManager sources;
    // Needed for the EraseStmt's range to be kept and written out again, which makes the
    // comparison cover locations too.
    sources.addBufferView("a.tesk", kSourceText);
    JSONReadOptions options;
    options.sources = &sources;
    // The joined text is a temporary that is gone after this statement, so writing the tree below
    // also checks that the nodes do not depend on the text they were read from.
    Node *root = readTreeJSON(context, prefix + kValid, options);
    // Prints 0 or 3, which tells the pass without the mark from the one with it. Being fatal, it
    // also ensures that both entries of `written` exist after the loop.
    ASSERT_NE(root, nullptr) << prefix.size();
    EXPECT_TRUE(isa<PatternDecl>(root));
    EXPECT_EQ(errors, 0);
    // The stream writes straight into the new element. It ends with this pass of the loop, before
    // the next emplace_back can move the strings.
    written.emplace_back();
    raw_string_ostream os(written.back());
    JSONWriteOptions writeOptions;
    writeOptions.sources = &sources;
    writeTreeJSON(os, root, writeOptions);
  }
  // Without this, two outputs that were both empty would count as equal.
  EXPECT_NE(written[0].find(R"("kind":"PatternDecl")"), std::string::npos) << written[0];
  EXPECT_EQ(written[1], written[0]);
}

}  // namespace
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
