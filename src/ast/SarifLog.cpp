#include <algorithm>
#include <cstdint>
#include <string>

#include "ast/DiagnosticRenderer.h"
#include "support/JSONString.h"
#include "support/SafeAllocator.h"
#include "support/UTF8.h"

namespace vorn {
namespace tesk {
namespace ast {

namespace {

StringRef defaultRuleId(DiagnosticSeverity severity) {
  switch (severity) {
    case DiagnosticSeverity::Error:
      return "tesk.error";
    case DiagnosticSeverity::Warning:
      return "tesk.warning";
    case DiagnosticSeverity::Note:
      return "tesk.note";
    case DiagnosticSeverity::Remark:
      return "tesk.remark";
  }
  return "tesk.error";
}

StringRef sarifLevel(DiagnosticSeverity severity) {
  switch (severity) {
    case DiagnosticSeverity::Error:
      return "error";
    case DiagnosticSeverity::Warning:
      return "warning";
    case DiagnosticSeverity::Note:
      return "note";
    case DiagnosticSeverity::Remark:
      return "none";
  }
  return "error";
}

// A buffer name as a URI reference: unreserved characters and '/' as they are, every other byte
// percent-encoded (a ':' too, so no name reads as a scheme); an absolute path becomes a file URI.
SafeString nameToUri(StringRef name) {
  static const char hexDigits[] = "0123456789ABCDEF";
  SafeString uri = name.starts_with("/") ? "file://" : "";
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                 (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                 byte == '~' || byte == '/';
    if (plain) {
      uri += c;
    } else {
      uri += '%';
      uri += hexDigits[byte >> 4];
      uri += hexDigits[byte & 15];
    }
  }
  return uri;
}

// Converts the byte columns of collected diagnostics to the code-point columns SARIF counts, by
// looking the line up in the buffer of that name. Names no buffer has keep their byte columns.
class ColumnConverter {
 public:
  explicit ColumnConverter(const SourceManager &sources) : sources(sources) {}

  unsigned toCodePoints(StringRef bufferName, unsigned line, unsigned byteColumn) {
    unsigned id = findByName(bufferName);
    if (id == 0 || byteColumn == 0) return byteColumn;
    SMLoc lineStart = sources.getLineStart(id, line);
    if (!lineStart.isValid()) return byteColumn;
    StringRef text = sources.getBufferText(id);
    const auto *cur = reinterpret_cast<const unsigned char *>(lineStart.getPointer());
    const auto *end = reinterpret_cast<const unsigned char *>(text.end());
    if (byteColumn - 1 > size_t(end - cur)) return byteColumn;
    const auto *target = cur + (byteColumn - 1);
    unsigned column = 1;
    // A well-formed sequence is one code point, and so is each byte that is not part of one,
    // since the log shows it as U+FFFD.
    while (cur < target) {
      size_t length = detail::validUTF8Length(cur, end);
      cur += length ? length : 1;
      ++column;
    }
    return column;
  }

 private:
  unsigned findByName(StringRef name) {
    if (name.empty()) return 0;
    if (lastId != 0 && sources.getBufferName(lastId) == name) return lastId;
    for (unsigned id = 1; id <= sources.getNumBuffers(); ++id)
      if (sources.getBufferName(id) == name) return lastId = id;
    return 0;
  }

  const SourceManager &sources;
  unsigned lastId = 0;
};

void writePhysicalLocation(raw_ostream &os, const CollectedDiagnostic &diagnostic,
                           ColumnConverter &columns) {
  os << "\"physicalLocation\": {\"artifactLocation\": {\"uri\": ";
  SafeString uri = nameToUri(diagnostic.bufferName);
  writeJSONString(os, StringRef(uri.data(), uri.size()));
  os << "}, \"region\": {\"startLine\": " << diagnostic.line << ", \"startColumn\": "
     << columns.toCodePoints(diagnostic.bufferName, diagnostic.line, diagnostic.column)
     << ", \"endLine\": " << diagnostic.endLine << ", \"endColumn\": "
     << columns.toCodePoints(diagnostic.bufferName, diagnostic.endLine, diagnostic.endColumn)
     << "}}";
}

void writeMessage(raw_ostream &os, StringRef text) {
  os << "\"message\": {\"text\": ";
  writeJSONString(os, text);
  os << '}';
}

// The notes, nested ones after their parent, as related locations numbered from 1.
void writeRelatedLocations(raw_ostream &os, const CollectedDiagnostic &diagnostic,
                           ColumnConverter &columns, unsigned &nextId) {
  for (const CollectedDiagnostic &note : diagnostic.notes) {
    if (nextId != 1) os << ',';
    os << "\n            {\"id\": " << nextId++ << ", ";
    if (note.line != 0) {
      writePhysicalLocation(os, note, columns);
      os << ", ";
    }
    writeMessage(os, note.message);
    os << '}';
    writeRelatedLocations(os, note, columns, nextId);
  }
}

}  // namespace

void writeSarifLog(raw_ostream &os, const SourceManager &sources,
                   ArrayRef<CollectedDiagnostic> diagnostics, StringRef toolName,
                   StringRef toolVersion, StringRef informationUri) {
  ColumnConverter columns(sources);
  os << "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
        "  \"version\": \"2.1.0\",\n  \"runs\": [\n    {\n      \"tool\": {\"driver\": {\"name\": ";
  writeJSONString(os, toolName);
  os << ", \"version\": ";
  writeJSONString(os, toolVersion);
  os << ", \"informationUri\": ";
  writeJSONString(os, informationUri);
  os << "}},\n      \"columnKind\": \"unicodeCodePoints\",\n      \"results\": [";
  bool first = true;
  for (const CollectedDiagnostic &diagnostic : diagnostics) {
    os << (first ? "\n" : ",\n") << "        {\"ruleId\": ";
    first = false;
    writeJSONString(os, diagnostic.ruleId.empty() ? defaultRuleId(diagnostic.severity)
                                                  : StringRef(diagnostic.ruleId));
    os << ", \"level\": \"" << sarifLevel(diagnostic.severity) << "\", ";
    writeMessage(os, diagnostic.message);
    if (diagnostic.line != 0) {
      os << ",\n          \"locations\": [{";
      writePhysicalLocation(os, diagnostic, columns);
      os << "}]";
    }
    if (!diagnostic.notes.empty()) {
      os << ",\n          \"relatedLocations\": [";
      unsigned nextId = 1;
      writeRelatedLocations(os, diagnostic, columns, nextId);
      os << "]";
    }
    os << '}';
  }
  os << (first ? "]\n" : "\n      ]\n") << "    }\n  ]\n}\n";
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
