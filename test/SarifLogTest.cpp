/*
 * Compares the SARIF log written for a set of diagnostics with the exact expected text, spaces and
 * line breaks included. Diagnostics are either collected from source ranges or filled in by hand,
 * then passed with their SourceManager through the sarif helper. The first two tests check whole
 * logs; the last cuts the region part out of the log to see when source text is quoted. Any change
 * to the writer's layout, key order or escaping means changing these strings too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/SarifLog.h"

namespace {

using namespace vorn;
using namespace vorn::tesk::ast;

// Fixes the tool name and version, so the expected logs can contain them literally, and collects
// the output in memory.
std::string sarif(const SourceManager &sources, ArrayRef<CollectedDiagnostic> diagnostics) {
  std::string out;
  raw_string_ostream os(out);
  writeSarifLog(os, sources, diagnostics, "tesk-check", "1.2.3");
  return out;
}

// With no diagnostics, the rules and results keys must still be there as empty arrays, and the run
// with its tool entry is still written.
TEST(SarifLogTest, EmptyLogHasTheToolAndNoResults) {
  SourceManager sources;
  EXPECT_EQ(sarif(sources, {}),
            "{\n"
            "  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
            "  \"version\": \"2.1.0\",\n"
            "  \"runs\": [\n"
            "    {\n"
            "      \"tool\": {\"driver\": {\"name\": \"tesk-check\", \"version\": \"1.2.3\", "
            "\"informationUri\": \"urn:tesk-ast\", \"rules\": []}},\n"
            "      \"columnKind\": \"unicodeCodePoints\",\n"
            "      \"results\": []\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

// One log that combines the cases: a located error with notes, a warning without a place, a remark
// with an empty range and a diagnostic filled in by hand.
TEST(SarifLogTest, ResultsWithNotesUrisLevelsAndCodePointColumns) {
  SourceManager sources;
  // "\xC3\xA9" is one code point of two bytes: byte column 9 is code-point column 8.
  std::string text = "let x;\nlet \xC3\xA9t\xC3\xA9 = op<calc.add>;\n";
  // The name is split into two literals because a hex escape takes in every hex digit that
  // follows: written in one piece, the d of dule would become part of the escape. The space and
  // the two bytes of the letter come out percent-encoded in the URI, as my%20dir/m%C3%B6dule.tesk.
  unsigned id = sources.addBuffer(
      "my dir/m\xC3\xB6"
      "dule.tesk",
      text);
  // Gives the hand-made diagnostic below a buffer of the same name, from which its snippet x is
  // taken.
  sources.addBuffer("/abs/a:b.tesk", "x\n");
  // Locations are pointers into the text held by the source manager, so the ranges are built from
  // this view and not from the local string.
  StringRef buffer = sources.getBufferText(id);
  auto range = [&](size_t begin, size_t end) {
    return SMRange(SMLoc::getFromPointer(buffer.data() + begin),
                   SMLoc::getFromPointer(buffer.data() + end));
  };
  Diagnostic error(DiagnosticSeverity::Error, range(19, 30), "bad \"op\"\n\tname");
  // The second note is attached through the result of the first call. In the log both land in one
  // flat relatedLocations list, with ids counting from 1.
  error.attachNote("outer", range(11, 16)).attachNote("inner", range(4, 5));
  // Without a range the note keeps its id and message but gets no physicalLocation.
  error.attachNote("no place", SMRange());
  // The warning has no range, so its result has no locations key at all. The remark's range is
  // empty but valid: it is written with equal start and end columns, an empty snippet and the full
  // line as context.
  std::vector<CollectedDiagnostic> diagnostics = {
      collectDiagnostic(sources, error),
      collectDiagnostic(sources, Diagnostic(DiagnosticSeverity::Warning, SMRange(), "w")),
      collectDiagnostic(sources, Diagnostic(DiagnosticSeverity::Remark, range(0, 0), "r")),
  };
  // An explicit rule id and description replace the ones derived from the severity, which the
  // other three results show, such as tesk.error.
  diagnostics[1].ruleId = "tesk.unused";
  diagnostics[1].ruleDescription = "A value that is never used.";
  CollectedDiagnostic absolute;
  absolute.severity = DiagnosticSeverity::Note;
  absolute.message = "n";
  absolute.bufferName = "/abs/a:b.tesk";
  absolute.line = absolute.endLine = 1;
  absolute.column = 1;
  absolute.endColumn = 2;
  diagnostics.push_back(absolute);
  // Rules are listed in the order in which the results first use them: error, unused, remark,
  // note. A remark maps to the level none.
  EXPECT_EQ(
      sarif(sources, diagnostics),
      "{\n"
      "  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
      "  \"version\": \"2.1.0\",\n"
      "  \"runs\": [\n"
      "    {\n"
      "      \"tool\": {\"driver\": {\"name\": \"tesk-check\", \"version\": \"1.2.3\", "
      "\"informationUri\": \"urn:tesk-ast\", \"rules\": [\n"
      "        {\"id\": \"tesk.error\", \"name\": \"Error\", \"shortDescription\": {\"text\": \"An "
      "error the tool reported.\"}},\n"
      "        {\"id\": \"tesk.unused\", \"name\": \"Unused\", \"shortDescription\": {\"text\": "
      "\"A value that is never used.\"}},\n"
      "        {\"id\": \"tesk.remark\", \"name\": \"Remark\", \"shortDescription\": {\"text\": "
      "\"A remark the tool reported.\"}},\n"
      "        {\"id\": \"tesk.note\", \"name\": \"Note\", \"shortDescription\": {\"text\": \"A "
      "note the tool reported.\"}}\n"
      "      ]}},\n"
      "      \"columnKind\": \"unicodeCodePoints\",\n"
      "      \"results\": [\n"
      "        {\"ruleId\": \"tesk.error\", \"level\": \"error\", \"message\": {\"text\": \"bad "
      "\\\"op\\\"\\n\\tname\"},\n"
      "          \"locations\": [{\"physicalLocation\": {\"artifactLocation\": {\"uri\": "
      "\"my%20dir/m%C3%B6dule.tesk\"}, \"region\": {\"startLine\": 2, \"startColumn\": 11, "
      "\"endLine\": 2, \"endColumn\": 22, \"snippet\": {\"text\": \"op<calc.add\"}}, "
      "\"contextRegion\": {\"startLine\": 2, \"startColumn\": 1, \"endLine\": 2, \"endColumn\": "
      "24, \"snippet\": {\"text\": \"let \xC3\xA9t\xC3\xA9 = op<calc.add>;\"}}}}],\n"
      "          \"relatedLocations\": [\n"
      "            {\"id\": 1, \"physicalLocation\": {\"artifactLocation\": {\"uri\": "
      "\"my%20dir/m%C3%B6dule.tesk\"}, \"region\": {\"startLine\": 2, \"startColumn\": 5, "
      "\"endLine\": 2, \"endColumn\": 8, \"snippet\": {\"text\": \"\xC3\xA9t\xC3\xA9\"}}, "
      "\"contextRegion\": {\"startLine\": 2, \"startColumn\": 1, \"endLine\": 2, \"endColumn\": "
      "24, \"snippet\": {\"text\": \"let \xC3\xA9t\xC3\xA9 = op<calc.add>;\"}}}, \"message\": "
      "{\"text\": \"outer\"}},\n"
      "            {\"id\": 2, \"physicalLocation\": {\"artifactLocation\": {\"uri\": "
      "\"my%20dir/m%C3%B6dule.tesk\"}, \"region\": {\"startLine\": 1, \"startColumn\": 5, "
      "\"endLine\": 1, \"endColumn\": 6, \"snippet\": {\"text\": \"x\"}}, \"contextRegion\": "
      "{\"startLine\": 1, \"startColumn\": 1, \"endLine\": 1, \"endColumn\": 7, \"snippet\": "
      "{\"text\": \"let x;\"}}}, \"message\": {\"text\": \"inner\"}},\n"
      "            {\"id\": 3, \"message\": {\"text\": \"no place\"}}]},\n"
      "        {\"ruleId\": \"tesk.unused\", \"level\": \"warning\", \"message\": {\"text\": "
      "\"w\"}},\n"
      "        {\"ruleId\": \"tesk.remark\", \"level\": \"none\", \"message\": {\"text\": \"r\"},\n"
      "          \"locations\": [{\"physicalLocation\": {\"artifactLocation\": {\"uri\": "
      "\"my%20dir/m%C3%B6dule.tesk\"}, \"region\": {\"startLine\": 1, \"startColumn\": 1, "
      "\"endLine\": 1, \"endColumn\": 1, \"snippet\": {\"text\": \"\"}}, \"contextRegion\": "
      "{\"startLine\": 1, \"startColumn\": 1, \"endLine\": 1, \"endColumn\": 7, \"snippet\": "
      "{\"text\": \"let x;\"}}}}]},\n"
      "        {\"ruleId\": \"tesk.note\", \"level\": \"note\", \"message\": {\"text\": \"n\"},\n"
      "          \"locations\": [{\"physicalLocation\": {\"artifactLocation\": {\"uri\": "
      "\"file:///abs/a%3Ab.tesk\"}, \"region\": {\"startLine\": 1, \"startColumn\": 1, "
      "\"endLine\": 1, \"endColumn\": 2, \"snippet\": {\"text\": \"x\"}}, \"contextRegion\": "
      "{\"startLine\": 1, \"startColumn\": 1, \"endLine\": 1, \"endColumn\": 2, \"snippet\": "
      "{\"text\": \"x\"}}}}]}\n"
      "      ]\n"
      "    }\n"
      "  ]\n"
      "}\n");
}

// The snippet and the context region, each case one located result in a log of its own.
TEST(SarifLogTest, SnippetsAndContextOnlyWhereTheSourceIsKnown) {
  SourceManager sources;
  sources.addBuffer("m.tesk", "let a = op<calc.neg>(\r\n  b);\nx\n");
  // The position fields are copied into a diagnostic as they are. region is the expected log text
  // from the region key to the end of that line, closing brackets included.
  struct Case {
    const char *what;
    const char *buffer;
    unsigned line, column, endLine, endColumn;
    const char *region;
  };
  // The raw strings use the delimiter j because the text itself contains a parenthesis followed by
  // a quote. Their backslashes are literal, matching the JSON escapes in the log. In the last
  // three cases the position is still written, but both the snippet and the context region are
  // missing.
  const Case cases[] = {
      {"over two lines", "m.tesk", 1, 9, 2, 5,
       R"j("region": {"startLine": 1, "startColumn": 9, "endLine": 2, "endColumn": 5, )j"
       R"j("snippet": {"text": "op<calc.neg>(\r\n  b)"}}, "contextRegion": {"startLine": 1, )j"
       R"j("startColumn": 1, "endLine": 2, "endColumn": 6, )j"
       R"j("snippet": {"text": "let a = op<calc.neg>(\r\n  b);"}}}}],)j"},
      {"a buffer the sources do not have", "other.tesk", 1, 1, 1, 2,
       R"j("region": {"startLine": 1, "startColumn": 1, "endLine": 1, "endColumn": 2}}}],)j"},
      {"a column past the line's end", "m.tesk", 3, 1, 3, 5,
       R"j("region": {"startLine": 3, "startColumn": 1, "endLine": 3, "endColumn": 5}}}],)j"},
      {"a line past the buffer's end", "m.tesk", 9, 1, 9, 2,
       R"j("region": {"startLine": 9, "startColumn": 1, "endLine": 9, "endColumn": 2}}}],)j"},
  };
  for (const Case &c : cases) {
    CollectedDiagnostic diagnostic;
    diagnostic.message = "m";
    diagnostic.bufferName = c.buffer;
    diagnostic.line = c.line;
    diagnostic.column = c.column;
    diagnostic.endLine = c.endLine;
    diagnostic.endColumn = c.endColumn;
    // The note takes over the result's own message and position, so the same region text is
    // expected twice. It also makes a relatedLocations key follow, hence the comma at the end of
    // every expected region.
    diagnostic.notes.push_back(diagnostic);
    std::string log = sarif(sources, {diagnostic});
    // The opening quote and small r keep this search from matching contextRegion.
    std::string location = log.substr(log.find("\"region\""));
    EXPECT_EQ(location.substr(0, location.find('\n')), c.region) << c.what;
    // A note's location is written the same way, closed by its physical location alone.
    std::string note = location.substr(location.find("\"region\"", 1));
    std::string expected = c.region;
    // Cuts the last three characters, which close the location object and its array. In a note the
    // message follows inside that same object, so the text differs from there on.
    expected.resize(expected.size() - std::string("}],").size());
    EXPECT_EQ(note.substr(0, expected.size()), expected) << c.what << ", as a note";
  }
}

}  // namespace
