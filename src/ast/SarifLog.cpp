#include "ast/SarifLog.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "SeverityTable.h"
#include "support/JSONString.h"
#include "support/SafeAllocator.h"
#include "support/UTF8.h"

namespace vorn {
namespace tesk {
namespace ast {

namespace {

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

StringRef ruleIdOf(const CollectedDiagnostic &diagnostic) {
  return diagnostic.ruleId.empty() ? severityNames(diagnostic.severity).ruleId
                                   : StringRef(diagnostic.ruleId);
}

// The source behind collected diagnostics, found by buffer name: the code-point columns SARIF
// counts, the marked text and the lines around it. A name no buffer has, or a position past its
// buffer's text, has no source: its columns stay in bytes and it gets no snippet.
class SourceText {
 public:
  explicit SourceText(const SourceManager &sources) : sources(sources) {}

  // The 1-based line as it stands in the buffer, without its terminator; null when unknown.
  StringRef line(StringRef bufferName, unsigned line) {
    unsigned id = findByName(bufferName);
    if (id == 0) return StringRef();
    SMLoc start = sources.getLineStart(id, line);
    return start.isValid() ? sources.getLineText(start) : StringRef();
  }

  // The byte at a 1-based byte column of a line; null when the column is past the line's end.
  const char *at(StringRef bufferName, unsigned lineNumber, unsigned byteColumn) {
    StringRef text = line(bufferName, lineNumber);
    if (!text.data() || byteColumn == 0 || byteColumn - 1 > text.size()) return nullptr;
    return text.data() + (byteColumn - 1);
  }

  unsigned toCodePoints(StringRef bufferName, unsigned lineNumber, unsigned byteColumn) {
    const char *target = at(bufferName, lineNumber, byteColumn);
    if (!target) return byteColumn;
    StringRef text = line(bufferName, lineNumber);
    return codePointsBetween(text.data(), target) + 1;
  }

 private:
  // A well-formed sequence is one code point, and so is each byte that is not part of one,
  // since the log shows it as U+FFFD.
  static unsigned codePointsBetween(const char *begin, const char *end) {
    const auto *cur = reinterpret_cast<const unsigned char *>(begin);
    const auto *last = reinterpret_cast<const unsigned char *>(end);
    unsigned count = 0;
    for (; cur < last; ++count) {
      size_t length = detail::validUTF8Length(cur, last);
      cur += length ? length : 1;
    }
    return count;
  }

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

void writeSnippet(raw_ostream &os, const char *begin, const char *end) {
  os << ", \"snippet\": {\"text\": ";
  writeJSONString(os, StringRef(begin, end - begin));
  os << '}';
}

// The region, with the marked text as its snippet and the whole lines holding it as the context
// region, where the source is known.
void writePhysicalLocation(raw_ostream &os, const CollectedDiagnostic &diagnostic,
                           SourceText &source) {
  StringRef name = diagnostic.bufferName;
  os << "\"physicalLocation\": {\"artifactLocation\": {\"uri\": ";
  SafeString uri = nameToUri(name);
  writeJSONString(os, StringRef(uri.data(), uri.size()));
  os << "}, \"region\": {\"startLine\": " << diagnostic.line
     << ", \"startColumn\": " << source.toCodePoints(name, diagnostic.line, diagnostic.column)
     << ", \"endLine\": " << diagnostic.endLine
     << ", \"endColumn\": " << source.toCodePoints(name, diagnostic.endLine, diagnostic.endColumn);
  const char *begin = source.at(name, diagnostic.line, diagnostic.column);
  const char *end = source.at(name, diagnostic.endLine, diagnostic.endColumn);
  if (!begin || !end || end < begin) {
    os << "}}";
    return;
  }
  writeSnippet(os, begin, end);
  StringRef lastLine = source.line(name, diagnostic.endLine);
  os << "}, \"contextRegion\": {\"startLine\": " << diagnostic.line
     << ", \"startColumn\": 1, \"endLine\": " << diagnostic.endLine << ", \"endColumn\": "
     << source.toCodePoints(name, diagnostic.endLine, unsigned(lastLine.size()) + 1);
  writeSnippet(os, source.line(name, diagnostic.line).data(), lastLine.end());
  os << "}}";
}

// A rule's friendly name, the last component of its id in Pascal case ("tesk.unused-value"
// is "UnusedValue"); empty when that gives no identifier.
SafeString friendlyName(StringRef id) {
  size_t dot = std::string_view(id).rfind('.');
  StringRef last = dot == StringRef::npos ? id : id.substr(dot + 1);
  SafeString name;
  bool wordStart = true;
  for (char c : last) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool digit = c >= '0' && c <= '9';
    if (!letter && !digit) {
      wordStart = true;
      continue;
    }
    if (name.empty() && digit) return SafeString();
    name += wordStart && c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    wordStart = false;
  }
  return name;
}

// One rule per rule id the results use, in order of first use, described by the first result
// that gives a description.
void writeRules(raw_ostream &os, ArrayRef<CollectedDiagnostic> diagnostics) {
  SafeVector<StringRef> ids;
  for (const CollectedDiagnostic &diagnostic : diagnostics)
    if (std::find(ids.begin(), ids.end(), ruleIdOf(diagnostic)) == ids.end())
      ids.push_back(ruleIdOf(diagnostic));
  os << ", \"rules\": [";
  for (StringRef id : ids) {
    StringRef description;
    for (const CollectedDiagnostic &diagnostic : diagnostics) {
      if (ruleIdOf(diagnostic) != id) continue;
      if (description.empty()) description = severityNames(diagnostic.severity).ruleDescription;
      if (!diagnostic.ruleDescription.empty()) {
        description = diagnostic.ruleDescription;
        break;
      }
    }
    os << (id == ids.front() ? "\n" : ",\n") << "        {\"id\": ";
    writeJSONString(os, id);
    SafeString name = friendlyName(id);
    if (!name.empty()) os << ", \"name\": \"" << StringRef(name.data(), name.size()) << '"';
    os << ", \"shortDescription\": {\"text\": ";
    writeJSONString(os, description);
    os << "}}";
  }
  os << (ids.empty() ? "]" : "\n      ]");
}

void writeMessage(raw_ostream &os, StringRef text) {
  os << "\"message\": {\"text\": ";
  writeJSONString(os, text);
  os << '}';
}

// The notes, nested ones after their parent, as related locations numbered from 1.
void writeRelatedLocations(raw_ostream &os, const CollectedDiagnostic &diagnostic,
                           SourceText &source, unsigned &nextId) {
  for (const CollectedDiagnostic &note : diagnostic.notes) {
    if (nextId != 1) os << ',';
    os << "\n            {\"id\": " << nextId++ << ", ";
    if (note.line != 0) {
      writePhysicalLocation(os, note, source);
      os << ", ";
    }
    writeMessage(os, note.message);
    os << '}';
    writeRelatedLocations(os, note, source, nextId);
  }
}

}  // namespace

void writeSarifLog(raw_ostream &os, const SourceManager &sources,
                   ArrayRef<CollectedDiagnostic> diagnostics, StringRef toolName,
                   StringRef toolVersion, StringRef informationUri) {
  SourceText source(sources);
  os << "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
        "  \"version\": \"2.1.0\",\n  \"runs\": [\n    {\n      \"tool\": {\"driver\": {\"name\": ";
  writeJSONString(os, toolName);
  os << ", \"version\": ";
  writeJSONString(os, toolVersion);
  os << ", \"informationUri\": ";
  writeJSONString(os, informationUri);
  writeRules(os, diagnostics);
  os << "}},\n      \"columnKind\": \"unicodeCodePoints\",\n      \"results\": [";
  bool first = true;
  for (const CollectedDiagnostic &diagnostic : diagnostics) {
    os << (first ? "\n" : ",\n") << "        {\"ruleId\": ";
    first = false;
    writeJSONString(os, ruleIdOf(diagnostic));
    os << ", \"level\": \"" << severityNames(diagnostic.severity).sarifLevel << "\", ";
    writeMessage(os, diagnostic.message);
    if (diagnostic.line != 0) {
      os << ",\n          \"locations\": [{";
      writePhysicalLocation(os, diagnostic, source);
      os << "}]";
    }
    if (!diagnostic.notes.empty()) {
      os << ",\n          \"relatedLocations\": [";
      unsigned nextId = 1;
      writeRelatedLocations(os, diagnostic, source, nextId);
      os << "]";
    }
    os << '}';
  }
  os << (first ? "]\n" : "\n      ]\n") << "    }\n  ]\n}\n";
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
