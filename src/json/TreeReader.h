// The reader of the JSON form. It has two paths. The fast one (TreeReaderFastPath.cpp) reads the
// node table a window at a time with simdjson's on-demand parser and says nothing on a fault; the
// exact one parses the whole text into simdjson's document and reports the one located error, so
// a read that the fast path cannot finish is read again by the exact path. The exact path's
// parts: the cursor over the parsed text, whose scalar and small-object readers are inline below
// and whose errors are in TreeReaderCursor.cpp; the top level with the buffers, ranges and types
// (TreeJSONReader.cpp); and the node entries (TreeReaderNodes.cpp). The top level, the buffers
// and the types serve both paths; the builders of NodeBuilders.h serve both too.
#ifndef TESK_AST_JSON_TREEREADER_H
#define TESK_AST_JSON_TREEREADER_H

#include <simdjson.h>

#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ErrorText.h"
#include "NameTable.h"
#include "NodeTableSplit.h"
#include "TreeFields.h"
#include "ast/Context.h"
#include "ast/TreeJSON.h"
#include "support/SmallVector.h"
#include "support/SourceManager.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace json {

using detail::NodeKind;
using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

constexpr uint64_t kFormatVersion = 1;

// The fields of the top-level object.
enum TopKey { kFormat, kVersion, kBuffers, kTypes, kNodes, kRoot, kNumTopKeys };
constexpr std::string_view kTopKeys[] = {"format", "version", "buffers", "types", "nodes", "root"};

// The names of the fields a node entry may have, and of the kinds.
inline const NameTable &fieldTable() {
  static const std::string_view names[] = {
#define X(Enum, Text) Text,
      TESK_NODE_FIELD_NAMES(X)
#undef X
  };
  static const NameTable table(names, unsigned(Field::NumFields));
  return table;
}

inline const NameTable &kindTable() {
  static const std::string_view names[] = {
#define NODE(Class, Base) #Class,
#include "ast/NodeKinds.def"
  };
  static const NameTable table(names, unsigned(NodeKind::Unknown));
  return table;
}

// "an array", "a string", ...: what a value is, for an error that expected something else.
const char *describe(element value);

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
  TreeReader(const TreeReader &) = delete;
  TreeReader &operator=(const TreeReader &) = delete;

  // The tree `text` holds; on a fault null, with the one error reported.
  Node *readExact(StringRef text);
  // The tree `text` holds, or null, reporting nothing, when the fast path cannot read it: a fault,
  // or a layout other than the writer's. A reader reads once.
  Node *readFast(StringRef text);

  // What the builders of NodeBuilders.h use.
  Context &context;
  const JSONReadOptions &options;
  SMRange range;  // of the node entry being read
  NodeKind kind = NodeKind::Unknown;

  bool has(Field field) const { return present & (uint64_t(1) << unsigned(field)); }
  bool childField(Field field, Node *&out);
  template <typename T>
  bool listField(Field field, SmallVectorImpl<T *> &out);
  bool typeField(Field field, Type &out);
  bool textField(Field field, std::string_view &out);
  bool optionalTextField(Field field, std::optional<StringRef> &out);
  bool flagField(Field field, bool &out);
  bool benefitField(std::optional<uint16_t> &out);
  bool nameField(bool nullable, const Name *&out);
  bool constraintsField(SmallVectorImpl<ConstraintRef> &out);
  bool nativeInputTypesField(size_t numInputs, SmallVectorImpl<StringRef> &out);
  bool docCommentOf(Decl *decl);
  bool checkRangeIsName(const Name &name);
  bool checkDerivedType(Node *node, Type declared);
  bool failAt(const char *key, const std::string &message);

 private:
  friend class FastNodeReader;

  void setText(StringRef jsonText);
  // The top-level object's fields, with format and version judged.
  bool readHeader(element top, SmallObject &header);
  Node *readRoot(element value);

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

  bool take(Field field, element &out);
  bool takeOptional(Field field, element &out);
  // What the kinds' field description says of `field` in the kind being read.
  const FieldTable::ChildSpec &childSpec(Field field) const {
    const FieldTable::ChildSpec &spec = FieldTable::get().getChild(kind, field);
    assert(spec.listed && "a builder reads a child field its kind does not describe");
    return spec;
  }
  bool reference(element value, Category category, bool nullable, Node *&out);

  const SourceManager *sources;
  StringRef text;        // what is parsed: the text given, without a leading byte order mark
  size_t textStart = 0;  // where that starts in the text given
  simdjson::dom::parser parser;
  std::vector<PathSegment> path;
  bool failed = false;
  bool atKey = false;
  bool quiet = false;  // the fast path: a fault ends the read without a report

  std::vector<unsigned> bufferIds;  // per entry of "buffers": the source buffer, or 0
  std::vector<Type> types;
  std::vector<Node *> nodes;

  // The node entry being read.
  element slots[unsigned(Field::NumFields)];
  uint64_t present = 0;
  uint64_t used = 0;
};

//===----------------------------------------------------------------------===//
// Scalars and small objects, inline: the node entries read them at every field
//===----------------------------------------------------------------------===//

inline bool TreeReader::expect(element value, element_type type, const char *what) {
  if (value.type() == type) return true;
  return fail(std::string("expected ") + what + ", found " + describe(value));
}

inline bool TreeReader::readObject(element value, object &out) {
  if (!expect(value, element_type::OBJECT, "an object")) return false;
  out = value.get_object().value_unsafe();
  return true;
}

inline bool TreeReader::readArray(element value, array &out) {
  if (!expect(value, element_type::ARRAY, "an array")) return false;
  out = value.get_array().value_unsafe();
  return true;
}

inline bool TreeReader::readString(element value, std::string_view &out) {
  if (!expect(value, element_type::STRING, "a string")) return false;
  out = value.get_string().value_unsafe();
  return true;
}

inline bool TreeReader::readBool(element value, bool &out) {
  if (!expect(value, element_type::BOOL, "a boolean")) return false;
  out = value.get_bool().value_unsafe();
  return true;
}

inline bool TreeReader::readUnsigned(element value, const char *what, uint64_t &out) {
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

inline bool TreeReader::readSmallObject(element value, const std::string_view *keys,
                                        unsigned numKeys, SmallObject &out) {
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
inline bool TreeReader::takeSmall(SmallObject &object, unsigned key, element &out) {
  if (!(object.present & (1u << key))) return false;
  object.used |= 1u << key;
  out = object.values[key];
  return true;
}

inline bool TreeReader::checkNoneLeft(const SmallObject &object, const std::string_view *keys,
                                      unsigned numKeys, const char *what) {
  unsigned extra = object.present & ~object.used;
  if (!extra) return true;
  unsigned key = 0;
  while (key != numKeys && !(extra & (1u << key))) ++key;
  Scope scope(*this, keys[key]);
  return fail("field " + quoted(keys[key]) + " does not belong to " + what);
}

}  // namespace json
}  // namespace ast
}  // namespace tesk
}  // namespace vorn

#endif  // TESK_AST_JSON_TREEREADER_H
