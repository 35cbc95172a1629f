// The node entries of the exact path: each entry's keys, and its fields read as the kinds' field
// description gives them, for the builders of NodeBuilders.h.
#include "ErrorText.h"
#include "NodeBuilders.h"
#include "TreeReader.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace json {

//===----------------------------------------------------------------------===//
// Node fields
//===----------------------------------------------------------------------===//

bool TreeReader::take(Field field, element &out) {
  // The bool-returning readers below pass this failure straight up, so a builder stops at the
  // first field that is missing.
  if (!has(field)) return fail("missing field " + quoted(fieldName(field)));
  // Marks the field as consumed. Once the builder is done, readNode rejects the entry if a present
  // field was left unmarked.
  used |= uint64_t(1) << unsigned(field);
  out = slots[unsigned(field)];
  return true;
}

// Here false means absent and is no error: no failure is raised and `out` keeps its value, so
// callers go on with their default.
bool TreeReader::takeOptional(Field field, element &out) {
  if (!has(field)) return false;
  used |= uint64_t(1) << unsigned(field);
  out = slots[unsigned(field)];
  return true;
}

// Turns a node id into a node that is already built. Since readNode appends a node only once its
// entry is complete, an entry can refer neither to itself nor to a later one: with five nodes
// built, ids 0 to 4 resolve and 5 fails.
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
  // The unchecked static_casts in listField and constraintsField rely on this test.
  if (!isInCategory(node, category))
    return fail("node " + std::to_string(id) + " is " +
                kindName(detail::NodeKindTable::get().lookup(node->getTypeID())) + ", not " +
                categoryName(category));
  out = node;
  return true;
}

// Whether null is accepted comes from the field description, but the key itself must be there even
// when null is allowed.
bool TreeReader::childField(Field field, Node *&out) {
  const FieldTable::ChildSpec &spec = childSpec(field);
  element value;
  if (!take(field, value)) return false;
  Scope scope(*this, fieldName(field));
  return reference(value, spec.category, spec.nullable, out);
}

// T is not checked against the field, so the caller must name a type that fits the category in the
// field's description. Null entries are refused, an empty array succeeds and adds nothing, and a
// failure part way leaves the earlier entries in `out`.
template <typename T>
bool TreeReader::listField(Field field, SmallVectorImpl<T *> &out) {
  Category category = childSpec(field).category;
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

// An absent field succeeds and leaves `out` untouched; false is returned only when a value is
// present but cannot be read.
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

bool TreeReader::benefitField(std::optional<uint16_t> &out) {
  element value;
  if (!takeOptional(Field::Benefit, value)) return true;
  Scope scope(*this, "benefit");
  uint64_t number = 0;
  if (!readUnsigned(value, "benefit", number)) return false;
  // Tested before the narrowing below, which would turn 65536 into 0.
  if (number > 65535) return fail("benefit " + std::to_string(number) + " is above 65535");
  out = uint16_t(number);
  return true;
}

// Opens the scope of `key` just for this failure, for checks made when the field's own scope is no
// longer open.
bool TreeReader::failAt(const char *key, const std::string &message) {
  Scope scope(*this, key);
  return fail(message);
}

// The enumerators are positions in kNameKeys, so both must keep the same order; the last one is
// the count.
enum NameKey { kNameText, kNameRange, kNumNameKeys };
constexpr std::string_view kNameKeys[] = {"text", "range"};

// A missing name is always an error, while an explicit null is accepted if `nullable` is set and
// gives a null `out`. Within the object the text is required and the range optional.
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
    // The inner block closes this scope before "range" is opened, so that the two sit side by side
    // under "name" rather than nested.
    Scope textScope(*this, "text");
    if (!readString(field, text)) return false;
  }
  SMRange nameRange;
  if (takeSmall(fields, kNameRange, field)) {
    Scope rangeScope(*this, "range");
    if (!readRange(field, nameRange)) return false;
  }
  // Created only after both parts were read, so a malformed name adds nothing to the context.
  // Without a range the name gets a default SMRange.
  out = &Name::create(context, StringRef(text), nameRange);
  return true;
}

enum ConstraintKey { kConstraint, kConstraintRange, kNumConstraintKeys };
constexpr std::string_view kConstraintKeys[] = {"constraint", "range"};

// Works like listField, except that each entry is an object pairing the node id with an optional
// range for that one reference.
bool TreeReader::constraintsField(SmallVectorImpl<ConstraintRef> &out) {
  Category category = childSpec(Field::Constraints).category;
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
      if (!reference(field, category, /*nullable=*/false, constraint)) return false;
    }
    // Declared inside the loop so that an entry without a range gets the default one, not that of
    // the entry before.
    SMRange refRange;
    if (takeSmall(fields, kConstraintRange, field)) {
      Scope rangeScope(*this, "range");
      if (!readRange(field, refRange)) return false;
    }
    out.push_back(ConstraintRef(static_cast<ConstraintDecl *>(constraint), refRange));
  }
  return true;
}

// The count check below looks at all of `out`, so it must arrive empty.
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

// Needs the finished declaration, so a builder calls it after creating the node. If the field is
// present and nothing takes it, readNode rejects the entry.
bool TreeReader::docCommentOf(Decl *decl) {
  std::optional<StringRef> comment;
  if (!optionalTextField(Field::DocComment, comment)) return false;
  if (comment) decl->setDocComment(context, *comment);
  return true;
}

// Named declarations take their range from their name; the entry repeats it.
bool TreeReader::checkRangeIsName(const Name &name) {
  if (name.getLoc() == range) return true;
  // If the entry has no range of its own, the mismatch comes from a range given in the name, so it
  // is reported there.
  Scope scope(*this, has(Field::Range) ? "range" : "name");
  return fail("the node's range differs from its name's range");
}

// Kinds whose type follows from their fields state it too; it must be the one that follows.
bool TreeReader::checkDerivedType(Node *node, Type declared) {
  // The cast is unchecked: `node` must be an expression.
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
    // Entries are read strictly in order, because each may refer only to nodes before it.
    Scope entryScope(*this, index);
    if (!readNode(entry, index++)) return false;
  }
  return true;
}

// Sorts the entry's fields into `slots` first, so their order in the JSON does not matter. Then
// id, kind and range are taken, the kind's builder takes the rest, and leftovers are rejected
// before the node is appended.
bool TreeReader::readNode(element value, size_t index) {
  object fields;
  if (!readObject(value, fields)) return false;
  // Only the masks are reset. `slots` still holds values of the previous entry, so a slot may be
  // read only after has() confirms the field.
  present = used = 0;
  const NameTable &table = fieldTable();
  const uint64_t jsonFields = FieldTable::get().getJSONFields();
  for (auto field : fields) {
    unsigned key = table.find(field.key);
    // kNone must be ruled out before the shift, which is defined only for counts below 64.
    if (key == NameTable::kNone || !(jsonFields & (uint64_t(1) << key))) {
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
    // Keeps ids equal to positions in `nodes`, which reference() indexes directly: the third entry
    // must have id 2.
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
  // `range` outlives the entry, so without this reset an entry lacking a range would inherit the
  // last one.
  range = SMRange();
  if (takeOptional(Field::Range, field)) {
    Scope scope(*this, "range");
    if (!readRange(field, range)) return false;
  }

  // The builder relies on `kind`, `range` and the slots set above. Null means it failed, and no
  // further message is added here.
  Node *node = buildNode(*this, kind);
  if (!node) return false;
  uint64_t extra = present & ~used;
  if (extra) {
    // Picks the lowest set bit, so the field named is the first in Field order, not in the JSON.
    // With bits 0, 1 and 4 present and 0 and 1 used, it is field 4. The builtin is undefined for
    // 0, hence the test above.
    Field first = Field(__builtin_ctzll(extra));
    Scope scope(*this, fieldName(first));
    return fail("field " + quoted(fieldName(first)) + " does not belong to kind " + kindName(kind));
  }
  // Runs only for accepted entries, and before the node joins `nodes`.
  if (options.nodeBuilt) options.nodeBuilt(node, index);
  nodes.push_back(node);
  return true;
}

}  // namespace json
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
