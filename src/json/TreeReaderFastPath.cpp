// The reader's fast path, for texts in the writer's layout. The text is read in pieces, so that
// simdjson's index of a piece, not of the whole text, is what a read holds besides the tree:
//
//   - the head: the text with the node table's entries cut out (`"nodes":[]` in their place),
//     parsed into simdjson's document and read by the exact path's own top level, buffers and
//     types, quietly;
//   - the entries, a window of about kNodeWindowBytes at a time, each window cut before an entry's
//     `{"id":` and after the comma that separates it from the one before, wrapped in `[` and `]`
//     and read in place by simdjson's on-demand parser, each entry's fields as the kinds' field
//     description gives their roles, then built by the shared builders.
//
// The cuts are found by searching the bytes, so they may fall anywhere; what makes that sound is
// that the text is the head with `[]` replaced by `[` + window + `,` + window ... + `]`, and a
// JSON value stays valid, and the same, when a value inside it is replaced by a valid array. So
// when every piece parses and reads without a fault, the whole text would have too: each window
// must be one valid array with at least one entry (a lone window may be empty), with nothing
// after it, and the placeholder must be the top-level table, which the head's checks ensure
// (no other object of the head accepts a `nodes` key). On anything else the read returns null
// and the exact path reads the text again, to say what is wrong or to read a layout this path
// does not take. Errors are never reported from here.
#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "NodeBuilders.h"
#include "TreeReader.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace json {

namespace ondemand = simdjson::ondemand;

namespace {

// What a field is in a kind, from the field description.
enum class Role : uint8_t {
  None,
  Name,
  Text,
  OptText,
  OptTexts,
  Flag,
  Benefit,
  Type,
  Child,
  List,
  Uses
};

class RoleTable {
 public:
  static const RoleTable &get() {
    static const RoleTable table;
    return table;
  }
  Role of(NodeKind kind, Field field) const { return roles[unsigned(kind)][unsigned(field)]; }

 private:
  template <typename N>
  struct Recorder : detail::FieldVisitorBase<Recorder<N>> {
    using NodeType = N;
    explicit Recorder(Role *roles) : roles(roles) {}
    template <typename... Args>
    void name(Field field, Args...) {
      roles[unsigned(field)] = Role::Name;
    }
    template <typename... Args>
    void text(Field field, Args...) {
      roles[unsigned(field)] = Role::Text;
    }
    template <typename... Args>
    void optText(Field field, Args...) {
      roles[unsigned(field)] = Role::OptText;
    }
    template <typename... Args>
    void optTexts(Field field, Args...) {
      roles[unsigned(field)] = Role::OptTexts;
    }
    template <typename... Args>
    void flag(Field field, Args...) {
      roles[unsigned(field)] = Role::Flag;
    }
    template <typename... Args>
    void benefit(Field field, Args...) {
      roles[unsigned(field)] = Role::Benefit;
    }
    template <typename... Args>
    void type(Field field, Args...) {
      roles[unsigned(field)] = Role::Type;
    }
    template <typename... Args>
    void child(Field field, Args...) {
      roles[unsigned(field)] = Role::Child;
    }
    template <typename... Args>
    void optChild(Field field, Args...) {
      roles[unsigned(field)] = Role::Child;
    }
    template <typename... Args>
    void list(Field field, Args...) {
      roles[unsigned(field)] = Role::List;
    }
    template <typename... Args>
    void uses(Field field, Args...) {
      roles[unsigned(field)] = Role::Uses;
    }
    Role *roles;
  };

  RoleTable() {
    for (unsigned k = 0; k != unsigned(NodeKind::Unknown); ++k) {
      for (Role &role : roles[k]) role = Role::None;
      detail::withKindClass(NodeKind(k), [&](auto *tag) {
        using Class = std::remove_const_t<std::remove_pointer_t<decltype(tag)>>;
        Recorder<Class> recorder(roles[k]);
        detail::fields(tag, recorder);
      });
    }
  }

  Role roles[unsigned(NodeKind::Unknown)][unsigned(Field::NumFields)];
};

// A key as written, without unescaping: the names of the form have no escapes, so a key with
// one matches none of them, and the exact path reads it.
std::string_view rawKey(ondemand::raw_json_string key) {
  const char *start = key.raw();
  const char *end = start;
  while (*end != '"') ++end;
  return std::string_view(start, size_t(end - start));
}

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Where the window starting at `from` ends: at the comma before the first entry that starts
// `kNodeWindowBytes` or more later, or at the end.
size_t windowEnd(std::string_view entries, size_t from) {
  if (entries.size() - from <= kNodeWindowBytes) return entries.size();
  constexpr std::string_view kEntryStart = "{\"id\":";
  for (size_t at = entries.find(kEntryStart, from + kNodeWindowBytes); at != std::string_view::npos;
       at = entries.find(kEntryStart, at + 1)) {
    size_t comma = at;
    while (comma > from && isSpace(entries[comma - 1])) --comma;
    if (comma > from + 1 && entries[comma - 1] == ',') return comma - 1;
  }
  return entries.size();
}

}  // namespace

// One node entry's fields, read in the text's order as their roles in the entry's kind say.
struct FastSlot {
  Node *node = nullptr;  // a child; null for null
  Type type;
  std::string_view text;
  uint32_t begin = 0, end = 0;  // a list's entries in the reader's scratch vectors
  uint64_t number = 0;
  bool flag = false;
  bool isNull = false;  // a name
  SMRange range;        // a name's
};

class FastNodeReader {
 public:
  explicit FastNodeReader(TreeReader &reader)
      : context(reader.context), options(reader.options), reader(reader) {}

  bool readEntries(std::string_view entries);

  // What the builders of NodeBuilders.h use.
  Context &context;
  const JSONReadOptions &options;
  SMRange range;
  NodeKind kind = NodeKind::Unknown;

  bool has(Field field) const { return present & bit(field); }
  bool childField(Field field, Node *&out) {
    assert(roleOf(field) == Role::Child);
    const FieldTable::ChildSpec &spec = FieldTable::get().getChild(kind, field);
    if (!take(field)) return false;
    out = slots[unsigned(field)].node;
    return out ? isInCategory(out, spec.category) : spec.nullable;
  }
  template <typename T>
  bool listField(Field field, SmallVectorImpl<T *> &out) {
    assert(roleOf(field) == Role::List);
    Category category = FieldTable::get().getChild(kind, field).category;
    if (!take(field)) return false;
    const FastSlot &slot = slots[unsigned(field)];
    for (uint32_t i = slot.begin; i != slot.end; ++i) {
      Node *node = listNodes[i];
      if (!isInCategory(node, category)) return false;
      out.push_back(static_cast<T *>(node));
    }
    return true;
  }
  bool typeField(Field field, Type &out) {
    assert(roleOf(field) == Role::Type);
    if (!take(field)) return false;
    out = slots[unsigned(field)].type;
    return true;
  }
  bool textField(Field field, std::string_view &out) {
    assert(roleOf(field) == Role::Text);
    if (!take(field)) return false;
    out = slots[unsigned(field)].text;
    return true;
  }
  bool optionalTextField(Field field, std::optional<StringRef> &out) {
    assert(roleOf(field) == Role::OptText);
    if (!take(field)) return true;
    out = StringRef(slots[unsigned(field)].text);
    return true;
  }
  bool flagField(Field field, bool &out) {
    assert(roleOf(field) == Role::Flag);
    if (!take(field)) return false;
    out = slots[unsigned(field)].flag;
    return true;
  }
  bool benefitField(std::optional<uint16_t> &out) {
    assert(roleOf(Field::Benefit) == Role::Benefit);
    if (!take(Field::Benefit)) return true;
    uint64_t number = slots[unsigned(Field::Benefit)].number;
    if (number > 65535) return false;
    out = uint16_t(number);
    return true;
  }
  bool nameField(bool nullable, const Name *&out) {
    assert(roleOf(Field::Name) == Role::Name);
    if (!take(Field::Name)) return false;
    const FastSlot &slot = slots[unsigned(Field::Name)];
    if (slot.isNull) {
      out = nullptr;
      return nullable;
    }
    out = &Name::create(context, StringRef(slot.text), slot.range);
    return true;
  }
  bool constraintsField(SmallVectorImpl<ConstraintRef> &out) {
    assert(roleOf(Field::Constraints) == Role::Uses);
    Category category = FieldTable::get().getChild(kind, Field::Constraints).category;
    if (!take(Field::Constraints)) return false;
    const FastSlot &slot = slots[unsigned(Field::Constraints)];
    for (uint32_t i = slot.begin; i != slot.end; ++i) {
      Node *node = uses[i].first;
      if (!isInCategory(node, category)) return false;
      out.push_back(ConstraintRef(static_cast<ConstraintDecl *>(node), uses[i].second));
    }
    return true;
  }
  bool nativeInputTypesField(size_t numInputs, SmallVectorImpl<StringRef> &out) {
    assert(roleOf(Field::NativeInputTypes) == Role::OptTexts);
    if (!take(Field::NativeInputTypes)) return true;
    const FastSlot &slot = slots[unsigned(Field::NativeInputTypes)];
    for (uint32_t i = slot.begin; i != slot.end; ++i) out.push_back(StringRef(texts[i]));
    return out.size() == numInputs && numInputs != 0;
  }
  bool docCommentOf(Decl *decl) {
    std::optional<StringRef> comment;
    if (!optionalTextField(Field::DocComment, comment)) return false;
    if (comment) decl->setDocComment(context, *comment);
    return true;
  }
  bool checkRangeIsName(const Name &name) { return name.getLoc() == range; }
  bool checkDerivedType(Node *node, Type declared) {
    return static_cast<Expr *>(node)->getType() == declared;
  }
  bool failAt(const char *, const std::string &) { return false; }

 private:
  static uint64_t bit(Field field) { return uint64_t(1) << unsigned(field); }
  Role roleOf(Field field) const { return RoleTable::get().of(kind, field); }
  // False when absent: whether that is a fault is the builder's to say.
  bool take(Field field) {
    if (!has(field)) return false;
    used |= bit(field);
    return true;
  }

  bool readWindow(std::string_view entries, size_t &count);
  bool readEntry(ondemand::value &value, size_t index);
  bool readField(Role role, FastSlot &slot, ondemand::value &value);
  bool readReference(ondemand::value &value, Node *&out);
  bool readNodeList(ondemand::value &value, FastSlot &slot);
  bool readTypeRef(ondemand::value &value, Type &out);
  bool readName(ondemand::value &value, FastSlot &slot);
  bool readUses(ondemand::value &value, FastSlot &slot);
  bool readTexts(ondemand::value &value, FastSlot &slot);
  bool readRange(ondemand::value &value, SMRange &out);

  TreeReader &reader;
  ondemand::parser parser;
  std::unique_ptr<char[]> window;
  size_t windowCapacity = 0;

  FastSlot slots[unsigned(Field::NumFields)];
  uint64_t present = 0;
  uint64_t used = 0;
  std::vector<Node *> listNodes;
  std::vector<std::pair<Node *, SMRange>> uses;
  std::vector<std::string_view> texts;
};

bool FastNodeReader::readEntries(std::string_view entries) {
  for (size_t begin = 0;;) {
    size_t end = windowEnd(entries, begin);
    size_t count = 0;
    if (!readWindow(entries.substr(begin, end - begin), count)) return false;
    bool last = end == entries.size();
    // An empty window between two others would stand for no entry between two commas.
    if (count == 0 && !(begin == 0 && last)) return false;
    if (last) return true;
    begin = end + 1;
  }
}

bool FastNodeReader::readWindow(std::string_view entries, size_t &count) {
  size_t size = entries.size() + 2;
  if (windowCapacity < size + simdjson::SIMDJSON_PADDING) {
    size_t capacity =
        std::max(size, kNodeWindowBytes + (kNodeWindowBytes >> 2)) + simdjson::SIMDJSON_PADDING;
    window.reset(new (std::nothrow) char[capacity]);
    if (!window) return false;
    windowCapacity = capacity;
  }
  window[0] = '[';
  std::memcpy(window.get() + 1, entries.data(), entries.size());
  window[size - 1] = ']';
  std::memset(window.get() + size, 0, simdjson::SIMDJSON_PADDING);

  ondemand::document document;
  ondemand::array array;
  if (parser.iterate(window.get(), size, windowCapacity).get(document) ||
      document.get_array().get(array))
    return false;
  for (auto result : array) {
    if (result.error() || !readEntry(result.value_unsafe(), reader.nodes.size())) return false;
    ++count;
  }
  // The array must be all there is: an entry's text may have closed it early.
  return document.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

bool FastNodeReader::readEntry(ondemand::value &value, size_t index) {
  ondemand::object fields;
  if (value.get_object().get(fields)) return false;
  present = 0;
  used = bit(Field::Id) | bit(Field::Kind) | bit(Field::Range);
  kind = NodeKind::Unknown;
  range = SMRange();
  listNodes.clear();
  uses.clear();
  texts.clear();
  const NameTable &names = fieldTable();
  const RoleTable &roles = RoleTable::get();
  for (auto result : fields) {
    if (result.error()) return false;
    ondemand::field &field = result.value_unsafe();
    unsigned key = names.find(rawKey(field.key()));
    if (key == NameTable::kNone || (present & bit(Field(key)))) return false;
    present |= bit(Field(key));
    ondemand::value &fieldValue = field.value();
    switch (Field(key)) {
      case Field::Id: {
        uint64_t id = 0;
        if (fieldValue.get_uint64().get(id) || id != index) return false;
        break;
      }
      case Field::Kind: {
        std::string_view kindText;
        if (fieldValue.get_string().get(kindText)) return false;
        unsigned found = kindTable().find(kindText);
        if (found == NameTable::kNone) return false;
        kind = NodeKind(found);
        break;
      }
      case Field::Range:
        if (!readRange(fieldValue, range)) return false;
        break;
      default:
        // The writer gives the kind before the kind's fields.
        if (kind == NodeKind::Unknown ||
            !readField(roles.of(kind, Field(key)), slots[key], fieldValue))
          return false;
    }
  }
  if (!has(Field::Id) || kind == NodeKind::Unknown) return false;
  Node *node = buildNode(*this, kind);
  if (!node || (present & ~used)) return false;
  reader.nodes.push_back(node);
  return true;
}

bool FastNodeReader::readField(Role role, FastSlot &slot, ondemand::value &value) {
  switch (role) {
    case Role::None:
      return false;
    case Role::Name:
      return readName(value, slot);
    case Role::Text:
    case Role::OptText:
      return !value.get_string().get(slot.text);
    case Role::OptTexts:
      return readTexts(value, slot);
    case Role::Flag:
      return !value.get_bool().get(slot.flag);
    case Role::Benefit:
      return !value.get_uint64().get(slot.number);
    case Role::Type:
      return readTypeRef(value, slot.type);
    case Role::Child:
      return readReference(value, slot.node);
    case Role::List:
      return readNodeList(value, slot);
    case Role::Uses:
      return readUses(value, slot);
  }
  return false;
}

bool FastNodeReader::readReference(ondemand::value &value, Node *&out) {
  bool isNull = false;
  if (value.is_null().get(isNull)) return false;
  if (isNull) {
    out = nullptr;
    return true;
  }
  uint64_t id = 0;
  if (value.get_uint64().get(id) || id >= reader.nodes.size()) return false;
  out = reader.nodes[id];
  return true;
}

bool FastNodeReader::readNodeList(ondemand::value &value, FastSlot &slot) {
  ondemand::array array;
  if (value.get_array().get(array)) return false;
  slot.begin = uint32_t(listNodes.size());
  for (auto result : array) {
    uint64_t id = 0;
    if (result.get_uint64().get(id) || id >= reader.nodes.size()) return false;
    listNodes.push_back(reader.nodes[id]);
  }
  slot.end = uint32_t(listNodes.size());
  return true;
}

bool FastNodeReader::readTypeRef(ondemand::value &value, Type &out) {
  bool isNull = false;
  if (value.is_null().get(isNull)) return false;
  if (isNull) {
    out = Type();
    return true;
  }
  uint64_t index = 0;
  if (value.get_uint64().get(index) || index >= reader.types.size()) return false;
  out = reader.types[index];
  return true;
}

bool FastNodeReader::readName(ondemand::value &value, FastSlot &slot) {
  if (value.is_null().get(slot.isNull)) return false;
  if (slot.isNull) return true;
  ondemand::object fields;
  if (value.get_object().get(fields)) return false;
  bool hasText = false, hasRange = false;
  slot.range = SMRange();
  for (auto result : fields) {
    if (result.error()) return false;
    ondemand::field &field = result.value_unsafe();
    std::string_view key = rawKey(field.key());
    if (key == "text" && !hasText) {
      hasText = true;
      if (field.value().get_string().get(slot.text)) return false;
    } else if (key == "range" && !hasRange) {
      hasRange = true;
      if (!readRange(field.value(), slot.range)) return false;
    } else {
      return false;
    }
  }
  return hasText;
}

bool FastNodeReader::readUses(ondemand::value &value, FastSlot &slot) {
  ondemand::array array;
  if (value.get_array().get(array)) return false;
  slot.begin = uint32_t(uses.size());
  for (auto entry : array) {
    ondemand::object fields;
    if (entry.get_object().get(fields)) return false;
    Node *constraint = nullptr;
    SMRange useRange;
    bool hasRange = false;
    for (auto result : fields) {
      if (result.error()) return false;
      ondemand::field &field = result.value_unsafe();
      std::string_view key = rawKey(field.key());
      if (key == "constraint" && !constraint) {
        uint64_t id = 0;
        if (field.value().get_uint64().get(id) || id >= reader.nodes.size()) return false;
        constraint = reader.nodes[id];
      } else if (key == "range" && !hasRange) {
        hasRange = true;
        if (!readRange(field.value(), useRange)) return false;
      } else {
        return false;
      }
    }
    if (!constraint) return false;
    uses.emplace_back(constraint, useRange);
  }
  slot.end = uint32_t(uses.size());
  return true;
}

bool FastNodeReader::readTexts(ondemand::value &value, FastSlot &slot) {
  ondemand::array array;
  if (value.get_array().get(array)) return false;
  slot.begin = uint32_t(texts.size());
  for (auto result : array) {
    std::string_view text;
    if (result.get_string().get(text)) return false;
    texts.push_back(text);
  }
  slot.end = uint32_t(texts.size());
  return true;
}

bool FastNodeReader::readRange(ondemand::value &value, SMRange &out) {
  constexpr std::string_view kKeys[] = {"buffer", "begin", "end", "line", "column"};
  enum { kBuffer, kBegin, kEnd, kLine, kColumn, kNumKeys };
  ondemand::object fields;
  if (value.get_object().get(fields)) return false;
  uint64_t numbers[kNumKeys] = {};
  unsigned seen = 0;
  for (auto result : fields) {
    if (result.error()) return false;
    ondemand::field &field = result.value_unsafe();
    std::string_view name = rawKey(field.key());
    unsigned key = 0;
    while (key != kNumKeys && kKeys[key] != name) ++key;
    if (key == kNumKeys || (seen & (1u << key))) return false;
    seen |= 1u << key;
    if (field.value().get_uint64().get(numbers[key])) return false;
  }
  constexpr unsigned kRequired = (1u << kBuffer) | (1u << kBegin) | (1u << kEnd);
  if ((seen & kRequired) != kRequired || numbers[kBuffer] >= reader.bufferIds.size() ||
      numbers[kBegin] > numbers[kEnd])
    return false;
  unsigned buffer = reader.bufferIds[numbers[kBuffer]];
  if (!buffer) {
    out = SMRange();
    return true;
  }
  StringRef bufferText = reader.sources->getBufferText(buffer);
  if (numbers[kEnd] > bufferText.size()) return false;
  out = SMRange(SMLoc::getFromPointer(bufferText.data() + numbers[kBegin]),
                SMLoc::getFromPointer(bufferText.data() + numbers[kEnd]));
  if (seen & ((1u << kLine) | (1u << kColumn))) {
    LineColumn position = reader.sources->getLineColumn(out.Start);
    if (((seen & (1u << kLine)) && numbers[kLine] != position.line) ||
        ((seen & (1u << kColumn)) && numbers[kColumn] != position.column))
      return false;
  }
  return true;
}

Node *TreeReader::readFast(StringRef jsonText) {
  setText(jsonText);
  quiet = true;
  std::string_view whole(text.data(), text.size());
  NodeTableSplit split;
  if (!splitAtNodeTable(whole, split)) return nullptr;
  element top;
  SmallObject header;
  array placeholder;
  {
    simdjson::padded_string head = textWithoutNodes(whole, split);
    if (!head.data() || parser.parse(head).get(top) || !readHeader(top, header) ||
        !readBuffers(header.values[kBuffers]) || !readTypes(header.values[kTypes]) ||
        header.values[kNodes].get_array().get(placeholder) || placeholder.size() != 0)
      return nullptr;
  }
  FastNodeReader entries(*this);
  std::string_view table = whole.substr(split.entriesBegin, split.entriesEnd - split.entriesBegin);
  if (!entries.readEntries(table)) return nullptr;
  Node *root = readRoot(header.values[kRoot]);
  if (root && options.nodeBuilt)
    for (size_t id = 0; id != nodes.size(); ++id) options.nodeBuilt(nodes[id], id);
  return root;
}

}  // namespace json
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
