/*
 * Lists the fields of each node kind found in a tree, by walking it and handing the first node of
 * each kind to the JSON form's visitFields with a visitor that notes field names and roles. The
 * values passed along are ignored, so that first node speaks for its whole kind.
 */
#include "KindFieldTable.h"

#include <optional>

#include "ast/NodeKind.h"
#include "ast/Nodes.h"
#include "json/TreeFields.h"
#include "support/raw_ostream.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace html {
namespace {

using detail::NodeKind;
using json::Field;

// Writes each field the kind's description visits as one [field, role] pair.
class FieldRecorder {
 public:
  explicit FieldRecorder(raw_ostream &os) : os(os) {}

  // The visitor passes no Field for a name, so the key is spelled out here.
  void name(const Name *) { pair("name", "name"); }
  void docComment(std::optional<StringRef>) { pair(json::fieldName(Field::DocComment), "text"); }
  void type(Field field, Type) { pair(json::fieldName(field), "type"); }
  void text(Field field, StringRef) { pair(json::fieldName(field), "text"); }
  void optionalText(Field field, std::optional<StringRef>) { pair(json::fieldName(field), "text"); }
  void flag(Field field, bool) { pair(json::fieldName(field), "flag"); }
  void benefit(std::optional<uint16_t>) { pair(json::fieldName(Field::Benefit), "number"); }
  void child(Field field, const Node *) { pair(json::fieldName(field), "child"); }
  template <typename T>
  void list(Field field, ArrayRef<T *>) {
    pair(json::fieldName(field), "list");
  }
  void constraints(ArrayRef<ConstraintRef>) {
    pair(json::fieldName(Field::Constraints), "constraints");
  }
  void nativeInputTypes(const UserConstraintDecl *) {
    pair(json::fieldName(Field::NativeInputTypes), "texts");
  }

 private:
  // Both strings go out between quotes unescaped, so neither may hold a quote or a backslash.
  void pair(StringRef field, const char *role) {
    os << (first ? "" : ",") << "[\"" << field << "\",\"" << role << "\"]";
    first = false;
  }

  raw_ostream &os;
  // Governs the commas within one kind's list, which is why each kind gets a fresh recorder.
  bool first = true;
};

}  // namespace

void writeKindFieldTable(raw_ostream &os, const Node *root) {
  const detail::NodeKindTable &kinds = detail::NodeKindTable::get();
  // One slot more than Unknown's own value, so any kind looked up is a valid index.
  bool seen[unsigned(NodeKind::Unknown) + 1] = {};
  os << '{';
  bool firstKind = true;
  root->walk([&](const Node *node) {
    NodeKind kind = kinds.lookup(node->getTypeID());
    // Marked on first sight: a tree with five nodes of one kind still yields a single key for it.
    if (kind == NodeKind::Unknown || seen[unsigned(kind)]) return;
    seen[unsigned(kind)] = true;
    os << (firstKind ? "" : ",") << '"' << json::kindName(kind) << "\":[";
    firstKind = false;
    FieldRecorder recorder(os);
    json::visitFields(node, kind, recorder);
    os << ']';
  });
  os << '}';
}

}  // namespace html
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
