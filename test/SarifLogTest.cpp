#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/DiagnosticRenderer.h"

namespace {

using namespace vorn;
using namespace vorn::tesk::ast;

std::string sarif(const SourceManager &sources, ArrayRef<CollectedDiagnostic> diagnostics) {
  std::string out;
  raw_string_ostream os(out);
  writeSarifLog(os, sources, diagnostics, "tesk-check", "1.2.3");
  return out;
}

TEST(SarifLogTest, EmptyLogHasTheToolAndNoResults) {
  SourceManager sources;
  EXPECT_EQ(sarif(sources, {}),
            "{\n"
            "  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
            "  \"version\": \"2.1.0\",\n"
            "  \"runs\": [\n"
            "    {\n"
            "      \"tool\": {\"driver\": {\"name\": \"tesk-check\", \"version\": \"1.2.3\", "
            "\"informationUri\": \"urn:tesk-ast\"}},\n"
            "      \"columnKind\": \"unicodeCodePoints\",\n"
            "      \"results\": []\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

TEST(SarifLogTest, ResultsWithNotesUrisLevelsAndCodePointColumns) {
  SourceManager sources;
  // "\xC3\xA9" is one code point of two bytes: byte column 9 is code-point column 8.
  std::string text = "let x;\nlet \xC3\xA9t\xC3\xA9 = op<calc.add>;\n";
  unsigned id = sources.addBuffer(
      "my dir/m\xC3\xB6"
      "dule.tesk",
      text);
  sources.addBuffer("/abs/a:b.tesk", "x\n");
  StringRef buffer = sources.getBufferText(id);
  auto range = [&](size_t begin, size_t end) {
    return SMRange(SMLoc::getFromPointer(buffer.data() + begin),
                   SMLoc::getFromPointer(buffer.data() + end));
  };
  Diagnostic error(DiagnosticSeverity::Error, range(19, 30), "bad \"op\"\n\tname");
  error.attachNote("outer", range(11, 16)).attachNote("inner", range(4, 5));
  error.attachNote("no place", SMRange());
  std::vector<CollectedDiagnostic> diagnostics = {
      collectDiagnostic(sources, error),
      collectDiagnostic(sources, Diagnostic(DiagnosticSeverity::Warning, SMRange(), "w")),
      collectDiagnostic(sources, Diagnostic(DiagnosticSeverity::Remark, range(0, 0), "r")),
  };
  diagnostics[1].ruleId = "tesk.unused";
  CollectedDiagnostic absolute;
  absolute.severity = DiagnosticSeverity::Note;
  absolute.message = "n";
  absolute.bufferName = "/abs/a:b.tesk";
  absolute.line = absolute.endLine = 1;
  absolute.column = 1;
  absolute.endColumn = 2;
  diagnostics.push_back(absolute);
  EXPECT_EQ(
      sarif(sources, diagnostics),
      "{\n"
      "  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
      "  \"version\": \"2.1.0\",\n"
      "  \"runs\": [\n"
      "    {\n"
      "      \"tool\": {\"driver\": {\"name\": \"tesk-check\", \"version\": \"1.2.3\", "
      "\"informationUri\": \"urn:tesk-ast\"}},\n"
      "      \"columnKind\": \"unicodeCodePoints\",\n"
      "      \"results\": [\n"
      "        {\"ruleId\": \"tesk.error\", \"level\": \"error\", \"message\": {\"text\": \"bad "
      "\\\"op\\\"\\n\\tname\"},\n"
      "          \"locations\": [{\"physicalLocation\": {\"artifactLocation\": {\"uri\": "
      "\"my%20dir/m%C3%B6dule.tesk\"}, \"region\": {\"startLine\": 2, \"startColumn\": 11, "
      "\"endLine\": 2, \"endColumn\": 22}}}],\n"
      "          \"relatedLocations\": [\n"
      "            {\"id\": 1, \"physicalLocation\": {\"artifactLocation\": {\"uri\": "
      "\"my%20dir/m%C3%B6dule.tesk\"}, \"region\": {\"startLine\": 2, \"startColumn\": 5, "
      "\"endLine\": 2, \"endColumn\": 8}}, \"message\": {\"text\": \"outer\"}},\n"
      "            {\"id\": 2, \"physicalLocation\": {\"artifactLocation\": {\"uri\": "
      "\"my%20dir/m%C3%B6dule.tesk\"}, \"region\": {\"startLine\": 1, \"startColumn\": 5, "
      "\"endLine\": 1, \"endColumn\": 6}}, \"message\": {\"text\": \"inner\"}},\n"
      "            {\"id\": 3, \"message\": {\"text\": \"no place\"}}]},\n"
      "        {\"ruleId\": \"tesk.unused\", \"level\": \"warning\", \"message\": {\"text\": "
      "\"w\"}},\n"
      "        {\"ruleId\": \"tesk.remark\", \"level\": \"none\", \"message\": {\"text\": \"r\"},\n"
      "          \"locations\": [{\"physicalLocation\": {\"artifactLocation\": {\"uri\": "
      "\"my%20dir/m%C3%B6dule.tesk\"}, \"region\": {\"startLine\": 1, \"startColumn\": 1, "
      "\"endLine\": 1, \"endColumn\": 1}}}]},\n"
      "        {\"ruleId\": \"tesk.note\", \"level\": \"note\", \"message\": {\"text\": \"n\"},\n"
      "          \"locations\": [{\"physicalLocation\": {\"artifactLocation\": {\"uri\": "
      "\"file:///abs/a%3Ab.tesk\"}, \"region\": {\"startLine\": 1, \"startColumn\": 1, "
      "\"endLine\": 1, \"endColumn\": 2}}}]}\n"
      "      ]\n"
      "    }\n"
      "  ]\n"
      "}\n");
}

}  // namespace
