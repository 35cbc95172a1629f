// The reader's top level and its exact path: simdjson parses the text into its tape, then one pass
// over the tables rebuilds the types and the nodes through the public creates, each reference
// checked against the entries already built. The first fault ends the read with one error naming
// the JSON path of the value; the text is searched for that value's position only then. A read
// tries the fast path first, which gives the same tree or nothing.
#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "ErrorText.h"
#include "ParseFault.h"
#include "TreeReader.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace json {

//===----------------------------------------------------------------------===//
// The top level, buffers, ranges and types
//===----------------------------------------------------------------------===//

// RFC 8259 lets a reader ignore a byte order mark before the text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Drops at most one mark and leaves `text` viewing what follows it. `textStart` keeps the 3 bytes
// cut, so an offset into `text` plus `textStart` is the offset in the caller's text; without a
// mark it keeps its earlier value.
void TreeReader::setText(StringRef jsonText) {
  text = jsonText;
  if (text.starts_with(StringRef(kByteOrderMark.data(), kByteOrderMark.size()))) {
    textStart = kByteOrderMark.size();
    text = text.drop_front(textStart);
  }
}

// Returns the root node, or null once a fault has been reported. Everything read below is a view
// into the parser's document, so the parser has to outlive the whole pass.
Node *TreeReader::readExact(StringRef jsonText) {
  setText(jsonText);
  element top;
  if (simdjson::error_code error = parser.parse(text.data(), text.size()).get(top)) {
    ParseFault fault = findParseFault(std::string_view(text.data(), text.size()), error,
                                      parser.max_capacity(), parser.max_depth());
    // A fault without a known position is still reported, with an empty range.
    report(fault.path, fault.message,
           fault.located ? rangeInBuffer(fault.offset, fault.length) : SMRange());
    return nullptr;
  }
  SmallObject header;
  // The order of the calls matters: ranges look their buffer up in `bufferIds`, and type
  // references are checked against `types`, so both tables must be complete before the nodes are
  // read. The first call to fail skips the rest.
  if (!readHeader(top, header) || !readBuffers(header.values[kBuffers]) ||
      !readTypes(header.values[kTypes]) || !readNodes(header.values[kNodes]))
    return nullptr;
  return readRoot(header.values[kRoot]);
}

// Works in two passes, since JSON members may come in any order: the first files each value under
// its key's index, the second checks presence and judges the values in the order of kTopKeys.
bool TreeReader::readHeader(element top, SmallObject &header) {
  object fields;
  if (!readObject(top, fields)) return false;

  // Format and version are judged first: a newer file may well have other fields.
  std::string_view unknownKey;
  for (auto field : fields) {
    unsigned key = 0;
    while (key != kNumTopKeys && kTopKeys[key] != field.key) ++key;
    if (key == kNumTopKeys) {
      // Only the first unknown key is kept, to be reported once the version is accepted. Testing
      // data() rather than emptiness lets a key that is the empty string count too.
      if (!unknownKey.data()) unknownKey = field.key;
      continue;
    }
    // `present` holds one bit per key, so key 2 is bit 4. Without this test a repeated key would
    // silently replace the earlier value.
    if (header.present & (1u << key)) {
      Scope scope(*this, field.key);
      return fail("duplicate key " + quoted(field.key));
    }
    header.present |= 1u << key;
    header.values[key] = field.value;
  }
  for (unsigned key = 0; key != kNumTopKeys; ++key) {
    if (!(header.present & (1u << key))) return fail("missing field " + quoted(kTopKeys[key]));
    // The format and version checks run when the loop reaches kVersion. kFormat must therefore
    // come before kVersion in the key order, as its presence has to be established before its
    // value is read here.
    if (key != kVersion) continue;
    std::string_view format;
    {
      // The enclosing braces end this scope before the one for "version" opens; otherwise a
      // version error would be placed beneath "format".
      Scope scope(*this, "format");
      if (!readString(header.values[kFormat], format)) return false;
      if (format != "tesk-ast") return fail("the format is " + quoted(format) + ", not 'tesk-ast'");
    }
    Scope scope(*this, "version");
    uint64_t version = 0;
    if (!readUnsigned(header.values[kVersion], "version", version)) return false;
    // Accepted versions run from 1 to kFormatVersion, both included.
    if (version > kFormatVersion)
      return fail("version " + std::to_string(version) + " is newer than this reader's version " +
                  std::to_string(kFormatVersion));
    if (version == 0) return fail("version 0 is not a version of this format");
  }
  if (unknownKey.data()) {
    Scope scope(*this, unknownKey);
    return failAtKey("unknown field " + quoted(unknownKey));
  }
  return true;
}

Node *TreeReader::readRoot(element value) {
  Scope scope(*this, "root");
  uint64_t root = 0;
  if (!readUnsigned(value, "node id", root)) return nullptr;
  // The nodes are already built here, so any id below the table's size is good. With an empty
  // table even root 0 is refused.
  if (root >= nodes.size()) {
    fail("node " + std::to_string(root) + " is not defined (" + std::to_string(nodes.size()) +
         " nodes)");
    return nullptr;
  }
  return nodes[root];
}

// Fills `bufferIds` with one entry per name, in file order, so that a range's buffer index can be
// used on it directly. A name without a matching source gets 0, which is not an error.
bool TreeReader::readBuffers(element value) {
  Scope scope(*this, "buffers");
  array entries;
  if (!readArray(value, entries)) return false;
  size_t index = 0;
  for (element entry : entries) {
    Scope entryScope(*this, index++);
    std::string_view name;
    if (!readString(entry, name)) return false;
    unsigned id = 0;
    if (sources) {
      // Source buffers are numbered from 1, which leaves 0 free to mean "none". The loop stops at
      // the first match, so of several buffers with one name the lowest id wins.
      for (unsigned candidate = 1; candidate <= sources->getNumBuffers() && !id; ++candidate)
        if (sources->getBufferName(candidate) == StringRef(name)) id = candidate;
    }
    bufferIds.push_back(id);
  }
  return true;
}

// The enumerators index kRangeKeys and serve as bit numbers in `present`, so the two lists must
// keep the same order.
enum RangeKey { kBuffer, kBegin, kEnd, kLine, kColumn, kNumRangeKeys };
constexpr std::string_view kRangeKeys[] = {"buffer", "begin", "end", "line", "column"};

// Turns a pair of byte offsets into pointers into the source text. "line" and "column" may be left
// out; the other three fields are required.
bool TreeReader::readRange(element value, SMRange &out) {
  SmallObject fields;
  if (!readSmallObject(value, kRangeKeys, kNumRangeKeys, fields)) return false;
  uint64_t numbers[kNumRangeKeys] = {};
  for (unsigned key = 0; key != kNumRangeKeys; ++key) {
    element field;
    if (!takeSmall(fields, key, field)) {
      if (key == kLine || key == kColumn) continue;
      return fail("missing field " + quoted(kRangeKeys[key]));
    }
    Scope scope(*this, kRangeKeys[key]);
    if (!readUnsigned(field, key == kBuffer ? "buffer index" : "offset", numbers[key]))
      return false;
  }
  // Has to precede the lookup in `bufferIds` below, which does no check of its own.
  if (numbers[kBuffer] >= bufferIds.size()) {
    Scope scope(*this, "buffer");
    return fail("buffer " + std::to_string(numbers[kBuffer]) + " is out of range (" +
                std::to_string(bufferIds.size()) + " buffers)");
  }
  // Equal offsets pass and give an empty range at that point.
  if (numbers[kBegin] > numbers[kEnd]) {
    Scope scope(*this, "begin");
    return fail("begin " + std::to_string(numbers[kBegin]) + " is after end " +
                std::to_string(numbers[kEnd]));
  }
  unsigned buffer = bufferIds[numbers[kBuffer]];
  // Without the source text the offsets cannot be resolved, so the node simply gets no location.
  // Its offsets, line and column are then not compared with anything further.
  if (!buffer) {
    out = SMRange();
    return true;
  }
  // `sources` cannot be null here: readBuffers stores a nonzero id only when it has sources.
  StringRef bufferText = sources->getBufferText(buffer);
  // One test covers both ends, since begin is known not to exceed end. An end equal to the size is
  // allowed: in a buffer of 10 bytes, 10 passes and 11 fails.
  if (numbers[kEnd] > bufferText.size()) {
    Scope scope(*this, "end");
    return fail("offset " + std::to_string(numbers[kEnd]) + " is out of range for buffer " +
                quoted(sources->getBufferName(buffer)) + " of " +
                std::to_string(bufferText.size()) + " bytes");
  }
  out = SMRange(SMLoc::getFromPointer(bufferText.data() + numbers[kBegin]),
                SMLoc::getFromPointer(bufferText.data() + numbers[kEnd]));
  // Line and column are for people, but a file that states them must state them right.
  if (fields.present & ((1u << kLine) | (1u << kColumn))) {
    // Both numbers describe the start of the range, so one lookup serves the two comparisons.
    LineColumn position = sources->getLineColumn(out.Start);
    for (unsigned key : {kLine, kColumn}) {
      if (!(fields.present & (1u << key))) continue;
      uint64_t expected = key == kLine ? position.line : position.column;
      if (numbers[key] != expected) {
        Scope scope(*this, kRangeKeys[key]);
        return fail(std::string(kRangeKeys[key]) + " " + std::to_string(numbers[key]) +
                    " does not match offset " + std::to_string(numbers[kBegin]) + ", which is at " +
                    std::string(kRangeKeys[key]) + " " + std::to_string(expected));
      }
    }
  }
  return true;
}

// JSON null is a valid reference and yields the null type; a caller that needs a real type must
// rule null out itself.
bool TreeReader::readTypeRef(element value, Type &out) {
  if (value.type() == element_type::NULL_VALUE) {
    out = Type();
    return true;
  }
  uint64_t index = 0;
  if (!readUnsigned(value, "type index", index)) return false;
  // While the types table is being read, `types` holds just the earlier entries: entry 3 may refer
  // to 0, 1 or 2, but not to itself or to a later one. This keeps types free of cycles. Once the
  // table is done, the whole of it can be referred to.
  if (index >= types.size())
    return fail("type " + std::to_string(index) + " is out of range: " +
                std::to_string(types.size()) + " types are defined before it");
  out = types[index];
  return true;
}

bool TreeReader::readTypes(element value) {
  Scope scope(*this, "types");
  array entries;
  if (!readArray(value, entries)) return false;
  size_t index = 0;
  for (element entry : entries) {
    Scope entryScope(*this, index);
    // The increment comes after the value is passed, so the path and the id check see the same
    // index.
    if (!readType(entry, index++)) return false;
  }
  return true;
}

// These index kTypeKeys, so both lists must change together.
enum TypeKey {
  kTypeId,
  kTypeKind,
  kTypeName,
  kTypeElement,
  kTypeElements,
  kTypeNames,
  kNumTypeKeys
};
constexpr std::string_view kTypeKeys[] = {"id", "kind", "name", "element", "elements", "names"};

// The context's singleton of the kind the JSON form calls `kind`, or null when no singleton kind
// has that name.
Type singletonNamed(Context &context, std::string_view kind) {
// The included list expands to one comparison per singleton kind. TYPE_KIND expands to nothing, so
// the kinds that carry data fall through to the null type and are handled by readType.
#define SINGLETON_TYPE(Name, DumpText) \
  if (kind == #Name) return Name##Type::get(context);
#define TYPE_KIND(Name)
#include "ast/TypeKinds.def"
  return Type();
}

// Reads one entry and appends exactly one type on success, which keeps `types.size()` equal to the
// index of the next entry. Each kind's branch takes the fields it uses, and what remains is judged
// at the end.
bool TreeReader::readType(element value, size_t index) {
  SmallObject fields;
  if (!readSmallObject(value, kTypeKeys, kNumTypeKeys, fields)) return false;
  element field;
  uint64_t id = 0;
  if (!takeSmall(fields, kTypeId, field)) return fail("missing field 'id'");
  {
    Scope scope(*this, "id");
    if (!readUnsigned(field, "id", id)) return false;
    if (id != index)
      return fail("id " + std::to_string(id) + " is not the entry's index " +
                  std::to_string(index));
  }
  if (!takeSmall(fields, kTypeKind, field)) return fail("missing field 'kind'");
  std::string_view kindText;
  {
    Scope scope(*this, "kind");
    if (!readString(field, kindText)) return false;
  }
  Type type;
  // A null type converts to false, which sends the kinds with data on to the branches below.
  if (Type singleton = singletonNamed(context, kindText)) {
    type = singleton;
  } else if (kindText == "Operation") {
    std::optional<StringRef> name;
    qorv::Operation *operation = nullptr;
    if (takeSmall(fields, kTypeName, field)) {
      Scope scope(*this, "name");
      std::string_view text;
      if (!readString(field, text)) return false;
      // The empty name is the unnamed operation, which is written without one.
      if (text.empty()) return fail("an unnamed operation type has no 'name' field");
      name = StringRef(text);
      // The resolver is optional; without one, or without a name, the type is made with a null
      // operation.
      if (options.resolveOperation) operation = options.resolveOperation(*name);
    }
    type = OperationType::get(context, name, operation);
  } else if (kindText == "Range") {
    if (!takeSmall(fields, kTypeElement, field)) return fail("missing field 'element'");
    Scope scope(*this, "element");
    Type element;
    // Null is refused before readTypeRef, which would accept it. Tuple elements go there without
    // this test, so they may be null.
    if (field.type() == element_type::NULL_VALUE) return fail("a range needs an element type");
    if (!readTypeRef(field, element)) return false;
    type = RangeType::get(context, element);
  } else if (kindText == "Tuple") {
    element elementsValue, namesValue;
    if (!takeSmall(fields, kTypeElements, elementsValue)) return fail("missing field 'elements'");
    if (!takeSmall(fields, kTypeNames, namesValue)) return fail("missing field 'names'");
    SmallVector<Type, 8> elements;
    SmallVector<StringRef, 8> names;
    {
      Scope scope(*this, "elements");
      array entries;
      if (!readArray(elementsValue, entries)) return false;
      size_t i = 0;
      for (element entry : entries) {
        Scope entryScope(*this, i++);
        Type element;
        if (!readTypeRef(entry, element)) return false;
        elements.push_back(element);
      }
    }
    // This scope lasts to the end of the branch, so a mismatch in the counts is reported at
    // "names".
    Scope scope(*this, "names");
    array entries;
    if (!readArray(namesValue, entries)) return false;
    size_t i = 0;
    for (element entry : entries) {
      Scope entryScope(*this, i++);
      std::string_view name;
      if (!readString(entry, name)) return false;
      names.push_back(StringRef(name));
    }
    if (names.size() != elements.size())
      return fail(std::to_string(names.size()) + " names for " + std::to_string(elements.size()) +
                  " elements");
    type = TupleType::get(context, elements, names);
  } else {
    Scope scope(*this, "kind");
    return fail("unknown type kind " + quoted(kindText));
  }
  std::string what = "type kind " + std::string(kindText);
  // Catches a known key that does not belong to this kind, such as "element" on a Tuple.
  if (!checkNoneLeft(fields, kTypeKeys, kNumTypeKeys, what.c_str())) return false;
  types.push_back(type);
  return true;
}

}  // namespace json

// Returns null only after the exact path has failed too, and that path reports the error.
Node *readTreeJSON(Context &context, StringRef text, const JSONReadOptions &options) {
  // The fast path's memory is released before the exact path, if needed, starts.
  if (Node *root = json::TreeReader(context, options).readFast(text)) return root;
  // A new reader starts with empty tables, so nothing the fast attempt had gathered can shift the
  // indices, and it gets the caller's full text, byte order mark included.
  return json::TreeReader(context, options).readExact(text);
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
