// The writer: one depth-first pass (iterative, so a chain of any depth costs no stack) numbers
// the nodes children-first, gathers the types as it meets them and records each entry's child
// ids and type indices in field order; a second writes the entries from that record, with no
// lookup, through a buffer of the writer's own.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "OutputBuffer.h"
#include "PointerIndex.h"
#include "TreeFields.h"
#include "ast/TreeJSON.h"
#include "support/AddressNumbers.h"
#include "support/PodStack.h"
#include "support/SourceManager.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace json {
namespace {

using detail::NodeKind;
using detail::NodeKindTable;
using vorn::detail::PodStack;
using NodeIds = vorn::detail::AddressNumbers<>;

// The punctuation of one layout: compact, or one table entry per line.
struct Layout {
  explicit Layout(bool pretty)
      : pretty(pretty),
        colon(pretty ? ": " : ":"),
        comma(pretty ? ", " : ","),
        entrySeparator(pretty ? ",\n    " : ","),
        lineBreak(pretty ? ",\n  " : ","),
        openTable(pretty ? "[\n    " : "["),
        closeTable(pretty ? "\n  ]" : "]"),
        idKey(pretty ? "{\"id\": " : "{\"id\":"),
        nextIdKey(pretty ? ",\n    {\"id\": " : ",{\"id\":") {
    std::string colonText(pretty ? ": " : ":"), commaText(pretty ? ", " : ",");
    for (unsigned i = 0; i != unsigned(Field::NumFields); ++i) {
      std::string key = commaText + "\"" + fieldName(Field(i)) + "\"" + colonText;
      keys[i] = Piece(key);
      listKeys[i] = Piece(key + "[");
    }
    for (unsigned i = 0; i != unsigned(NodeKind::Unknown); ++i) {
      std::string field = commaText + "\"kind\"" + colonText + "\"" + kindName(NodeKind(i)) + "\"";
      kindFields[i] = Piece(field);
    }
  }

  static const Layout &compact() {
    static const Layout layout(false);
    return layout;
  }

  bool pretty;
  Piece colon, comma, entrySeparator;
  // Between the top-level members, and around the tables of entries.
  Piece lineBreak, openTable, closeTable;
  // `{"id":` (and after an entry, `,{"id":`) and, per kind, `,"kind":"Class"`: the fixed text
  // around each entry's id.
  Piece idKey, nextIdKey;
  Piece keys[unsigned(Field::NumFields)];
  // Each key followed by the bracket that opens its list.
  Piece listKeys[unsigned(Field::NumFields)];
  Piece kindFields[unsigned(NodeKind::Unknown)];
};

// Two nodes lie at least a node's size apart, so none shares a value in the numbering's index.
#define NODE(Class, Base)                             \
  static_assert(sizeof(Class) >= NodeIds::kCellBytes, \
                #Class " is too small to have a value of its own in the numbering's index");
#include "ast/NodeKinds.def"

// A node's value in the numbering's index: its id + 1 once finished, this while entered but not
// finished yet.
constexpr uint32_t kUnfinished = ~uint32_t(0);

// An entry of the nodes table: the node, children-first, with its kind.
struct Entry {
  const Node *node;
  NodeKind kind;
};

class TreeWriter {
 public:
  explicit TreeWriter(const JSONWriteOptions &options)
      : sources(options.sources), layout(options.pretty) {}

  void write(raw_ostream &os, const Node *root);

 private:
  friend class Collector;
  friend class Emitter;

  // Numbers the nodes children-first, filling entries and refs; returns the root's id.
  uint32_t number(const Node *root);
  // Gives `type` (not null) and its components their indices, and returns its own.
  uint32_t addType(Type type);
  uint32_t typeIndex(Type type) const { return typeIds.lookup(type.getAsOpaquePointer()); }

  void writeType(OutputBuffer &out, uint32_t index) const;
  // The entry's fields after its id, with the indices its components already have.
  void writeTypeBody(OutputBuffer &out, Type type, const Layout &layout) const;
  // Writes the nodes table's entries, with their references from refs.
  void writeNodes(OutputBuffer &out);
  // The buffer holding both ends of `range`, in order, with their offsets; 0 when there is none,
  // and then no range is written.
  unsigned bufferOf(SMRange range, size_t &begin, size_t &end) const;
  // Gives the buffer of `range` its index in the "buffers" table on its first use.
  void noteRange(SMRange range);
  // Writes `,"range":{...}` (the key given) when the range lies in a known buffer.
  template <typename Out>
  void writeRange(Out &out, const Piece &key, SMRange range) const {
    if (sources) writeKnownRange(out, key, range);
  }
  template <typename Out>
  void writeKnownRange(Out &out, const Piece &key, SMRange range) const;

  const SourceManager *sources;
  Layout layout;

  // The nodes children-first with their kinds, and each entry's references (child ids and type
  // indices) in the order its fields are written, entry after entry.
  PodStack<Entry> entries;
  PodStack<uint32_t> refs;
  NodeIds nodeIds;
  std::vector<Type> types;
  PointerIndex typeIds;
  std::unordered_map<std::string, uint32_t> typeKeys;
  // Each source buffer's index in the "buffers" table, + 1; 0 while it is unused.
  std::vector<uint32_t> bufferSlots;
  std::vector<StringRef> bufferNames;
};

// The references of the nodes entered but not finished, each node's in field order: a child
// (given its id once that is known) or, with a null child, the index of a type.
struct PendingRefs {
  PodStack<const Node *> children;
  PodStack<uint32_t> indices;

  size_t size() const { return children.size(); }
  void push(const Node *child, uint32_t index) {
    children.push_back(child);
    indices.push_back(index);
  }
  void truncate(size_t size) {
    children.truncate(size);
    indices.truncate(size);
  }
};

// Gathers a node's non-null children and types in field order.
class Collector {
 public:
  Collector(TreeWriter &writer, PendingRefs &pending) : writer(writer), pending(pending) {}

  void name(const Name *name) {
    if (name && writer.sources) writer.noteRange(name->getLoc());
  }
  void docComment(std::optional<StringRef>) {}
  void type(Field, Type type) {
    if (type) pending.push(nullptr, writer.addType(type));
  }
  void text(Field, StringRef) {}
  void optionalText(Field, std::optional<StringRef>) {}
  void flag(Field, bool) {}
  void benefit(std::optional<uint16_t>) {}
  void child(Field, const Node *node) {
    if (node) add(node);
  }
  template <typename T>
  void list(Field, ArrayRef<T *> nodes) {
    for (const Node *node : nodes)
      if (node) add(node);
  }
  void constraints(ArrayRef<ConstraintRef> refs) {
    for (const ConstraintRef &ref : refs) {
      if (ref.constraint) add(ref.constraint);
      if (writer.sources) writer.noteRange(ref.refLoc);
    }
  }
  void nativeInputTypes(const UserConstraintDecl *) {}

 private:
  // The child is entered once its earlier siblings are numbered: loading it starts now.
  void add(const Node *child) {
    __builtin_prefetch(child);
    pending.push(child, kUnfinished);
  }

  TreeWriter &writer;
  PendingRefs &pending;
};

uint32_t TreeWriter::number(const Node *root) {
  // Frames of the depth-first search; each frame's references sit in `pending` from `begin`
  // on, and the node's own id goes to its parent's reference at `parentRef`.
  struct Frame {
    const Node *node;
    uint32_t *value;
    size_t next, begin, parentRef;
    NodeKind kind;
  };
  constexpr size_t kNoParent = ~size_t(0);
  const NodeKindTable &kindTable = NodeKindTable::get();
  PodStack<Frame> frames;
  PendingRefs pending;
  Collector collector(*this, pending);

  // Called once per node, whose value is set to kUnfinished: that marks it as seen.
  auto enter = [&](const Node *node, uint32_t *value, size_t parentRef) {
    *value = kUnfinished;
    if (sources) noteRange(node->getLoc());
    size_t begin = pending.size();
    NodeKind kind = kindTable.lookup(node->getTypeID());
    visitFields(node, kind, collector);
    frames.push_back({node, value, begin, begin, parentRef, kind});
  };

  uint32_t nextId = 0;
  enter(root, &nodeIds.cell(root), kNoParent);
  while (true) {
    Frame &frame = frames.back();
    if (frame.next != pending.size()) {
      size_t at = frame.next++;
      const Node *child = pending.children[at];
      if (!child) continue;
      uint32_t &value = nodeIds.cell(child);
      // A node met again is finished already: a tree has no cycles.
      if (value != 0)
        pending.indices[at] = value - 1;
      else
        enter(child, &value, at);
      continue;
    }
    uint32_t id = nextId++;
    *frame.value = id + 1;
    entries.push_back({frame.node, frame.kind});
    refs.append(pending.indices.data() + frame.begin, pending.size() - frame.begin);
    if (frame.parentRef == kNoParent) return id;
    pending.indices[frame.parentRef] = id;
    pending.truncate(frame.begin);
    frames.pop_back();
  }
}

// The type's components get their indices first; nesting is followed with a stack of our own.
uint32_t TreeWriter::addType(Type type) {
  uint32_t known = typeIndex(type);
  if (known != PointerIndex::kAbsent) return known;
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
      char storage[OutputBuffer::kMinSize];
      OutputBuffer out(keyOut, storage, sizeof(storage));
      writeTypeBody(out, top, Layout::compact());
    }
    auto inserted = typeKeys.emplace(std::move(key), uint32_t(types.size()));
    if (inserted.second) types.push_back(top);
    typeIds.set(top.getAsOpaquePointer(), inserted.first->second);
    stack.pop_back();
  }
  return typeIndex(type);
}

template <typename Out>
void writeIndexOrNull(Out &out, uint32_t index) {
  if (index == PointerIndex::kAbsent)
    out.literal("null");
  else
    out.number(index);
}

void TreeWriter::writeType(OutputBuffer &out, uint32_t index) const {
  out.literal("{\"id\"");
  out.piece(layout.colon);
  out.number(index);
  out.piece(layout.comma);
  writeTypeBody(out, types[index], layout);
}

// The JSON text of a singleton type's kind, quoted and with the type's closing brace, or empty
// when the kind is keyed.
StringRef singletonKindText(Type type) {
#define SINGLETON_TYPE(Name, DumpText) \
  if (Name##Type::classof(type)) return "\"" #Name "\"}";
#define TYPE_KIND(Name)
#include "ast/TypeKinds.def"
  return StringRef();
}

void TreeWriter::writeTypeBody(OutputBuffer &out, Type type, const Layout &layout) const {
  const Piece &colon = layout.colon, &comma = layout.comma;
  out.literal("\"kind\"");
  out.piece(colon);
  if (StringRef singleton = singletonKindText(type); !singleton.empty()) {
    out.bytes(singleton.data(), singleton.size());
  } else if (OperationType::classof(type)) {
    out.literal("\"Operation\"");
    if (std::optional<StringRef> name = OperationType(type.getImpl()).getName()) {
      out.piece(comma);
      out.literal("\"name\"");
      out.piece(colon);
      out.string(*name);
    }
    out.put('}');
  } else if (RangeType::classof(type)) {
    out.literal("\"Range\"");
    out.piece(comma);
    out.literal("\"element\"");
    out.piece(colon);
    out.number(typeIndex(RangeType(type.getImpl()).getElementType()));
    out.put('}');
  } else {
    TupleType tuple(type.getImpl());
    out.literal("\"Tuple\"");
    out.piece(comma);
    out.literal("\"elements\"");
    out.piece(colon);
    out.put('[');
    ArrayRef<Type> elements = tuple.getElementTypes();
    for (size_t i = 0; i != elements.size(); ++i) {
      if (i) out.piece(comma);
      writeIndexOrNull(out, elements[i] ? typeIndex(elements[i]) : PointerIndex::kAbsent);
    }
    out.put(']');
    out.piece(comma);
    out.literal("\"names\"");
    out.piece(colon);
    out.put('[');
    ArrayRef<StringRef> names = tuple.getElementNames();
    for (size_t i = 0; i != names.size(); ++i) {
      if (i) out.piece(comma);
      out.string(names[i]);
    }
    out.literal("]}");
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

template <typename Out>
void TreeWriter::writeKnownRange(Out &out, const Piece &key, SMRange range) const {
  size_t begin = 0, end = 0;
  unsigned buffer = bufferOf(range, begin, end);
  if (!buffer) return;
  assert(bufferSlots[buffer] && "a range the numbering pass did not note");
  LineColumn position = sources->getLineColumn(range.Start);
  const Piece &colon = layout.colon, &comma = layout.comma;
  out.piece(key);
  out.literal("{\"buffer\"");
  out.piece(colon);
  out.number(bufferSlots[buffer] - 1);
  out.piece(comma);
  out.literal("\"begin\"");
  out.piece(colon);
  out.number(begin);
  out.piece(comma);
  out.literal("\"end\"");
  out.piece(colon);
  out.number(end);
  out.piece(comma);
  out.literal("\"line\"");
  out.piece(colon);
  out.number(position.line);
  out.piece(comma);
  out.literal("\"column\"");
  out.piece(colon);
  out.number(position.column);
  out.put('}');
}

// Writes the fields of one node entry.
class Emitter {
 public:
  Emitter(TreeWriter &writer, OutputBuffer::Cursor &out, const uint32_t *refs)
      : writer(writer), out(out), nextRef(refs) {}
  const uint32_t *getNextRef() const { return nextRef; }

  void name(const Name *name) {
    out.piece(key(Field::Name));
    if (!name) {
      out.literal("null");
      return;
    }
    out.literal("{\"text\"");
    out.piece(writer.layout.colon);
    out.string(name->getName());
    writer.writeRange(out, key(Field::Range), name->getLoc());
    out.put('}');
  }
  void docComment(std::optional<StringRef> comment) { optionalText(Field::DocComment, comment); }
  void type(Field field, Type type) {
    out.piece(key(field));
    writeIndexOrNull(out, type ? *nextRef++ : PointerIndex::kAbsent);
  }
  void text(Field field, StringRef text) {
    out.piece(key(field));
    out.string(text);
  }
  void optionalText(Field field, std::optional<StringRef> text) {
    if (text) this->text(field, *text);
  }
  void flag(Field field, bool value) {
    out.piece(key(field));
    if (value)
      out.literal("true");
    else
      out.literal("false");
  }
  void benefit(std::optional<uint16_t> benefit) {
    if (!benefit) return;
    out.piece(key(Field::Benefit));
    out.number(*benefit);
  }
  void child(Field field, const Node *node) {
    out.piece(key(field));
    writeNodeRef(node);
  }
  template <typename T>
  void list(Field field, ArrayRef<T *> nodes) {
    out.piece(listKey(field));
    for (size_t i = 0; i != nodes.size(); ++i) {
      if (i) out.piece(writer.layout.comma);
      writeNodeRef(nodes[i]);
    }
    out.put(']');
  }
  void constraints(ArrayRef<ConstraintRef> refs) {
    out.piece(listKey(Field::Constraints));
    for (size_t i = 0; i != refs.size(); ++i) {
      if (i) out.piece(writer.layout.comma);
      out.literal("{\"constraint\"");
      out.piece(writer.layout.colon);
      writeNodeRef(refs[i].constraint);
      writer.writeRange(out, key(Field::Range), refs[i].refLoc);
      out.put('}');
    }
    out.put(']');
  }
  void nativeInputTypes(const UserConstraintDecl *node) {
    unsigned count = node->getNumInputs();
    if (count == 0 || !node->getNativeInputType(0)) return;
    out.piece(listKey(Field::NativeInputTypes));
    for (unsigned i = 0; i != count; ++i) {
      if (i) out.piece(writer.layout.comma);
      out.string(*node->getNativeInputType(i));
    }
    out.put(']');
  }

 private:
  const Piece &key(Field field) const { return writer.layout.keys[unsigned(field)]; }
  const Piece &listKey(Field field) const { return writer.layout.listKeys[unsigned(field)]; }
  void writeNodeRef(const Node *node) {
    writeIndexOrNull(out, node ? *nextRef++ : PointerIndex::kAbsent);
  }

  TreeWriter &writer;
  OutputBuffer::Cursor &out;
  const uint32_t *nextRef;
};

// Flattened: with every field's code inlined here, the cursor stays in registers from the first
// entry to the last.
__attribute__((flatten)) void TreeWriter::writeNodes(OutputBuffer &out) {
  OutputBuffer::Cursor cursor(out);
  const uint32_t *nextRef = refs.data();
  for (uint32_t id = 0; id != entries.size(); ++id) {
    const Node *node = entries[id].node;
    NodeKind kind = entries[id].kind;
    cursor.piece(id ? layout.nextIdKey : layout.idKey);
    cursor.number(id);
    cursor.piece(layout.kindFields[unsigned(kind)]);
    writeRange(cursor, layout.keys[unsigned(Field::Range)], node->getLoc());
    Emitter emitter(*this, cursor, nextRef);
    visitFields(node, kind, emitter);
    nextRef = emitter.getNextRef();
    cursor.put('}');
  }
  assert(nextRef == refs.data() + refs.size() && "entries written with other references");
}

// What the writer gathers before handing it to the stream: large enough that the stream's own
// buffer is passed by rather than copied into, small enough to stay in the cache.
constexpr size_t kOutputChunk = 128 * 1024;

void TreeWriter::write(raw_ostream &os, const Node *root) {
  uint32_t rootId = number(root);

  std::unique_ptr<char[]> storage(new char[kOutputChunk]);
  OutputBuffer out(os, storage.get(), kOutputChunk);
  const Piece &colon = layout.colon;
  const Piece &lineBreak = layout.lineBreak;
  if (layout.pretty)
    out.literal("{\n  ");
  else
    out.put('{');
  out.literal("\"format\"");
  out.piece(colon);
  out.literal("\"tesk-ast\"");
  out.piece(lineBreak);
  out.literal("\"version\"");
  out.piece(colon);
  out.put('1');
  out.piece(lineBreak);
  out.literal("\"buffers\"");
  out.piece(colon);
  out.put('[');
  for (size_t i = 0; i != bufferNames.size(); ++i) {
    if (i) out.piece(layout.comma);
    out.string(bufferNames[i]);
  }
  out.put(']');
  out.piece(lineBreak);
  out.literal("\"types\"");
  out.piece(colon);
  if (types.empty()) {
    out.literal("[]");
  } else {
    out.piece(layout.openTable);
    for (uint32_t i = 0; i != types.size(); ++i) {
      if (i) out.piece(layout.entrySeparator);
      writeType(out, i);
    }
    out.piece(layout.closeTable);
  }
  out.piece(lineBreak);
  out.literal("\"nodes\"");
  out.piece(colon);
  out.piece(layout.openTable);
  writeNodes(out);
  out.piece(layout.closeTable);
  out.piece(lineBreak);
  out.literal("\"root\"");
  out.piece(colon);
  out.number(rootId);
  if (layout.pretty)
    out.literal("\n}\n");
  else
    out.literal("}\n");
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
