// The node entries: each entry's keys, its fields read as the kinds' field description gives
// them, and one builder per kind that hands the fields to the kind's create.
#include "ErrorText.h"
#include "TreeReader.h"

namespace vorn {
namespace tesk {
namespace ast {
namespace json {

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

bool TreeReader::childField(Field field, Node *&out) {
  const FieldTable::ChildSpec &spec = childSpec(field);
  element value;
  if (!take(field, value)) return false;
  Scope scope(*this, fieldName(field));
  return reference(value, spec.category, spec.nullable, out);
}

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
  const uint64_t jsonFields = FieldTable::get().getJSONFields();
  for (auto field : fields) {
    unsigned key = table.find(field.key);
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
  if (!listField(Field::Children, children)) return nullptr;
  return CompoundStmt::create(context, range, children);
}

Node *TreeReader::buildEraseStmt() {
  Node *rootOp;
  if (!childField(Field::RootOp, rootOp)) return nullptr;
  return EraseStmt::create(context, range, static_cast<Expr *>(rootOp));
}

Node *TreeReader::buildLetStmt() {
  Node *varDecl;
  if (!childField(Field::VarDecl, varDecl)) return nullptr;
  return LetStmt::create(context, range, static_cast<VariableDecl *>(varDecl));
}

Node *TreeReader::buildReplaceStmt() {
  Node *rootOp;
  SmallVector<Expr *, 4> replValues;
  if (!childField(Field::RootOp, rootOp) || !listField(Field::ReplValues, replValues))
    return nullptr;
  return ReplaceStmt::create(context, range, static_cast<Expr *>(rootOp), replValues);
}

Node *TreeReader::buildReturnStmt() {
  Node *resultExpr;
  if (!childField(Field::ResultExpr, resultExpr)) return nullptr;
  return ReturnStmt::create(context, range, static_cast<Expr *>(resultExpr));
}

Node *TreeReader::buildRewriteStmt() {
  Node *rootOp, *body;
  if (!childField(Field::RootOp, rootOp) || !childField(Field::Body, body)) return nullptr;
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
      !childField(Field::Callable, callable) || !listField(Field::Arguments, arguments))
    return nullptr;
  return CallExpr::create(context, range, static_cast<Expr *>(callable), arguments, type, negated);
}

Node *TreeReader::buildDeclRefExpr() {
  Type type;
  Node *decl;
  if (!typeField(Field::Type, type) || !childField(Field::Decl, decl)) return nullptr;
  return DeclRefExpr::create(context, range, static_cast<Decl *>(decl), type);
}

Node *TreeReader::buildMemberAccessExpr() {
  Type type;
  std::string_view memberName;
  Node *parentExpr;
  if (!typeField(Field::Type, type) || !textField(Field::MemberName, memberName) ||
      !childField(Field::ParentExpr, parentExpr))
    return nullptr;
  return MemberAccessExpr::create(context, range, static_cast<Expr *>(parentExpr),
                                  StringRef(memberName), type);
}

Node *TreeReader::buildOperationExpr() {
  Type type;
  Node *nameDecl;
  SmallVector<Expr *, 4> operands, resultTypes;
  SmallVector<NamedAttributeDecl *, 4> attributes;
  if (!typeField(Field::Type, type) || !childField(Field::NameDecl, nameDecl) ||
      !listField(Field::Operands, operands) || !listField(Field::ResultTypes, resultTypes) ||
      !listField(Field::Attributes, attributes))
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
  if (!listField(Field::Elements, elements)) return nullptr;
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
  if (!listField(Field::Elements, elements)) return nullptr;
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
  if (!childField(Field::TypeExpr, typeExpr)) return nullptr;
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
  if (!childField(Field::NameDecl, nameDecl)) return nullptr;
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
      !optionalTextField(Field::CodeBlock, codeBlock) || !listField(Field::Inputs, inputs) ||
      !listField(Field::Results, results) ||
      !nativeInputTypesField(inputs.size(), nativeInputTypes) || !childField(Field::Body, body))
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
  if (!nameField(false, name) || !checkRangeIsName(*name) || !childField(Field::Value, value))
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
  if (!flagField(Field::Recursion, recursion) || !childField(Field::Body, body)) return nullptr;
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
      !optionalTextField(Field::CodeBlock, codeBlock) || !listField(Field::Inputs, inputs) ||
      !listField(Field::Results, results) || !childField(Field::Body, body))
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
      !childField(Field::InitExpr, initExpr) || !constraintsField(constraints))
    return nullptr;
  Decl *decl =
      VariableDecl::create(context, *name, type, static_cast<Expr *>(initExpr), constraints);
  return docCommentOf(decl) ? decl : nullptr;
}

Node *TreeReader::buildModule() {
  SmallVector<Decl *, 8> children;
  if (!listField(Field::Children, children)) return nullptr;
  if (range.Start != range.End) {
    Scope scope(*this, "range");
    fail("a Module's range is one location: begin and end must be equal");
    return nullptr;
  }
  return Module::create(context, range.Start, children);
}

}  // namespace json
}  // namespace ast
}  // namespace tesk
}  // namespace vorn
