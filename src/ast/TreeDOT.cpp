// The DOT picture of a tree. Labels and edge names come from each kind's field table (the one
// comparison and hashing read), the children themselves from the walking order's child lists,
// so the picture shows what a walk meets, named as the rest of the library names it.
//
// One explicit stack holds the edges still to draw, a node's edges pushed in reverse so that
// they are drawn in order. An edge's child gets its vertex when the edge is first drawn, so
// vertices are numbered in walking order and a node met again is only pointed to.
#include "ast/TreeDOT.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <optional>

#include "DumpBuffer.h"
#include "NodeChildren.h"
#include "NodeNumbers.h"
#include "NodePrinter.h"
#include "PointerMap.h"
#include "ast/NodeFields.h"
#include "ast/NodeKind.h"
#include "ast/Nodes.h"
#include "support/SmallVector.h"
#include "support/SourceManager.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace {

using detail::Field;
using detail::fieldName;
using detail::NodeKind;
using detail::NodeKindTable;

//===----------------------------------------------------------------------===//
// Texts inside a DOT string
//===----------------------------------------------------------------------===//

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0. Graphviz warns of
// malformed input, and U+FFFE and U+FFFF, which XML does not allow, would spoil the SVG.
size_t utf8SequenceLength(const unsigned char *text, size_t size) {
  unsigned char lead = text[0];
  size_t length;
  uint32_t code;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (size < length) return 0;
  for (size_t i = 1; i != length; ++i) {
    if ((text[i] & 0xC0) != 0x80) return 0;
    code = code << 6 | (text[i] & 0x3F);
  }
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  bool wellFormed = code >= kSmallest[length] && code <= 0x10FFFF &&
                    !(code >= 0xD800 && code <= 0xDFFF) && code != 0xFFFE && code != 0xFFFF;
  return wellFormed ? length : 0;
}

void writeHexByte(raw_ostream &os, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // A doubled backslash: DOT shows one, and it cannot start one of Graphviz's escapes.
  char text[] = {'\\', '\\', kDigits[byte >> 4], kDigits[byte & 15]};
  os.write(text, sizeof(text));
}

// Writes `text` for the inside of a DOT string, shown as it is: the quote and the backslash
// escaped, '&' as an entity (Graphviz reads entities in labels), control bytes and bytes of no
// well-formed UTF-8 sequence as a backslash and two hex digits, as the dump writes them.
void writeEscaped(raw_ostream &os, StringRef text) {
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text.data());
  size_t size = text.size(), run = 0;
  auto flushRun = [&](size_t end) { os.write(text.data() + run, end - run); };
  for (size_t i = 0; i < size;) {
    unsigned char byte = bytes[i];
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\' && byte != '&') {
      ++i;
      continue;
    }
    if (byte >= 0x80) {
      if (size_t length = utf8SequenceLength(bytes + i, size - i)) {
        i += length;
        continue;
      }
    }
    flushRun(i);
    if (byte == '"')
      os.write("\\\"", 2);
    else if (byte == '\\')
      os.write("\\\\", 2);
    else if (byte == '&')
      os.write("&amp;", 5);
    else
      writeHexByte(os, byte);
    run = ++i;
  }
  flushRun(size);
}

// The first line of `text`, at most about `maxBytes` long without splitting a UTF-8 sequence;
// `cut` tells whether anything was left out.
StringRef shownPart(StringRef text, size_t maxBytes, bool &cut) {
  size_t end = std::min({text.find('\n'), text.find('\r'), text.size()});
  if (end > maxBytes) {
    end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  }
  cut = end != text.size();
  return text.substr(0, end);
}

// Writes the decimal digits of `value` ending just before `end`; returns where they start.
char *digitsBefore(char *end, unsigned long value) {
  do {
    *--end = char('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return end;
}

// A line formed from its end backwards in a stack buffer, so that numbers need no reversal, and
// written in one go. The caller keeps the pieces within N bytes.
template <size_t N>
class BackwardLine {
 public:
  BackwardLine() = default;
  BackwardLine(const BackwardLine &) = delete;
  BackwardLine &operator=(const BackwardLine &) = delete;

  BackwardLine &text(StringRef piece) {
    assert(piece.size() <= size_t(start - storage) && "a line longer than its buffer");
    start -= piece.size();
    std::copy(piece.begin(), piece.end(), start);
    return *this;
  }
  BackwardLine &number(unsigned long value) {
    start = digitsBefore(start, value);
    return *this;
  }
  void writeTo(raw_ostream &os) const { os.write(start, size_t(storage + N - start)); }

 private:
  char storage[N];
  char *start = storage + N;
};

// Takes what a type prints, up to its capacity; printing stops costing memory once it is full.
class BoundedText final : public raw_ostream {
 public:
  StringRef text() const { return StringRef(storage, used); }
  bool isComplete() const { return complete; }

 private:
  void writeImpl(const char *ptr, size_t size) override {
    size_t room = sizeof(storage) - used;
    if (size > room) complete = false;
    std::copy(ptr, ptr + std::min(size, room), storage + used);
    used += std::min(size, room);
  }
  uint64_t currentPos() const override { return used; }

  char storage[160];
  size_t used = 0;
  bool complete = true;
};

//===----------------------------------------------------------------------===//
// Labels
//===----------------------------------------------------------------------===//

// Appends to a vector: the texts of the types met so far, kept for the labels of later nodes.
class VectorText final : public raw_ostream {
 public:
  explicit VectorText(SmallVectorImpl<char> &out) : out(out) {}

 private:
  void writeImpl(const char *ptr, size_t size) override { out.append(ptr, ptr + size); }
  uint64_t currentPos() const override { return out.size(); }

  SmallVectorImpl<char> &out;
};

// Writes the lines of a vertex label, each left-justified.
class LabelWriter {
 public:
  LabelWriter(raw_ostream &os, const DOTWriteOptions &options) : os(os), options(options) {}

  // The first line: the kind, then the name if there is one.
  void kind(StringRef name) { os << name; }
  void titleName(StringRef name) {
    os << ' ';
    text(os, name, false);
  }
  void endTitle() { endLine(); }
  // "label: ", or "label[index]: " for an element of a list field.
  void field(StringRef label, long index = -1) {
    os << label;
    if (index >= 0) os << '[' << index << ']';
    os.write(": ", 2);
  }
  void textLine(StringRef label, StringRef value, bool quoted, long index = -1) {
    field(label, index);
    text(os, value, quoted);
    endLine();
  }
  void numberLine(StringRef label, unsigned long value) {
    field(label);
    os << value;
    endLine();
  }
  void flagLine(StringRef label) {
    os << label;
    endLine();
  }
  // Types are uniqued and most nodes share a few, so each type's shown text is made once.
  void typeLine(StringRef label, Type type) {
    if (!type) return;
    std::pair<uint64_t *, bool> entry = typeTexts.insert(type.getAsOpaquePointer(), 0);
    if (entry.second) *entry.first = addTypeText(type);
    field(label);
    os.write(typeText.data() + (*entry.first >> 32), size_t(uint32_t(*entry.first)));
    endLine();
  }
  void rangeLine(StringRef label, SMRange range) {
    if (!options.sources || !range.Start.isValid()) return;
    const SourceManager &sources = *options.sources;
    unsigned buffer = sources.findBuffer(range.Start);
    if (buffer == 0) return;
    LineColumn begin = sources.getLineColumn(range.Start);
    field(label);
    text(os, sources.getBufferName(buffer), false);
    os << ':' << begin.line << ':' << begin.column;
    if (range.End.isValid() && sources.findBuffer(range.End) == buffer) {
      LineColumn end = sources.getLineColumn(range.End);
      os << '-' << end.line << ':' << end.column;
    }
    endLine();
  }

 private:
  void endLine() { os.write("\\l", 2); }

  // A text, quoted when asked so that an empty one still shows.
  void text(raw_ostream &out, StringRef value, bool quoted) {
    bool cut;
    StringRef shown = shownPart(value, options.maxTextBytes, cut);
    if (quoted) out.write("\\\"", 2);
    writeEscaped(out, shown);
    if (quoted) out.write("\\\"", 2);
    if (cut) out.write("...", 3);
  }

  // Appends the shown text of `type` to the cache; returns its offset and length, packed.
  uint64_t addTypeText(Type type) {
    BoundedText printed;
    detail::printTypeUntil(printed, type, [&] { return !printed.isComplete(); });
    size_t offset = typeText.size();
    VectorText out(typeText);
    text(out, printed.text(), false);
    if (!printed.isComplete() && printed.text().size() <= options.maxTextBytes) out.write("...", 3);
    return uint64_t(offset) << 32 | uint32_t(typeText.size() - offset);
  }

  raw_ostream &os;
  const DOTWriteOptions &options;
  detail::PointerMap<uint64_t> typeTexts;
  SmallVector<char, 0> typeText;
};

// A child's place among its parent's fields: the field, and the index in a list field.
struct ChildSlot {
  StringRef field;
  int32_t index;
};

// A reader of a node's field table that takes nothing; the readers below take their part. Unlike
// the description's own base, it takes an optional child or constraint uses only where a reader
// says so.
template <typename N>
class NoFields : public detail::FieldVisitorBase<NoFields<N>> {
 public:
  using NodeType = N;

  explicit NoFields(const N *node) : node(node) {}

  template <typename... Args>
  void optChild(Args...) {}
  template <typename... Args>
  void uses(Args...) {}
  void nodeRange() {}

 protected:
  const N *node;
};

// The name, which goes on the label's first line with the kind.
template <typename N>
class NameField : public NoFields<N> {
 public:
  NameField(const N *node, LabelWriter &label) : NoFields<N>(node), label(label) {}

  template <typename C>
  void name(Field, const Name *(C::*get)() const) {
    if (const Name *name = (this->node->*get)()) label.titleName(name->getName());
  }

 private:
  LabelWriter &label;
};

// The present child slots, in their order.
template <typename N>
class SlotFields : public NoFields<N> {
 public:
  SlotFields(const N *node, SmallVectorImpl<ChildSlot> &slots) : NoFields<N>(node), slots(slots) {}

  template <typename C, typename T>
  void child(Field field, T *(C::*get)() const) {
    if ((this->node->*get)()) slots.push_back({fieldName(field), -1});
  }
  template <typename C, typename T>
  void list(Field field, ArrayRef<T> (C::*get)() const) {
    ArrayRef<T> elements = (this->node->*get)();
    for (size_t i = 0; i != elements.size(); ++i)
      if (nodeOf(elements[i])) slots.push_back({fieldName(field), int32_t(i)});
  }
  template <typename C, typename T>
  void optChild(Field field, T *(C::*get)() const) {
    child(field, get);
  }
  template <typename C>
  void uses(Field field, ArrayRef<ConstraintRef> (C::*get)() const) {
    list(field, get);
  }

 private:
  static const Node *nodeOf(const Node *child) { return child; }
  static const Node *nodeOf(const ConstraintRef &ref) { return ref.constraint; }

  SmallVectorImpl<ChildSlot> &slots;
};

// The child slots, and the other key fields on lines of their own.
template <typename N>
class LabelFields : public SlotFields<N> {
 public:
  LabelFields(const N *node, SmallVectorImpl<ChildSlot> &slots, LabelWriter &label)
      : SlotFields<N>(node, slots), label(label) {}

  // The node's own range.
  void nodeRange() { label.rangeLine("loc", this->node->getLoc()); }
  template <typename C>
  void loc(Field field, SMRange (C::*get)() const) {
    label.rangeLine(fieldName(field), (this->node->*get)());
  }
  template <typename C>
  void text(Field field, StringRef (C::*get)() const) {
    label.textLine(fieldName(field), (this->node->*get)(), true);
  }
  template <typename C>
  void optText(Field field, std::optional<StringRef> (C::*get)() const) {
    if (std::optional<StringRef> text = (this->node->*get)())
      label.textLine(fieldName(field), *text, true);
  }
  template <typename C>
  void optTexts(Field field, unsigned (C::*count)() const,
                std::optional<StringRef> (C::*get)(unsigned) const) {
    for (unsigned i = 0, e = (this->node->*count)(); i != e; ++i)
      if (std::optional<StringRef> text = (this->node->*get)(i))
        label.textLine(fieldName(field), *text, true, long(i));
  }
  template <typename C>
  void flag(Field field, bool (C::*get)() const) {
    if ((this->node->*get)()) label.flagLine(fieldName(field));
  }
  template <typename C>
  void benefit(Field field, std::optional<uint16_t> (C::*get)() const) {
    if (std::optional<uint16_t> benefit = (this->node->*get)())
      label.numberLine(fieldName(field), *benefit);
  }
  template <typename C>
  void type(Field field, Type (C::*get)() const) {
    label.typeLine(fieldName(field), (this->node->*get)());
  }

 private:
  LabelWriter &label;
};

// Runs the visitor Fields<Class> over the field table of `node`, of kind `kind`.
template <template <typename> class Fields, typename... Args>
void readFields(const Node *node, NodeKind kind, Args &...args) {
  switch (kind) {
#define NODE(Class, Base)                                            \
  case NodeKind::Class: {                                            \
    Fields<Class> fields(static_cast<const Class *>(node), args...); \
    fields.nodeRange();                                              \
    detail::fields(static_cast<const Class *>(node), fields);        \
    break;                                                           \
  }
#include "ast/NodeKinds.def"
    case NodeKind::Unknown:
      break;
  }
}

//===----------------------------------------------------------------------===//
// The graph
//===----------------------------------------------------------------------===//

class DOTWriter {
 public:
  DOTWriter(raw_ostream &os, const DOTWriteOptions &options)
      : os(os), options(options), label(os, options) {}

  void write(const Node *root) {
    os << "digraph \"";
    writeEscaped(os, options.graphName);
    os << "\" {\n  graph [ordering=out, splines=polyline];\n  node [shape=box];\n";
    bool rootIsNew;
    reach(root, rootIsNew);
    while (!pending.empty()) {
      Edge edge = pending.back();
      pending.pop_back();
      bool isNew;
      uint32_t child = reach(edge.child, isNew);
      if (edge.parent != kHidden) drawEdge(edge, child, isNew);
    }
    if (omitted != 0)
      os << "  omitted [label=\"" << static_cast<unsigned long>(omitted)
         << (omitted == 1 ? " more node" : " more nodes") << " not shown\", style=dashed];\n";
    os << "}\n";
  }

 private:
  // The vertex number of a node left out, and the parent of the edges of such a node.
  static constexpr uint32_t kHidden = UINT32_MAX;

  struct Edge {
    const Node *child;
    StringRef field;
    int32_t index;
    uint32_t parent;
  };
  static_assert(sizeof(Edge) == 32, "an edge to draw is four words");

  // The vertex of `node`, given one now if the node is new: then its vertex is drawn, or it is
  // counted as left out, and its edges are scheduled either way.
  uint32_t reach(const Node *node, bool &isNew) {
    // The cell holds the vertex + 1, kHidden for a node left out, 0 for a node not met yet.
    uint32_t &cell = vertices.cell(node);
    isNew = cell == 0;
    if (!isNew) return cell == kHidden ? kHidden : cell - 1;
    uint32_t vertex = kHidden;
    if (shown < options.maxNodes) {
      assert(shown < kHidden - 1 && "more vertices than a cell can number");
      vertex = uint32_t(shown++);
      cell = vertex + 1;
    } else {
      cell = kHidden;
      ++omitted;
    }
    schedule(node, vertex);
    return vertex;
  }

  void schedule(const Node *node, uint32_t vertex) {
    NodeKind kind = NodeKindTable::get().lookup(node->getTypeID());
    slots.clear();
    if (vertex != kHidden) {
      // At most 3 + 10 + 9 bytes.
      BackwardLine<24>().text(" [label=\"").number(vertex).text("  n").writeTo(os);
      label.kind(getKindName(kind));
      readFields<NameField>(node, kind, label);
      label.endTitle();
      readFields<LabelFields>(node, kind, slots, label);
      os << "\"];\n";
    } else {
      readFields<SlotFields>(node, kind, slots);
    }
    // Filled from the back, so that the first child is drawn first.
    size_t count = slots.size();
    if (count == 0) return;
    pending.resize(pending.size() + count);
    Edge *last = pending.end() - 1;
    size_t next = 0;
    detail::childrenOf(node, kind).forEach([&](const Node *child) {
      assert(next < count && "a child the field table has no slot for");
      const ChildSlot &slot = slots[next];
      last[-long(next++)] = {child, slot.field, slot.index, vertex};
      // Reached soon (the first child next): its first line loads meanwhile.
      __builtin_prefetch(child);
    });
    assert(next == count && "a slot of the field table that holds no child");
  }

  // The edge that first reaches a node places it; the others leave the layout to those, so that
  // the picture is laid out as the tree of first places, its children in order.
  void drawEdge(const Edge &edge, uint32_t child, bool first) {
    if (child == kHidden) {
      drawOmittedEdge(edge.parent);
      return;
    }
    // "  nP -> nC [label=\"field[index]\"];\n": 72 bytes at most besides the field's name, which
    // the field table keeps short.
    assert(edge.field.size() <= 32 && "a field name longer than an edge line leaves room for");
    BackwardLine<104> line;
    line.text(first ? StringRef("\"];\n") : StringRef("\", constraint=false];\n"));
    if (edge.index >= 0) line.text("]").number(static_cast<unsigned long>(edge.index)).text("[");
    line.text(edge.field).text(" [label=\"").number(child).text(" -> n").number(edge.parent);
    line.text("  n").writeTo(os);
  }

  // One dashed edge from each shown node with a child left out.
  void drawOmittedEdge(uint32_t parent) {
    if (pointsToOmitted.empty()) pointsToOmitted.resize(shown, false);
    if (pointsToOmitted[parent]) return;
    pointsToOmitted[parent] = true;
    os << "  n" << parent << " -> omitted [style=dashed];\n";
  }

  raw_ostream &os;
  const DOTWriteOptions &options;
  LabelWriter label;
  detail::NodeNumbers vertices;
  SmallVector<Edge, 32> pending;
  SmallVector<ChildSlot, 16> slots;
  SmallVector<bool, 0> pointsToOmitted;
  size_t shown = 0;
  size_t omitted = 0;
};

}  // namespace

void writeTreeDOT(raw_ostream &os, const Node *root, const DOTWriteOptions &options) {
  assert(root && "writeTreeDOT of a null tree");
  detail::DumpBuffer buffer(os);
  DOTWriter(buffer, options).write(root);
}

}  // namespace ast
}  // namespace tesk
}  // namespace vorn
