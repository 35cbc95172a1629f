// The reader: simdjson parses the text into its tape, then one pass over the tables rebuilds the
// types and the nodes through the public creates, each reference checked against the entries
// already built. The first fault ends the read with one error naming the JSON path of the value;
// the text is searched for that value's position only then.
#include <simdjson.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "ErrorText.h"
#include "NameTable.h"
#include "ParseFault.h"
#include "TreeFields.h"
#include "ast/Context.h"
#include "ast/TreeJSON.h"
#include "support/SmallVector.h"
#include "support/SourceManager.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace json {
namespace {

using detail::NodeKind;
using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

constexpr uint64_t kFormatVersion = 1;

const NameTable &fieldTable() {
  static const std::string_view names[] = {
#define X(Enum, Text) Text,
      TESK_JSON_FIELDS(X)
#undef X
  };
  static const NameTable table(names, unsigned(Field::NumFields));
  return table;
}

const NameTable &kindTable() {
  static const std::string_view names[] = {
#define NODE(Class, Base) #Class,
#include "ast/NodeKinds.def"
  };
  static const NameTable table(names, unsigned(NodeKind::Unknown));
  return table;
}

const char *describe(element value) {
  switch (value.type()) {
    case element_type::ARRAY:
      return "an array";
    case element_type::OBJECT:
      return "an object";
    case element_type::INT64:
    case element_type::UINT64:
      return "an integer";
    case element_type::DOUBLE:
      return "a number with a fraction or exponent";
    case element_type::STRING:
      return "a string";
    case element_type::BOOL:
      return "a boolean";
    case element_type::NULL_VALUE:
      return "null";
  }
  return "a value";
}

// The keys of a small object that take no table of their own (a range, a name, a type entry).
struct SmallObject {
  static constexpr unsigned kMaxKeys = 6;
  element values[kMaxKeys];
  unsigned present = 0;
  unsigned used = 0;
};

class TreeReader {
 public:
  TreeReader(Context &context, const JSONReadOptions &options)
      : context(context), options(options), sources(options.sources) {}

  Node *read(StringRef text);

 private:
  // Path bookkeeping: a scope per step, so every error knows where it is.
  struct Scope {
    Scope(TreeReader &reader, std::string_view key) : reader(reader) {
      reader.path.push_back({key, 0});
    }
    Scope(TreeReader &reader, size_t index) : reader(reader) {
      reader.path.push_back({std::string_view(), index});
    }
    ~Scope() { reader.path.pop_back(); }
    TreeReader &reader;
  };

  bool fail(const std::string &message);
  // For a fault in a key: the error points at the key instead of its value.
  bool failAtKey(const std::string &message);
  bool report(const std::string &where, const std::string &message, SMRange location);
  // The place of the current path's value; `outOfMemory` is set when no memory was left to
  // look for it.
  SMRange locateCurrentPath(bool &outOfMemory) const;
  bool findCurrentKey(const simdjson::padded_string &padded, size_t &offset, size_t &length) const;
  std::string pointerTo(size_t steps) const;
  SMRange rangeInBuffer(size_t offset, size_t length) const;

  // Scalars and tables.
  bool expect(element value, element_type type, const char *what);
  bool readObject(element value, object &out);
  bool readArray(element value, array &out);
  bool readString(element value, std::string_view &out);
  bool readBool(element value, bool &out);
  bool readUnsigned(element value, const char *what, uint64_t &out);
  bool readSmallObject(element value, const std::string_view *keys, unsigned numKeys,
                       SmallObject &out);
  bool takeSmall(SmallObject &object, unsigned key, element &out);
  bool checkNoneLeft(const SmallObject &object, const std::string_view *keys, unsigned numKeys,
                     const char *what);

  bool readBuffers(element value);
  bool readTypes(element value);
  bool readType(element value, size_t index);
  bool readNodes(element value);
  bool readNode(element value, size_t index);
  bool readRange(element value, SMRange &out);
  bool readTypeRef(element value, Type &out);

  // The fields of the node being read.
  bool has(Field field) const { return present & (uint64_t(1) << unsigned(field)); }
  bool take(Field field, element &out);
  bool takeOptional(Field field, element &out);
  bool childField(Field field, Category category, bool nullable, Node *&out);
  template <typename T>
  bool listField(Field field, Category category, SmallVectorImpl<T *> &out);
  bool reference(element value, Category category, bool nullable, Node *&out);
  bool typeField(Field field, Type &out);
  bool textField(Field field, std::string_view &out);
  bool optionalTextField(Field field, std::optional<StringRef> &out);
  bool flagField(Field field, bool &out);
  bool nameField(bool nullable, const Name *&out);
  bool constraintsField(SmallVectorImpl<ConstraintRef> &out);
  bool nativeInputTypesField(size_t numInputs, SmallVectorImpl<StringRef> &out);
  bool docCommentOf(Decl *decl);
  bool checkRangeIsName(const Name &name);
  bool checkDerivedType(Node *node, Type declared);

  Node *build(NodeKind kind);
  // The built-in constraints with an optional type expression, and those with no field at all.
  template <typename ConstraintT>
  Node *buildTypedConstraint();
  template <typename ConstraintT>
  Node *buildPlainConstraint();
#define NODE(Class, Base) Node *build##Class();
#include "ast/NodeKinds.def"

  Context &context;
  const JSONReadOptions &options;
  const SourceManager *sources;
  StringRef text;        // what is parsed: the text given, without a leading byte order mark
  size_t textStart = 0;  // where that starts in the text given
  simdjson::dom::parser parser;
  std::vector<PathSegment> path;
  bool failed = false;
  bool atKey = false;

  std::vector<unsigned> bufferIds;  // per entry of "buffers": the source buffer, or 0
  std::vector<Type> types;
  std::vector<Node *> nodes;

  // The node entry being read.
  element slots[unsigned(Field::NumFields)];
  uint64_t present = 0;
  uint64_t used = 0;
  SMRange range;
  NodeKind kind = NodeKind::Unknown;
};

//===----------------------------------------------------------------------===//
// Errors
//===----------------------------------------------------------------------===//

// A location in the JSON buffer, from an offset into the parsed text; a location is only given
// when the caller registered that buffer.
SMRange TreeReader::rangeInBuffer(size_t offset, size_t length) const {
  if (!sources || !options.jsonBuffer || options.jsonBuffer > sources->getNumBuffers())
    return SMRange();
  StringRef buffer = sources->getBufferText(options.jsonBuffer);
  offset += textStart;
  if (offset > buffer.size()) return SMRange();
  length = std::min(length, buffer.size() - offset);
  const char *start = buffer.data() + offset;
  return SMRange(SMLoc::getFromPointer(start), SMLoc::getFromPointer(start + length));
}

// The JSON pointer to the value at the first `steps` steps of the current path.
std::string TreeReader::pointerTo(size_t steps) const {
  std::string pointer;
  for (size_t i = 0; i != steps; ++i) {
    pointer += '/';
    if (!path[i].key.data()) {
      pointer += std::to_string(path[i].index);
      continue;
    }
    for (char c : path[i].key) {
      if (c == '~')
        pointer += "~0";
      else if (c == '/')
        pointer += "~1";
      else
        pointer += c;
    }
  }
  return pointer;
}

// The key of the current path's last step, among the keys of the object that holds it.
bool TreeReader::findCurrentKey(const simdjson::padded_string &padded, size_t &offset,
                                size_t &length) const {
  if (path.empty() || !path.back().key.data()) return false;
  simdjson::ondemand::parser onDemand;
  simdjson::ondemand::document document;
  simdjson::ondemand::object object;
  if (onDemand.iterate(padded).get(document)) return false;
  if (path.size() == 1) {
    if (document.get_object().get(object)) return false;
  } else {
    simdjson::ondemand::value parent;
    if (document.at_pointer(pointerTo(path.size() - 1)).get(parent) ||
        parent.get_object().get(object))
      return false;
  }
  for (auto result : object) {
    simdjson::ondemand::field field;
    if (std::move(result).get(field)) return false;
    // The raw key goes first: unescaping consumes it.
    const char *start = field.key().raw() - 1;
    std::string_view key;
    if (field.unescaped_key().get(key)) return false;
    if (key != path.back().key) continue;
    offset = size_t(start - padded.data());
    length = stringTokenLength(std::string_view(start, text.size() - offset));
    return true;
  }
  return false;
}

// The position of the value at the current path: the text is walked again by simdjson's
// on-demand parser, which keeps positions, to the deepest step of the path that exists.
SMRange TreeReader::locateCurrentPath(bool &outOfMemory) const {
  if (!rangeInBuffer(0, 0).isValid()) return SMRange();
  simdjson::padded_string padded(text.data(), text.size());
  if (!padded.data()) {
    outOfMemory = true;
    return SMRange();
  }
  size_t offset = 0;
  size_t length = 0;
  if (atKey && findCurrentKey(padded, offset, length)) return rangeInBuffer(offset, length);
  for (size_t steps = path.size() + 1; steps-- > 0;) {
    simdjson::ondemand::parser onDemand;
    simdjson::ondemand::document document;
    // Only memory stops the walk of a text the parse accepted; no place is better than a wrong one.
    if (onDemand.iterate(padded).get(document)) {
      outOfMemory = true;
      return SMRange();
    }
    simdjson::ondemand::value value;
    std::string_view token;
    if (steps == 0) {
      token = document.raw_json_token();
    } else if (document.at_pointer(pointerTo(steps)).get(value)) {
      continue;
    } else {
      token = value.raw_json_token();
    }
    offset = size_t(token.data() - padded.data());
    length = token.size();
    break;
  }
  // Trailing white space belongs to the token in the on-demand parser; it is no part of a value.
  while (length > 1 && (text[offset + length - 1] == ' ' || text[offset + length - 1] == '\n' ||
                        text[offset + length - 1] == '\r' || text[offset + length - 1] == '\t'))
    --length;
  return rangeInBuffer(offset, length);
}

bool TreeReader::report(const std::string &where, const std::string &message, SMRange location) {
  if (!failed) {
    failed = true;
    context.getDiagnosticEngine().emitError(location, where + ": " + message).report();
  }
  return false;
}

bool TreeReader::fail(const std::string &message) {
  if (failed) return false;
  bool outOfMemory = false;
  SMRange location = locateCurrentPath(outOfMemory);
  return report(pathText(path.data(), path.size()),
                outOfMemory ? message + " (not located: out of memory)" : message, location);
}

bool TreeReader::failAtKey(const std::string &message) {
  atKey = true;
  return fail(message);
}

//===----------------------------------------------------------------------===//
// Scalars and small objects
//===----------------------------------------------------------------------===//

bool TreeReader::expect(element value, element_type type, const char *what) {
  if (value.type() == type) return true;
  return fail(std::string("expected ") + what + ", found " + describe(value));
}

bool TreeReader::readObject(element value, object &out) {
  if (!expect(value, element_type::OBJECT, "an object")) return false;
  out = value.get_object().value_unsafe();
  return true;
}

bool TreeReader::readArray(element value, array &out) {
  if (!expect(value, element_type::ARRAY, "an array")) return false;
  out = value.get_array().value_unsafe();
  return true;
}

bool TreeReader::readString(element value, std::string_view &out) {
  if (!expect(value, element_type::STRING, "a string")) return false;
  out = value.get_string().value_unsafe();
  return true;
}

bool TreeReader::readBool(element value, bool &out) {
  if (!expect(value, element_type::BOOL, "a boolean")) return false;
  out = value.get_bool().value_unsafe();
  return true;
}

bool TreeReader::readUnsigned(element value, const char *what, uint64_t &out) {
  switch (value.type()) {
    case element_type::INT64: {
      int64_t number = value.get_int64().value_unsafe();
      if (number < 0)
        return fail(std::string(what) + " " + std::to_string(number) + " is negative");
      out = uint64_t(number);
      return true;
    }
    case element_type::UINT64:
      out = value.get_uint64().value_unsafe();
      return true;
    default:
      return fail(std::string("expected ") + what + " (a non-negative integer), found " +
                  describe(value));
  }
}

bool TreeReader::readSmallObject(element value, const std::string_view *keys, unsigned numKeys,
                                 SmallObject &out) {
  object fields;
  if (!readObject(value, fields)) return false;
  for (auto field : fields) {
    unsigned key = 0;
    while (key != numKeys && keys[key] != field.key) ++key;
    Scope scope(*this, field.key);
    if (key == numKeys) return failAtKey("unknown field " + quoted(field.key));
    if (out.present & (1u << key)) return fail("duplicate key " + quoted(field.key));
    out.present |= 1u << key;
    out.values[key] = field.value;
  }
  return true;
}

// False without an error when the key is absent; the caller decides whether that is a fault.
bool TreeReader::takeSmall(SmallObject &object, unsigned key, element &out) {
  if (!(object.present & (1u << key))) return false;
  object.used |= 1u << key;
  out = object.values[key];
  return true;
}

bool TreeReader::checkNoneLeft(const SmallObject &object, const std::string_view *keys,
                               unsigned numKeys, const char *what) {
  unsigned extra = object.present & ~object.used;
  if (!extra) return true;
  unsigned key = 0;
  while (key != numKeys && !(extra & (1u << key))) ++key;
  Scope scope(*this, keys[key]);
  return fail("field " + quoted(keys[key]) + " does not belong to " + what);
}

//===----------------------------------------------------------------------===//
// The top level, buffers, ranges and types
//===----------------------------------------------------------------------===//

enum TopKey { kFormat, kVersion, kBuffers, kTypes, kNodes, kRoot, kNumTopKeys };
constexpr std::string_view kTopKeys[] = {"format", "version", "buffers", "types", "nodes", "root"};

// RFC 8259 lets a reader ignore a byte order mark before the text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

Node *TreeReader::read(StringRef jsonText) {
  text = jsonText;
  if (text.starts_with(StringRef(kByteOrderMark.data(), kByteOrderMark.size()))) {
    textStart = kByteOrderMark.size();
    text = text.drop_front(textStart);
  }
  element top;
  if (simdjson::error_code error = parser.parse(text.data(), text.size()).get(top)) {
    ParseFault fault = findParseFault(std::string_view(text.data(), text.size()), error,
                                      parser.max_capacity(), parser.max_depth());
    report(fault.path, fault.message,
           fault.located ? rangeInBuffer(fault.offset, fault.length) : SMRange());
    return nullptr;
  }
  object fields;
  if (!readObject(top, fields)) return nullptr;

  // Format and version are judged first: a newer file may well have other fields.
  SmallObject header;
  std::string_view unknownKey;
  for (auto field : fields) {
    unsigned key = 0;
    while (key != kNumTopKeys && kTopKeys[key] != field.key) ++key;
    if (key == kNumTopKeys) {
      if (!unknownKey.data()) unknownKey = field.key;
      continue;
    }
    if (header.present & (1u << key)) {
      Scope scope(*this, field.key);
      fail("duplicate key " + quoted(field.key));
      return nullptr;
    }
    header.present |= 1u << key;
    header.values[key] = field.value;
  }
  for (unsigned key = 0; key != kNumTopKeys; ++key) {
    if (!(header.present & (1u << key))) {
      fail("missing field " + quoted(kTopKeys[key]));
      return nullptr;
    }
    if (key != kVersion) continue;
    std::string_view format;
    {
      Scope scope(*this, "format");
      if (!readString(header.values[kFormat], format)) return nullptr;
      if (format != "tesk-ast") {
        fail("the format is " + quoted(format) + ", not 'tesk-ast'");
        return nullptr;
      }
    }
    Scope scope(*this, "version");
    uint64_t version = 0;
    if (!readUnsigned(header.values[kVersion], "version", version)) return nullptr;
    if (version > kFormatVersion) {
      fail("version " + std::to_string(version) + " is newer than this reader's version " +
           std::to_string(kFormatVersion));
      return nullptr;
    }
    if (version == 0) {
      fail("version 0 is not a version of this format");
      return nullptr;
    }
  }
  if (unknownKey.data()) {
    Scope scope(*this, unknownKey);
    failAtKey("unknown field " + quoted(unknownKey));
    return nullptr;
  }

  if (!readBuffers(header.values[kBuffers]) || !readTypes(header.values[kTypes]) ||
      !readNodes(header.values[kNodes]))
    return nullptr;
  Scope scope(*this, "root");
  uint64_t root = 0;
  if (!readUnsigned(header.values[kRoot], "node id", root)) return nullptr;
  if (root >= nodes.size()) {
    fail("node " + std::to_string(root) + " is not defined (" + std::to_string(nodes.size()) +
         " nodes)");
    return nullptr;
  }
  return nodes[root];
}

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
      for (unsigned candidate = 1; candidate <= sources->getNumBuffers() && !id; ++candidate)
        if (sources->getBufferName(candidate) == StringRef(name)) id = candidate;
    }
    bufferIds.push_back(id);
  }
  return true;
}

enum RangeKey { kBuffer, kBegin, kEnd, kLine, kColumn, kNumRangeKeys };
constexpr std::string_view kRangeKeys[] = {"buffer", "begin", "end", "line", "column"};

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
  if (numbers[kBuffer] >= bufferIds.size()) {
    Scope scope(*this, "buffer");
    return fail("buffer " + std::to_string(numbers[kBuffer]) + " is out of range (" +
                std::to_string(bufferIds.size()) + " buffers)");
  }
  if (numbers[kBegin] > numbers[kEnd]) {
    Scope scope(*this, "begin");
    return fail("begin " + std::to_string(numbers[kBegin]) + " is after end " +
                std::to_string(numbers[kEnd]));
  }
  unsigned buffer = bufferIds[numbers[kBuffer]];
  if (!buffer) {
    out = SMRange();
    return true;
  }
  StringRef bufferText = sources->getBufferText(buffer);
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

bool TreeReader::readTypeRef(element value, Type &out) {
  if (value.type() == element_type::NULL_VALUE) {
    out = Type();
    return true;
  }
  uint64_t index = 0;
  if (!readUnsigned(value, "type index", index)) return false;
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
    if (!readType(entry, index++)) return false;
  }
  return true;
}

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
#define SINGLETON_TYPE(Name, DumpText) \
  if (kind == #Name) return Name##Type::get(context);
#define TYPE_KIND(Name)
#include "ast/TypeKinds.def"
  return Type();
}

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
      if (options.resolveOperation) operation = options.resolveOperation(*name);
    }
    type = OperationType::get(context, name, operation);
  } else if (kindText == "Range") {
    if (!takeSmall(fields, kTypeElement, field)) return fail("missing field 'element'");
    Scope scope(*this, "element");
    Type element;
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
  if (!checkNoneLeft(fields, kTypeKeys, kNumTypeKeys, what.c_str())) return false;
  types.push_back(type);
  return true;
}

//===----------------------------------------------------------------------===//
// Node fields
//===----------------------------------------------------------------------===//

bool TreeReader::take(Field field, element &out) {
  if (!has(field)) return fail("missing field " + quoted(fieldName(field)));
  used |= uint64_t(1) << unsigned(field);
  out = slots[unsigned(field)];
  return true;
}

bool TreeReader::takeOptional(Field field, element &out) {
  if (!has(field)) return false;
  used |= uint64_t(1) << unsigned(field);
  out = slots[unsigned(field)];
  return true;
}

bool TreeReader::reference(element value, Category category, bool nullable, Node *&out) {
  if (value.type() == element_type::NULL_VALUE) {
    if (!nullable)
      return fail(std::string("null where ") + categoryName(category) + " is required");
    out = nullptr;
    return true;
  }
  uint64_t id = 0;
  if (!readUnsigned(value, "node id", id)) return false;
  if (id >= nodes.size())
    return fail("node " + std::to_string(id) + " is not defined before it is used");
  Node *node = nodes[id];
  if (!isInCategory(node, category))
    return fail("node " + std::to_string(id) + " is " +
                kindName(detail::NodeKindTable::get().lookup(node->getTypeID())) + ", not " +
                categoryName(category));
  out = node;
  return true;
}

bool TreeReader::childField(Field field, Category category, bool nullable, Node *&out) {
  element value;
  if (!take(field, value)) return false;
  Scope scope(*this, fieldName(field));
  return reference(value, category, nullable, out);
}

template <typename T>
bool TreeReader::listField(Field field, Category category, SmallVectorImpl<T *> &out) {
  element value;
  if (!take(field, value)) return false;
  Scope scope(*this, fieldName(field));
  array entries;
  if (!readArray(value, entries)) return false;
  size_t index = 0;
  for (element entry : entries) {
    Scope entryScope(*this, index++);
    Node *node = nullptr;
    if (!reference(entry, category, /*nullable=*/false, node)) return false;
    out.push_back(static_cast<T *>(node));
  }
  return true;
}

bool TreeReader::typeField(Field field, Type &out) {
  element value;
  if (!take(field, value)) return false;
  Scope scope(*this, fieldName(field));
  return readTypeRef(value, out);
}

bool TreeReader::textField(Field field, std::string_view &out) {
  element value;
  if (!take(field, value)) return false;
  Scope scope(*this, fieldName(field));
  return readString(value, out);
}

bool TreeReader::optionalTextField(Field field, std::optional<StringRef> &out) {
  element value;
  if (!takeOptional(field, value)) return true;
  Scope scope(*this, fieldName(field));
  std::string_view text;
  if (!readString(value, text)) return false;
  out = StringRef(text);
  return true;
}

bool TreeReader::flagField(Field field, bool &out) {
  element value;
  if (!take(field, value)) return false;
  Scope scope(*this, fieldName(field));
  return readBool(value, out);
}

enum NameKey { kNameText, kNameRange, kNumNameKeys };
constexpr std::string_view kNameKeys[] = {"text", "range"};

bool TreeReader::nameField(bool nullable, const Name *&out) {
  element value;
  if (!take(Field::Name, value)) return false;
  Scope scope(*this, "name");
  if (value.type() == element_type::NULL_VALUE) {
    if (!nullable) return fail(std::string(kindName(kind)) + " needs a name");
    out = nullptr;
    return true;
  }
  SmallObject fields;
  if (!readSmallObject(value, kNameKeys, kNumNameKeys, fields)) return false;
  element field;
  if (!takeSmall(fields, kNameText, field)) return fail("missing field 'text'");
  std::string_view text;
  {
    Scope textScope(*this, "text");
    if (!readString(field, text)) return false;
  }
  SMRange nameRange;
  if (takeSmall(fields, kNameRange, field)) {
    Scope rangeScope(*this, "range");
    if (!readRange(field, nameRange)) return false;
  }
  out = &Name::create(context, StringRef(text), nameRange);
  return true;
}

enum ConstraintKey { kConstraint, kConstraintRange, kNumConstraintKeys };
constexpr std::string_view kConstraintKeys[] = {"constraint", "range"};

bool TreeReader::constraintsField(SmallVectorImpl<ConstraintRef> &out) {
  element value;
  if (!take(Field::Constraints, value)) return false;
  Scope scope(*this, "constraints");
  array entries;
  if (!readArray(value, entries)) return false;
  size_t index = 0;
  for (element entry : entries) {
    Scope entryScope(*this, index++);
    SmallObject fields;
    if (!readSmallObject(entry, kConstraintKeys, kNumConstraintKeys, fields)) return false;
    element field;
    if (!takeSmall(fields, kConstraint, field)) return fail("missing field 'constraint'");
    Node *constraint = nullptr;
    {
      Scope constraintScope(*this, "constraint");
      if (!reference(field, Category::ConstraintDecl, /*nullable=*/false, constraint)) return false;
    }
    SMRange refRange;
    if (takeSmall(fields, kConstraintRange, field)) {
      Scope rangeScope(*this, "range");
      if (!readRange(field, refRange)) return false;
    }
    out.push_back(ConstraintRef(static_cast<ConstraintDecl *>(constraint), refRange));
  }
  return true;
}

bool TreeReader::nativeInputTypesField(size_t numInputs, SmallVectorImpl<StringRef> &out) {
  element value;
  if (!takeOptional(Field::NativeInputTypes, value)) return true;
  Scope scope(*this, "nativeInputTypes");
  array entries;
  if (!readArray(value, entries)) return false;
  size_t index = 0;
  for (element entry : entries) {
    Scope entryScope(*this, index++);
    std::string_view name;
    if (!readString(entry, name)) return false;
    out.push_back(StringRef(name));
  }
  // Absent means no native types; an entry per input is the only other form.
  if (out.size() != numInputs || numInputs == 0)
    return fail(std::to_string(out.size()) + " native input types for " +
                std::to_string(numInputs) + " inputs");
  return true;
}

bool TreeReader::docCommentOf(Decl *decl) {
  std::optional<StringRef> comment;
  if (!optionalTextField(Field::DocComment, comment)) return false;
  if (comment) decl->setDocComment(context, *comment);
  return true;
}

// Named declarations take their range from their name; the entry repeats it.
bool TreeReader::checkRangeIsName(const Name &name) {
  if (name.getLoc() == range) return true;
  Scope scope(*this, has(Field::Range) ? "range" : "name");
  return fail("the node's range differs from its name's range");
}

// Kinds whose type follows from their fields state it too; it must be the one that follows.
bool TreeReader::checkDerivedType(Node *node, Type declared) {
  Type derived = static_cast<Expr *>(node)->getType();
  if (derived == declared) return true;
  Scope scope(*this, "type");
  return fail(std::string("the type differs from the one ") + kindName(kind) +
              " derives from its fields");
}

//===----------------------------------------------------------------------===//
// Nodes
//===----------------------------------------------------------------------===//

bool TreeReader::readNodes(element value) {
  Scope scope(*this, "nodes");
  array entries;
  if (!readArray(value, entries)) return false;
  size_t index = 0;
  for (element entry : entries) {
    Scope entryScope(*this, index);
    if (!readNode(entry, index++)) return false;
  }
  return true;
}

bool TreeReader::readNode(element value, size_t index) {
  object fields;
  if (!readObject(value, fields)) return false;
  present = used = 0;
  const NameTable &table = fieldTable();
  for (auto field : fields) {
    unsigned key = table.find(field.key);
    if (key == NameTable::kNone) {
      Scope scope(*this, field.key);
      return failAtKey("unknown field " + quoted(field.key));
    }
    uint64_t bit = uint64_t(1) << key;
    if (present & bit) {
      Scope scope(*this, field.key);
      return fail("duplicate key " + quoted(field.key));
    }
    present |= bit;
    slots[key] = field.value;
  }

  element field;
  uint64_t id = 0;
  if (!take(Field::Id, field)) return false;
  {
    Scope scope(*this, "id");
    if (!readUnsigned(field, "id", id)) return false;
    if (id != index)
      return fail("id " + std::to_string(id) + " is not the entry's index " +
                  std::to_string(index));
  }
  if (!take(Field::Kind, field)) return false;
  {
    Scope scope(*this, "kind");
    std::string_view kindText;
    if (!readString(field, kindText)) return false;
    unsigned found = kindTable().find(kindText);
    if (found == NameTable::kNone) return fail("unknown kind " + quoted(kindText));
    kind = NodeKind(found);
  }
  range = SMRange();
  if (takeOptional(Field::Range, field)) {
    Scope scope(*this, "range");
    if (!readRange(field, range)) return false;
  }

  Node *node = build(kind);
  if (!node) return false;
  uint64_t extra = present & ~used;
  if (extra) {
    Field first = Field(__builtin_ctzll(extra));
    Scope scope(*this, fieldName(first));
    return fail("field " + quoted(fieldName(first)) + " does not belong to kind " + kindName(kind));
  }
  if (options.nodeBuilt) options.nodeBuilt(node, index);
  nodes.push_back(node);
  return true;
}

Node *TreeReader::build(NodeKind nodeKind) {
  switch (nodeKind) {
#define NODE(Class, Base) \
  case NodeKind::Class:   \
    return build##Class();
#include "ast/NodeKinds.def"
    case NodeKind::Unknown:
      break;
  }
  return nullptr;
}

// Statements.

Node *TreeReader::buildCompoundStmt() {
  SmallVector<Stmt *, 8> children;
  if (!listField(Field::Children, Category::Stmt, children)) return nullptr;
  return CompoundStmt::create(context, range, children);
}

Node *TreeReader::buildEraseStmt() {
  Node *rootOp;
  if (!childField(Field::RootOp, Category::Expr, false, rootOp)) return nullptr;
  return EraseStmt::create(context, range, static_cast<Expr *>(rootOp));
}

Node *TreeReader::buildLetStmt() {
  Node *varDecl;
  if (!childField(Field::VarDecl, Category::VariableDecl, false, varDecl)) return nullptr;
  return LetStmt::create(context, range, static_cast<VariableDecl *>(varDecl));
}

Node *TreeReader::buildReplaceStmt() {
  Node *rootOp;
  SmallVector<Expr *, 4> replValues;
  if (!childField(Field::RootOp, Category::Expr, false, rootOp) ||
      !listField(Field::ReplValues, Category::Expr, replValues))
    return nullptr;
  return ReplaceStmt::create(context, range, static_cast<Expr *>(rootOp), replValues);
}

Node *TreeReader::buildReturnStmt() {
  Node *resultExpr;
  if (!childField(Field::ResultExpr, Category::Expr, false, resultExpr)) return nullptr;
  return ReturnStmt::create(context, range, static_cast<Expr *>(resultExpr));
}

Node *TreeReader::buildRewriteStmt() {
  Node *rootOp, *body;
  if (!childField(Field::RootOp, Category::Expr, false, rootOp) ||
      !childField(Field::Body, Category::CompoundStmt, false, body))
    return nullptr;
  return RewriteStmt::create(context, range, static_cast<Expr *>(rootOp),
                             static_cast<CompoundStmt *>(body));
}

// Expressions.

Node *TreeReader::buildAttributeExpr() {
  Type type;
  std::string_view value;
  if (!typeField(Field::Type, type) || !textField(Field::Value, value)) return nullptr;
  Node *node = AttributeExpr::create(context, range, StringRef(value));
  return checkDerivedType(node, type) ? node : nullptr;
}

Node *TreeReader::buildCallExpr() {
  Type type;
  bool negated;
  Node *callable;
  SmallVector<Expr *, 4> arguments;
  if (!typeField(Field::Type, type) || !flagField(Field::Negated, negated) ||
      !childField(Field::Callable, Category::Expr, false, callable) ||
      !listField(Field::Arguments, Category::Expr, arguments))
    return nullptr;
  return CallExpr::create(context, range, static_cast<Expr *>(callable), arguments, type, negated);
}

Node *TreeReader::buildDeclRefExpr() {
  Type type;
  Node *decl;
  if (!typeField(Field::Type, type) || !childField(Field::Decl, Category::Decl, false, decl))
    return nullptr;
  return DeclRefExpr::create(context, range, static_cast<Decl *>(decl), type);
}

Node *TreeReader::buildMemberAccessExpr() {
  Type type;
  std::string_view memberName;
  Node *parentExpr;
  if (!typeField(Field::Type, type) || !textField(Field::MemberName, memberName) ||
      !childField(Field::ParentExpr, Category::Expr, false, parentExpr))
    return nullptr;
  return MemberAccessExpr::create(context, range, static_cast<Expr *>(parentExpr),
                                  StringRef(memberName), type);
}

Node *TreeReader::buildOperationExpr() {
  Type type;
  Node *nameDecl;
  SmallVector<Expr *, 4> operands, resultTypes;
  SmallVector<NamedAttributeDecl *, 4> attributes;
  if (!typeField(Field::Type, type) ||
      !childField(Field::NameDecl, Category::OpNameDecl, false, nameDecl) ||
      !listField(Field::Operands, Category::Expr, operands) ||
      !listField(Field::ResultTypes, Category::Expr, resultTypes) ||
      !listField(Field::Attributes, Category::NamedAttributeDecl, attributes))
    return nullptr;
  auto *opName = static_cast<OpNameDecl *>(nameDecl);
  qorv::Operation *operation = nullptr;
  if (opName->getName() && options.resolveOperation)
    operation = options.resolveOperation(opName->getName()->getName());
  Node *node =
      OperationExpr::create(context, range, operation, opName, operands, resultTypes, attributes);
  return checkDerivedType(node, type) ? node : nullptr;
}

Node *TreeReader::buildRangeExpr() {
  Type type;
  SmallVector<Expr *, 4> elements;
  if (!typeField(Field::Type, type)) return nullptr;
  if (type && !RangeType::classof(type)) {
    Scope scope(*this, "type");
    fail("the type of a RangeExpr must be a range type");
    return nullptr;
  }
  if (!listField(Field::Elements, Category::Expr, elements)) return nullptr;
  return RangeExpr::create(context, range, elements, RangeType(type.getImpl()));
}

Node *TreeReader::buildTupleExpr() {
  Type type;
  SmallVector<Expr *, 4> elements;
  if (!typeField(Field::Type, type)) return nullptr;
  if (!type || !TupleType::classof(type)) {
    Scope scope(*this, "type");
    fail("the type of a TupleExpr must be a tuple type");
    return nullptr;
  }
  if (!listField(Field::Elements, Category::Expr, elements)) return nullptr;
  TupleType tuple(type.getImpl());
  ArrayRef<Type> elementTypes = tuple.getElementTypes();
  bool same = elementTypes.size() == elements.size();
  for (size_t i = 0; same && i != elements.size(); ++i)
    same = elementTypes[i] == elements[i]->getType();
  if (!same) {
    Scope scope(*this, "type");
    fail("the tuple type's elements are not the types of the node's elements");
    return nullptr;
  }
  // The element names live in the type only.
  return TupleExpr::create(context, range, elements, tuple.getElementNames());
}

Node *TreeReader::buildTypeExpr() {
  Type type;
  std::string_view value;
  if (!typeField(Field::Type, type) || !textField(Field::Value, value)) return nullptr;
  Node *node = TypeExpr::create(context, range, StringRef(value));
  return checkDerivedType(node, type) ? node : nullptr;
}

// Constraint declarations.

template <typename ConstraintT>
Node *TreeReader::buildTypedConstraint() {
  Node *typeExpr;
  if (!childField(Field::TypeExpr, Category::Expr, true, typeExpr)) return nullptr;
  Decl *decl = ConstraintT::create(context, range, static_cast<Expr *>(typeExpr));
  return docCommentOf(decl) ? decl : nullptr;
}

template <typename ConstraintT>
Node *TreeReader::buildPlainConstraint() {
  Decl *decl = ConstraintT::create(context, range);
  return docCommentOf(decl) ? decl : nullptr;
}

Node *TreeReader::buildAttrConstraintDecl() { return buildTypedConstraint<AttrConstraintDecl>(); }

Node *TreeReader::buildOpConstraintDecl() {
  Node *nameDecl;
  if (!childField(Field::NameDecl, Category::OpNameDecl, false, nameDecl)) return nullptr;
  Decl *decl = OpConstraintDecl::create(context, range, static_cast<OpNameDecl *>(nameDecl));
  return docCommentOf(decl) ? decl : nullptr;
}

Node *TreeReader::buildTypeConstraintDecl() { return buildPlainConstraint<TypeConstraintDecl>(); }

Node *TreeReader::buildTypeRangeConstraintDecl() {
  return buildPlainConstraint<TypeRangeConstraintDecl>();
}

Node *TreeReader::buildUserConstraintDecl() {
  const Name *name;
  Type resultType;
  std::optional<StringRef> codeBlock;
  SmallVector<VariableDecl *, 4> inputs, results;
  SmallVector<StringRef, 4> nativeInputTypes;
  Node *body;
  if (!nameField(false, name) || !checkRangeIsName(*name) ||
      !typeField(Field::ResultType, resultType) ||
      !optionalTextField(Field::CodeBlock, codeBlock) ||
      !listField(Field::Inputs, Category::VariableDecl, inputs) ||
      !listField(Field::Results, Category::VariableDecl, results) ||
      !nativeInputTypesField(inputs.size(), nativeInputTypes) ||
      !childField(Field::Body, Category::CompoundStmt, true, body))
    return nullptr;
  Decl *decl =
      UserConstraintDecl::createImpl(context, *name, inputs, nativeInputTypes, results, codeBlock,
                                     static_cast<CompoundStmt *>(body), resultType);
  return docCommentOf(decl) ? decl : nullptr;
}

Node *TreeReader::buildValueConstraintDecl() { return buildTypedConstraint<ValueConstraintDecl>(); }

Node *TreeReader::buildValueRangeConstraintDecl() {
  return buildTypedConstraint<ValueRangeConstraintDecl>();
}

// Other declarations and the module.

Node *TreeReader::buildNamedAttributeDecl() {
  const Name *name;
  Node *value;
  if (!nameField(false, name) || !checkRangeIsName(*name) ||
      !childField(Field::Value, Category::Expr, false, value))
    return nullptr;
  Decl *decl = NamedAttributeDecl::create(context, *name, static_cast<Expr *>(value));
  return docCommentOf(decl) ? decl : nullptr;
}

Node *TreeReader::buildOpNameDecl() {
  const Name *name;
  if (!nameField(true, name)) return nullptr;
  if (name && !checkRangeIsName(*name)) return nullptr;
  Decl *decl = name ? OpNameDecl::create(context, *name) : OpNameDecl::create(context, range);
  return docCommentOf(decl) ? decl : nullptr;
}

Node *TreeReader::buildPatternDecl() {
  const Name *name;
  std::optional<uint16_t> benefit;
  bool recursion;
  Node *body;
  if (!nameField(true, name)) return nullptr;
  element value;
  if (takeOptional(Field::Benefit, value)) {
    Scope scope(*this, "benefit");
    uint64_t number = 0;
    if (!readUnsigned(value, "benefit", number)) return nullptr;
    if (number > 65535) {
      fail("benefit " + std::to_string(number) + " is above 65535");
      return nullptr;
    }
    benefit = uint16_t(number);
  }
  if (!flagField(Field::Recursion, recursion) ||
      !childField(Field::Body, Category::CompoundStmt, false, body))
    return nullptr;
  Decl *decl = PatternDecl::create(context, range, name, benefit, recursion,
                                   static_cast<CompoundStmt *>(body));
  return docCommentOf(decl) ? decl : nullptr;
}

Node *TreeReader::buildUserRewriteDecl() {
  const Name *name;
  Type resultType;
  std::optional<StringRef> codeBlock;
  SmallVector<VariableDecl *, 4> inputs, results;
  Node *body;
  if (!nameField(false, name) || !checkRangeIsName(*name) ||
      !typeField(Field::ResultType, resultType) ||
      !optionalTextField(Field::CodeBlock, codeBlock) ||
      !listField(Field::Inputs, Category::VariableDecl, inputs) ||
      !listField(Field::Results, Category::VariableDecl, results) ||
      !childField(Field::Body, Category::CompoundStmt, true, body))
    return nullptr;
  Decl *decl = UserRewriteDecl::createImpl(context, *name, inputs, results, codeBlock,
                                           static_cast<CompoundStmt *>(body), resultType);
  return docCommentOf(decl) ? decl : nullptr;
}

Node *TreeReader::buildVariableDecl() {
  const Name *name;
  Type type;
  Node *initExpr;
  SmallVector<ConstraintRef, 4> constraints;
  if (!nameField(false, name) || !checkRangeIsName(*name) || !typeField(Field::Type, type) ||
      !childField(Field::InitExpr, Category::Expr, true, initExpr) ||
      !constraintsField(constraints))
    return nullptr;
  Decl *decl =
      VariableDecl::create(context, *name, type, static_cast<Expr *>(initExpr), constraints);
  return docCommentOf(decl) ? decl : nullptr;
}

Node *TreeReader::buildModule() {
  SmallVector<Decl *, 8> children;
  if (!listField(Field::Children, Category::Decl, children)) return nullptr;
  if (range.Start != range.End) {
    Scope scope(*this, "range");
    fail("a Module's range is one location: begin and end must be equal");
    return nullptr;
  }
  return Module::create(context, range.Start, children);
}

}  // namespace
}  // namespace json

Node *readTreeJSON(Context &context, StringRef text, const JSONReadOptions &options) {
  return json::TreeReader(context, options).read(text);
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
