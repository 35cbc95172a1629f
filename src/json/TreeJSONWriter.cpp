// The writer: one pass numbers the nodes children-first (iteratively, so a chain of any depth
// costs no stack) and gathers the types; a second writes the entries in that order.
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "PointerIndex.h"
#include "TreeFields.h"
#include "ast/TreeJSON.h"
#include "support/JSONString.h"
#include "support/SourceManager.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace json {
namespace {

using detail::NodeKind;
using detail::NodeKindTable;

NodeKind kindOf(const Node *node) { return NodeKindTable::get().lookup(node->getTypeID()); }

// A number written with the digits formed here: the stream's own operator is a call into the
// core library per number, and the writer writes several per node.
struct Num {
  uint64_t value;
};
inline raw_ostream &operator<<(raw_ostream &os, Num number) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char digits[20];
  char *end = digits + sizeof(digits), *cur = end;
  uint64_t value = number.value;
  while (value >= 100) {
    cur -= 2;
    std::memcpy(cur, kPairs + 2 * (value % 100), 2);
    value /= 100;
  }
  if (value >= 10) {
    cur -= 2;
    std::memcpy(cur, kPairs + 2 * value, 2);
  } else {
    *--cur = char('0' + value);
  }
  return os.write(cur, size_t(end - cur));
}

// The punctuation of one layout: compact, or one table entry per line.
struct Layout {
  explicit Layout(bool pretty)
      : pretty(pretty),
        colon(pretty ? ": " : ":"),
        comma(pretty ? ", " : ","),
        entrySeparator(pretty ? ",\n    " : ",") {
    for (unsigned i = 0; i != unsigned(Field::NumFields); ++i)
      keys[i] = comma + "\"" + fieldName(Field(i)).str() + "\"" + colon;
    idKey = std::string("{\"id\"") + colon;
    for (unsigned i = 0; i != unsigned(NodeKind::Unknown); ++i)
      kindFields[i] = keys[unsigned(Field::Kind)] + "\"" + kindName(NodeKind(i)) + "\"";
  }

  static const Layout &compact() {
    static const Layout layout(false);
    return layout;
  }

  bool pretty;
  std::string colon, comma, entrySeparator;
  std::string keys[unsigned(Field::NumFields)];
  // `{"id":` and, per kind, `,"kind":"Class"`: the fixed text around each entry's id.
  std::string idKey;
  std::string kindFields[unsigned(NodeKind::Unknown)];
};

class TreeWriter {
 public:
  explicit TreeWriter(const JSONWriteOptions &options)
      : sources(options.sources), layout(options.pretty) {}

  void write(raw_ostream &os, const Node *root);

 private:
  friend class Collector;
  friend class Emitter;

  void number(const Node *root);
  void addType(Type type);
  uint32_t typeIndex(Type type) const { return typeIds.lookup(type.getAsOpaquePointer()); }
  uint32_t nodeId(const Node *node) const { return nodeIds.lookup(node); }

  void writeType(raw_ostream &os, uint32_t index) const;
  // The entry's fields after its id, with the indices its components already have.
  void writeTypeBody(raw_ostream &os, Type type, const Layout &layout) const;
  void writeNode(raw_ostream &os, uint32_t id);
  // The buffer holding both ends of `range`, in order, with their offsets; 0 when there is none,
  // and then no range is written.
  unsigned bufferOf(SMRange range, size_t &begin, size_t &end) const;
  // Gives the buffer of `range` its index in the "buffers" table on its first use.
  void noteRange(SMRange range);
  // Writes `,"range":{...}` (the key given) when the range lies in a known buffer.
  void writeRange(raw_ostream &os, StringRef key, SMRange range) const;

  const SourceManager *sources;
  Layout layout;

  std::vector<const Node *> order;
  std::vector<NodeKind> kinds;
  PointerIndex nodeIds;
  std::vector<Type> types;
  PointerIndex typeIds;
  std::unordered_map<std::string, uint32_t> typeKeys;
  // Each source buffer's index in the "buffers" table, + 1; 0 while it is unused.
  std::vector<uint32_t> bufferSlots;
  std::vector<StringRef> bufferNames;
};

// Gathers a node's children (non-null, in field order) and its types.
class Collector {
 public:
  Collector(TreeWriter &writer, std::vector<const Node *> &pending)
      : writer(writer), pending(pending) {}

  void name(const Name *name) {
    if (name && writer.sources) writer.noteRange(name->getLoc());
  }
  void docComment(std::optional<StringRef>) {}
  void type(Field, Type type) { writer.addType(type); }
  void text(Field, StringRef) {}
  void optionalText(Field, std::optional<StringRef>) {}
  void flag(Field, bool) {}
  void benefit(std::optional<uint16_t>) {}
  void child(Field, const Node *node) {
    if (node) pending.push_back(node);
  }
  template <typename T>
  void list(Field, ArrayRef<T *> nodes) {
    for (const Node *node : nodes)
      if (node) pending.push_back(node);
  }
  void constraints(ArrayRef<ConstraintRef> refs) {
    for (const ConstraintRef &ref : refs) {
      if (ref.constraint) pending.push_back(ref.constraint);
      if (writer.sources) writer.noteRange(ref.refLoc);
    }
  }
  void nativeInputTypes(const UserConstraintDecl *) {}

 private:
  TreeWriter &writer;
  std::vector<const Node *> &pending;
};

// The id of a node entered but not finished yet.
constexpr uint32_t kUnfinished = PointerIndex::kAbsent - 1;

void TreeWriter::number(const Node *root) {
  // Frames of the depth-first search; each frame's children sit in `pending` from `begin` on.
  struct Frame {
    const Node *node;
    size_t next, begin, slot;
    unsigned generation;
    NodeKind kind;
  };
  std::vector<Frame> frames;
  std::vector<const Node *> pending;
  Collector collector(*this, pending);

  // Called once per node: the insertion into nodeIds marks it as seen.
  auto enter = [&](const Node *node, size_t slot) {
    if (sources) noteRange(node->getLoc());
    size_t begin = pending.size();
    NodeKind kind = kindOf(node);
    visitFields(node, kind, collector);
    frames.push_back({node, begin, begin, slot, nodeIds.getGeneration(), kind});
  };

  enter(root, nodeIds.insert(root, kUnfinished));
  while (!frames.empty()) {
    Frame &frame = frames.back();
    if (frame.next != pending.size()) {
      const Node *child = pending[frame.next++];
      size_t slot = nodeIds.insert(child, kUnfinished);
      if (slot != PointerIndex::kPresent) enter(child, slot);
      continue;
    }
    nodeIds.setAt(frame.slot, frame.generation, frame.node, uint32_t(order.size()));
    order.push_back(frame.node);
    kinds.push_back(frame.kind);
    pending.resize(frame.begin);
    frames.pop_back();
  }
}

// The type's components get their indices first; nesting is followed with a stack of our own.
void TreeWriter::addType(Type type) {
  if (!type || typeIndex(type) != PointerIndex::kAbsent) return;
  std::vector<Type> stack{type};
  while (!stack.empty()) {
    Type top = stack.back();
    if (typeIndex(top) != PointerIndex::kAbsent) {
      stack.pop_back();
      continue;
    }
    ArrayRef<Type> components;
    Type element;
    if (RangeType::classof(top)) {
      element = RangeType(top.getImpl()).getElementType();
      components = ArrayRef<Type>(&element, 1);
    } else if (TupleType::classof(top)) {
      components = TupleType(top.getImpl()).getElementTypes();
    }
    bool ready = true;
    for (Type component : components) {
      if (component && typeIndex(component) == PointerIndex::kAbsent) {
        stack.push_back(component);
        ready = false;
      }
    }
    if (!ready) continue;
    // Types that differ only in their operation definitions are written alike: they are one
    // entry, so that the tables hold each written type once.
    std::string key;
    {
      raw_string_ostream keyOut(key);
      writeTypeBody(keyOut, top, Layout::compact());
    }
    auto inserted = typeKeys.emplace(std::move(key), uint32_t(types.size()));
    if (inserted.second) types.push_back(top);
    typeIds.set(top.getAsOpaquePointer(), inserted.first->second);
    stack.pop_back();
  }
}

void writeIndexOrNull(raw_ostream &os, uint32_t index) {
  if (index == PointerIndex::kAbsent)
    os << "null";
  else
    os << Num{index};
}

void TreeWriter::writeType(raw_ostream &os, uint32_t index) const {
  os << "{\"id\"" << layout.colon << Num{index} << layout.comma;
  writeTypeBody(os, types[index], layout);
}

void TreeWriter::writeTypeBody(raw_ostream &os, Type type, const Layout &layout) const {
  const std::string &colon = layout.colon, &comma = layout.comma;
  os << "\"kind\"" << colon;
  if (ValueType::classof(type)) {
    os << "\"Value\"}";
  } else if (AttributeType::classof(type)) {
    os << "\"Attribute\"}";
  } else if (TypeType::classof(type)) {
    os << "\"Type\"}";
  } else if (ConstraintType::classof(type)) {
    os << "\"Constraint\"}";
  } else if (RewriteType::classof(type)) {
    os << "\"Rewrite\"}";
  } else if (OperationType::classof(type)) {
    os << "\"Operation\"";
    if (std::optional<StringRef> name = OperationType(type.getImpl()).getName()) {
      os << comma << "\"name\"" << colon;
      writeJSONString(os, *name);
    }
    os << "}";
  } else if (RangeType::classof(type)) {
    os << "\"Range\"" << comma << "\"element\"" << colon
       << Num{typeIndex(RangeType(type.getImpl()).getElementType())} << "}";
  } else {
    TupleType tuple(type.getImpl());
    os << "\"Tuple\"" << comma << "\"elements\"" << colon << "[";
    ArrayRef<Type> elements = tuple.getElementTypes();
    for (size_t i = 0; i != elements.size(); ++i) {
      if (i) os << comma;
      writeIndexOrNull(os, elements[i] ? typeIndex(elements[i]) : PointerIndex::kAbsent);
    }
    os << "]" << comma << "\"names\"" << colon << "[";
    ArrayRef<StringRef> names = tuple.getElementNames();
    for (size_t i = 0; i != names.size(); ++i) {
      if (i) os << comma;
      writeJSONString(os, names[i]);
    }
    os << "]}";
  }
}

unsigned TreeWriter::bufferOf(SMRange range, size_t &begin, size_t &end) const {
  if (!sources || !range.Start.isValid()) return 0;
  unsigned buffer = sources->findBuffer(range.Start);
  if (!buffer) return 0;
  StringRef text = sources->getBufferText(buffer);
  // Both ends in the same buffer, in order; anything else cannot be written as offsets.
  const char *endPtr = range.End.getPointer();
  if (!endPtr || endPtr < range.Start.getPointer() || size_t(endPtr - text.data()) > text.size())
    return 0;
  begin = size_t(range.Start.getPointer() - text.data());
  end = size_t(endPtr - text.data());
  return buffer;
}

void TreeWriter::noteRange(SMRange range) {
  size_t begin, end;
  unsigned buffer = bufferOf(range, begin, end);
  if (!buffer) return;
  if (bufferSlots.size() <= buffer) bufferSlots.resize(sources->getNumBuffers() + 1, 0);
  if (!bufferSlots[buffer]) {
    bufferNames.push_back(sources->getBufferName(buffer));
    bufferSlots[buffer] = uint32_t(bufferNames.size());
  }
}

void TreeWriter::writeRange(raw_ostream &os, StringRef key, SMRange range) const {
  size_t begin = 0, end = 0;
  unsigned buffer = bufferOf(range, begin, end);
  if (!buffer) return;
  assert(bufferSlots[buffer] && "a range the numbering pass did not note");
  LineColumn position = sources->getLineColumn(range.Start);
  const std::string &colon = layout.colon, &comma = layout.comma;
  os << key << "{\"buffer\"" << colon << Num{bufferSlots[buffer] - 1} << comma << "\"begin\""
     << colon << Num{begin} << comma << "\"end\"" << colon << Num{end} << comma << "\"line\""
     << colon << Num{position.line} << comma << "\"column\"" << colon << Num{position.column}
     << "}";
}

// Writes the fields of one node entry.
class Emitter {
 public:
  Emitter(TreeWriter &writer, raw_ostream &os) : writer(writer), os(os) {}

  void name(const Name *name) {
    os << key(Field::Name);
    if (!name) {
      os << "null";
      return;
    }
    os << "{\"text\"" << writer.layout.colon;
    writeJSONString(os, name->getName());
    writer.writeRange(os, key(Field::Range), name->getLoc());
    os << "}";
  }
  void docComment(std::optional<StringRef> comment) { optionalText(Field::DocComment, comment); }
  void type(Field field, Type type) {
    os << key(field);
    writeIndexOrNull(os, type ? writer.typeIndex(type) : PointerIndex::kAbsent);
  }
  void text(Field field, StringRef text) {
    os << key(field);
    writeJSONString(os, text);
  }
  void optionalText(Field field, std::optional<StringRef> text) {
    if (text) this->text(field, *text);
  }
  void flag(Field field, bool value) { os << key(field) << (value ? "true" : "false"); }
  void benefit(std::optional<uint16_t> benefit) {
    if (benefit) os << key(Field::Benefit) << Num{*benefit};
  }
  void child(Field field, const Node *node) {
    os << key(field);
    writeNodeRef(node);
  }
  template <typename T>
  void list(Field field, ArrayRef<T *> nodes) {
    os << key(field) << "[";
    for (size_t i = 0; i != nodes.size(); ++i) {
      if (i) os << writer.layout.comma;
      writeNodeRef(nodes[i]);
    }
    os << "]";
  }
  void constraints(ArrayRef<ConstraintRef> refs) {
    os << key(Field::Constraints) << "[";
    for (size_t i = 0; i != refs.size(); ++i) {
      if (i) os << writer.layout.comma;
      os << "{\"constraint\"" << writer.layout.colon;
      writeNodeRef(refs[i].constraint);
      writer.writeRange(os, key(Field::Range), refs[i].refLoc);
      os << "}";
    }
    os << "]";
  }
  void nativeInputTypes(const UserConstraintDecl *node) {
    unsigned count = node->getNumInputs();
    if (count == 0 || !node->getNativeInputType(0)) return;
    os << key(Field::NativeInputTypes) << "[";
    for (unsigned i = 0; i != count; ++i) {
      if (i) os << writer.layout.comma;
      writeJSONString(os, *node->getNativeInputType(i));
    }
    os << "]";
  }

 private:
  const std::string &key(Field field) const { return writer.layout.keys[unsigned(field)]; }
  void writeNodeRef(const Node *node) {
    writeIndexOrNull(os, node ? writer.nodeId(node) : PointerIndex::kAbsent);
  }

  TreeWriter &writer;
  raw_ostream &os;
};

void TreeWriter::writeNode(raw_ostream &os, uint32_t id) {
  const Node *node = order[id];
  os << layout.idKey << Num{id} << layout.kindFields[unsigned(kinds[id])];
  writeRange(os, layout.keys[unsigned(Field::Range)], node->getLoc());
  Emitter emitter(*this, os);
  visitFields(node, kinds[id], emitter);
  os << "}";
}

void TreeWriter::write(raw_ostream &os, const Node *root) {
  number(root);

  const std::string &colon = layout.colon;
  const char *open = layout.pretty ? "[\n    " : "[";
  const char *close = layout.pretty ? "\n  ]" : "]";
  const char *lineBreak = layout.pretty ? ",\n  " : ",";
  os << (layout.pretty ? "{\n  " : "{") << "\"format\"" << colon << "\"tesk-ast\"" << lineBreak
     << "\"version\"" << colon << "1" << lineBreak << "\"buffers\"" << colon << "[";
  for (size_t i = 0; i != bufferNames.size(); ++i) {
    if (i) os << layout.comma;
    writeJSONString(os, bufferNames[i]);
  }
  os << "]" << lineBreak << "\"types\"" << colon;
  if (types.empty()) {
    os << "[]";
  } else {
    os << open;
    for (uint32_t i = 0; i != types.size(); ++i) {
      if (i) os << layout.entrySeparator;
      writeType(os, i);
    }
    os << close;
  }
  os << lineBreak << "\"nodes\"" << colon << open;
  for (uint32_t id = 0; id != order.size(); ++id) {
    if (id) os << layout.entrySeparator;
    writeNode(os, id);
  }
  os << close << lineBreak << "\"root\"" << colon << Num{nodeId(root)}
     << (layout.pretty ? "\n}\n" : "}\n");
}

}  // namespace
}  // namespace json

void writeTreeJSON(raw_ostream &os, const Node *root, const JSONWriteOptions &options) {
  assert(root && "writing the tree of a null root");
  json::TreeWriter(options).write(os, root);
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
