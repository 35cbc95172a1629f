// libFuzzer target: the input bytes are read as a program that builds a tree of every node kind
// (shared declarations and constraints, deep chains, tuples, ranges, named and unnamed operation
// types), then dumps it, walks it and fills declaration scopes. Every result is compared with
// the harness's own model of what it built, and any difference stops the process.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CloneCheck.h"
#include "FuzzEntry.h"
#include "JsonRoundTrip.h"
#include "PositionCheck.h"
#include "ast/Context.h"
#include "ast/DeclScope.h"
#include "ast/Nodes.h"
#include "ast/Types.h"
#include "qorv/Context.h"
#include "qorv/Operation.h"
#include "support/raw_ostream.h"

namespace {

using namespace vorn;
using namespace vorn::tesk::ast;

[[noreturn]] void fail(const char *what, int line) {
  std::fprintf(stderr, "tesk-ast fuzzer: check failed at line %d: %s\n", line, what);
  std::abort();
}
#define CHECK(cond)                     \
  do {                                  \
    if (!(cond)) fail(#cond, __LINE__); \
  } while (0)

// Bounds that keep one input fast: the tree, each list, and what a dump may expand to (shared
// subtrees are printed in full at every occurrence, so the dump can be exponential in the tree).
constexpr size_t kMaxNodes = 40000;
constexpr size_t kMaxChain = 4096;
constexpr uint64_t kMaxDumpLines = 20000;
constexpr uint64_t kMaxDumpBytes = 1u << 20;
constexpr uint32_t kMaxDumpHeight = 1500;
constexpr uint64_t kSaturated = uint64_t(1) << 40;

uint64_t satAdd(uint64_t a, uint64_t b) { return a + b > kSaturated ? kSaturated : a + b; }
uint64_t satMul(uint64_t a, uint64_t b) {
  if (a == 0 || b == 0) return 0;
  return a > kSaturated / b ? kSaturated : a * b;
}

class ByteReader {
 public:
  ByteReader(const uint8_t *data, size_t size) : data(data), size(size) {}
  bool empty() const { return pos >= size; }
  uint8_t byte() { return pos < size ? data[pos++] : 0; }
  bool flag() { return byte() & 1; }
  uint16_t u16() { return uint16_t(byte() | (byte() << 8)); }
  // An index below n (n > 0).
  size_t below(size_t n) { return n <= 256 ? byte() % n : u16() % n; }

 private:
  const uint8_t *data;
  size_t size;
  size_t pos = 0;
};

// The kinds and their categories, from the kinds table.
enum class Kind : uint8_t {
#define NODE(Class, Base) Class,
#include "ast/NodeKinds.def"
};
constexpr const char *kKindNames[] = {
#define NODE(Class, Base) #Class,
#include "ast/NodeKinds.def"
};
enum : uint8_t { kStmt = 1, kExpr = 2, kDecl = 4, kConstraintDecl = 8 };
constexpr uint8_t kKindCategories[] = {
#define NODE(Class, Base) 0,
#define STMT(Class, Base) kStmt,
#define EXPR(Class, Base) kStmt | kExpr,
#define DECL(Class, Base) kDecl,
#define CONSTRAINT_DECL(Class, Base) kDecl | kConstraintDecl,
#include "ast/NodeKinds.def"
};

// Exactly the created kind answers its kind test, and the category tests follow the table.
void checkKind(const Node *node, Kind kind) {
  int matches = 0;
#define NODE(Class, Base)                             \
  if (isa<Class>(node)) {                             \
    CHECK(kind == Kind::Class);                       \
    CHECK(node->getTypeID() == TypeID::get<Class>()); \
    CHECK(dyn_cast<Class>(node) == node);             \
    ++matches;                                        \
  } else {                                            \
    CHECK(dyn_cast<Class>(node) == nullptr);          \
  }
#include "ast/NodeKinds.def"
  CHECK(matches == 1);
  uint8_t category = kKindCategories[size_t(kind)];
  CHECK(isa<Stmt>(node) == bool(category & kStmt));
  CHECK(isa<Expr>(node) == bool(category & kExpr));
  CHECK(isa<Decl>(node) == bool(category & kDecl));
  CHECK(isa<ConstraintDecl>(node) == bool(category & kConstraintDecl));
}

// How the printer treats a child position: a required child prints a marker when null, an
// optional one prints nothing, a run hangs its elements under the node, and a labelled list
// prints its label line first when it is not empty.
enum class Form : uint8_t { Required, Optional, Run, List };
struct Item {
  Form form;
  const char *label;
  std::vector<const Node *> nodes;
};

struct ModelNode {
  Kind kind;
  std::vector<Item> items;
  std::vector<const Node *> walkChildren;  // non-null children in walking order
  uint64_t lines = 0;                      // dump lines of the subtree
  uint64_t bytes = 0;                      // upper bound of its dump bytes at depth 0
  uint32_t height = 0;
};

// What the harness knows of a type it asked for.
struct TypeInfo {
  uint64_t textBound;
  bool isOperation = false;
  bool named = false;
};

struct ScopeModel {
  int parent;
  std::map<std::string, Decl *> decls;
};

qorv::Operation operations[3];

class Harness {
 public:
  Harness(const uint8_t *data, size_t size) : in(data, size), context(qorvContext) {}

  void run() {
    uint8_t config = in.byte();
    nullRequiredChildren = config & 1;
    seedTypes();
    while (!in.empty() && order.size() < kMaxNodes) step();
    finish();
  }

 private:
  //===--------------------------------------------------------------------===//
  // Input helpers
  //===--------------------------------------------------------------------===//

  // Text in a scratch buffer that is overwritten after the create call, so a node that kept the
  // caller's bytes instead of its own copy shows up in the final checks. No newline: the dump
  // is checked line by line.
  StringRef text(bool allowNewline = false) {
    static const char *const kCommon[] = {"", "a", "b", "x", "op", "my.op", "a b", "|`-"};
    uint8_t b = in.byte();
    std::string value;
    if (b < 0xA0) {
      value = kCommon[b % 8];
    } else {
      size_t length = b % 24;
      for (size_t i = 0; i != length; ++i) {
        char c = char(in.byte());
        if (c == '\n' && !allowNewline) c = '_';
        value.push_back(c);
      }
    }
    std::memset(scratch, 0xA5, sizeof(scratch));
    std::memcpy(scratch, value.data(), value.size());
    return StringRef(scratch, value.size());
  }
  void scribble() { std::memset(scratch, 0x5A, sizeof(scratch)); }

  SMRange loc() {
    uint8_t start = in.byte() % 32;
    return SMRange(SMLoc::getFromPointer(source + start),
                   SMLoc::getFromPointer(source + start + in.byte() % 32));
  }

  // Mostly one of the latest few, so chains and deep trees form; sometimes any.
  template <typename T>
  T pick(const std::vector<T> &pool) {
    uint8_t b = in.byte();
    if (b & 0x80) return pool[in.below(pool.size())];
    size_t window = pool.size() < 8 ? pool.size() : 8;
    return pool[pool.size() - 1 - b % window];
  }
  size_t count(size_t limit = 6) {
    uint8_t b = in.byte();
    return b == 0xFF ? in.byte() % 64 : b % limit;
  }
  bool wantNullRequired() { return nullRequiredChildren && in.byte() % 8 == 0; }

  //===--------------------------------------------------------------------===//
  // Types
  //===--------------------------------------------------------------------===//

  static std::string handleKey(Type type) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%p;", type.getAsOpaquePointer());
    return buffer;
  }
  static std::string textKey(StringRef text) {
    return std::to_string(text.size()) + ":" + text.str();
  }

  // Equal keys give equal handles and distinct keys distinct handles.
  void noteType(const std::string &key, Type type, TypeInfo info) {
    CHECK(type);
    auto inserted = typeByKey.emplace(key, type);
    if (!inserted.second) {
      CHECK(inserted.first->second == type);
      return;
    }
    CHECK(keyByType.emplace(type.getAsOpaquePointer(), key).second);
    typeInfo.emplace(type.getAsOpaquePointer(), info);
    types.push_back(type);
  }
  uint64_t textBound(Type type) const {
    if (!type) return 10;
    auto it = typeInfo.find(type.getAsOpaquePointer());
    CHECK(it != typeInfo.end());
    return it->second.textBound;
  }

  // Exactly one storage kind answers for a handle.
  static void checkTypeKind(Type type, int expected) {
    bool kinds[] = {isa<AttributeType>(type), isa<ConstraintType>(type), isa<RewriteType>(type),
                    isa<TypeType>(type),      isa<ValueType>(type),      isa<OperationType>(type),
                    isa<RangeType>(type),     isa<TupleType>(type)};
    for (int i = 0; i != 8; ++i) CHECK(kinds[i] == (i == expected));
  }

  void seedTypes() {
    // A null handle is a legal type of many nodes and the null case of refineWith.
    types.push_back(Type());
    Type singletons[] = {AttributeType::get(context), ConstraintType::get(context),
                         RewriteType::get(context), TypeType::get(context),
                         ValueType::get(context)};
    for (int i = 0; i != 5; ++i) {
      checkTypeKind(singletons[i], i);
      noteType("S" + std::to_string(i), singletons[i], {10});
    }
    noteRange(ValueRangeType::get(context), ValueType::get(context));
    noteRange(TypeRangeType::get(context), TypeType::get(context));
  }

  OperationType getOperationType(std::optional<StringRef> name, const qorv::Operation *op) {
    OperationType type = OperationType::get(context, name, op);
    StringRef nameText = name ? *name : StringRef();
    checkTypeKind(type, 5);
    CHECK(type.getQORVOperation() == op);
    std::optional<StringRef> got = type.getName();
    CHECK(got.has_value() == !nameText.empty());
    if (got) {
      CHECK(*got == nameText);
      CHECK(got->data() != scratch && got->data()[got->size()] == '\0');
    }
    char opKey[32];
    std::snprintf(opKey, sizeof(opKey), "%p;", static_cast<const void *>(op));
    noteType("O" + std::string(opKey) + textKey(nameText), type,
             {4 + nameText.size(), true, !nameText.empty()});
    return type;
  }

  RangeType noteRange(RangeType type, Type element) {
    checkTypeKind(type, 6);
    CHECK(type.getElementType() == element);
    CHECK(isa<TypeRangeType>(type) == isa<TypeType>(element));
    CHECK(isa<ValueRangeType>(type) == isa<ValueType>(element));
    noteType("R" + handleKey(element), type, {satAdd(textBound(element), 5)});
    rangeTypes.push_back(type);
    return type;
  }

  // `names` empty means the overload without names, which is the all-empty-names tuple.
  TupleType noteTuple(TupleType type, const std::vector<Type> &elements,
                      const std::vector<std::string> &names) {
    checkTypeKind(type, 7);
    CHECK(type.size() == elements.size());
    ArrayRef<Type> gotTypes = type.getElementTypes();
    ArrayRef<StringRef> gotNames = type.getElementNames();
    CHECK(gotTypes.size() == elements.size() && gotNames.size() == elements.size());
    std::string key = "T" + std::to_string(elements.size()) + ";";
    uint64_t bound = 7;
    for (size_t i = 0; i != elements.size(); ++i) {
      std::string name = names.empty() ? std::string() : names[i];
      CHECK(gotTypes[i] == elements[i]);
      CHECK(gotNames[i] == StringRef(name));
      key += handleKey(elements[i]) + textKey(name);
      bound = satAdd(bound, satAdd(textBound(elements[i]), name.size() + 4));
    }
    noteType(key, type, {bound});
    return type;
  }

  void makeType() {
    switch (in.byte() % 6) {
      case 0: {
        std::optional<StringRef> name;
        if (in.flag()) name = text();
        getOperationType(name, in.flag() ? &operations[in.byte() % 3] : nullptr);
        break;
      }
      case 1: {
        Type element = pick(types);
        if (element) noteRange(RangeType::get(context, element), element);
        break;
      }
      case 2:
        if (in.flag())
          noteRange(ValueRangeType::get(context), ValueType::get(context));
        else
          noteRange(TypeRangeType::get(context), TypeType::get(context));
        break;
      case 3:
      case 4: {
        std::vector<Type> elements;
        std::vector<std::string> names;
        std::vector<StringRef> nameRefs;
        size_t n = count();
        bool withNames = in.flag();
        for (size_t i = 0; i != n; ++i) {
          elements.push_back(pick(types));
          if (withNames) names.push_back(text().str());
        }
        for (const std::string &name : names) nameRefs.push_back(name);
        TupleType type = withNames ? TupleType::get(context, elements, nameRefs)
                                   : TupleType::get(context, elements);
        noteTuple(type, elements, names);
        break;
      }
      default:
        checkRefinement(pick(types), pick(types));
        break;
    }
  }

  // Hundreds of distinct keys of one kind, so the uniquer's tables grow several times; every
  // third key is asked for again and must give the handle it gave the first time.
  void makeTypeBatch() {
    uint8_t which = in.byte();
    size_t n = 1 + size_t(in.byte()) * 3;
    std::vector<std::pair<std::string, Type>> made;
    Type nested = pick(types);
    for (size_t i = 0; i != n; ++i) {
      std::string name = "t" + std::to_string(batchCounter++ % 2048);
      switch (which % 3) {
        case 0: {
          const qorv::Operation *op = i % 2 ? &operations[i % 3] : nullptr;
          getOperationType(StringRef(name), op);
          if (i % 3 == 0) getOperationType(StringRef(name), op);
          break;
        }
        case 1:
          if (!nested) nested = ValueType::get(context);
          nested = noteRange(RangeType::get(context, nested), nested);
          break;
        default: {
          std::vector<Type> elements = {pick(types), Type()};
          std::vector<std::string> names = {name, ""};
          std::vector<StringRef> refs(names.begin(), names.end());
          noteTuple(TupleType::get(context, elements, refs), elements, names);
          if (i % 3 == 0) noteTuple(TupleType::get(context, elements, refs), elements, names);
          break;
        }
      }
    }
  }

  // Same handle: itself. A null or a non-operation: null. Otherwise the named one of a named
  // and an unnamed operation, the first when both are unnamed, null when both are named.
  void checkRefinement(Type a, Type b) {
    Type expected;
    if (a == b) {
      expected = a;
    } else if (a && b) {
      const TypeInfo &infoA = typeInfo.at(a.getAsOpaquePointer());
      const TypeInfo &infoB = typeInfo.at(b.getAsOpaquePointer());
      if (infoA.isOperation && infoB.isOperation) {
        if (!infoB.named)
          expected = a;
        else if (!infoA.named)
          expected = b;
      }
    }
    CHECK(a.refineWith(b) == expected);
  }

  //===--------------------------------------------------------------------===//
  // The model
  //===--------------------------------------------------------------------===//

  static Item req(const Node *node) { return {Form::Required, nullptr, {node}}; }
  static Item opt(const Node *node) { return {Form::Optional, nullptr, {node}}; }
  template <typename T>
  static Item run(const std::vector<T *> &nodes) {
    return {Form::Run, nullptr, std::vector<const Node *>(nodes.begin(), nodes.end())};
  }
  template <typename T>
  static Item list(const char *label, const std::vector<T *> &nodes) {
    return {Form::List, label, std::vector<const Node *>(nodes.begin(), nodes.end())};
  }

  // Children are always recorded before their parents, so the sizes are known here.
  template <typename NodeT>
  NodeT *record(NodeT *node, Kind kind, std::vector<Item> items, uint64_t detailBytes = 0) {
    CHECK(node != nullptr);
    checkKind(node, kind);
    ModelNode model;
    model.kind = kind;
    uint64_t lines = 1;
    uint64_t bytes = 96 + std::strlen(kKindNames[size_t(kind)]) + detailBytes;
    uint32_t height = 0;
    auto addChild = [&](const Node *child, uint64_t depth) {
      const ModelNode &childModel = models.at(child);
      lines = satAdd(lines, childModel.lines);
      bytes = satAdd(bytes, satAdd(childModel.bytes, satMul(2 * depth, childModel.lines)));
      if (childModel.height > height) height = childModel.height;
      model.walkChildren.push_back(child);
    };
    for (const Item &item : items) {
      switch (item.form) {
        case Form::Required:
        case Form::Optional:
          if (item.nodes[0]) {
            addChild(item.nodes[0], 1);
          } else if (item.form == Form::Required) {
            lines = satAdd(lines, 1);
            bytes = satAdd(bytes, 16);
          }
          break;
        case Form::Run:
          for (const Node *element : item.nodes) addChild(element, 1);
          break;
        case Form::List:
          if (item.nodes.empty()) break;
          lines = satAdd(lines, 1);
          bytes = satAdd(bytes, 8 + std::strlen(item.label));
          for (const Node *element : item.nodes) addChild(element, 2);
          break;
      }
    }
    model.items = std::move(items);
    model.lines = lines;
    model.bytes = bytes;
    model.height = height + 1;
    CHECK(models.emplace(node, std::move(model)).second);
    order.push_back(node);
    if constexpr (std::is_base_of_v<Decl, NodeT>) decls.push_back(node);
    return node;
  }

  void expectText(std::function<StringRef()> get, StringRef expected, bool withNul) {
    textChecks.push_back({std::move(get), expected.str(), withNul});
  }

  template <typename T>
  T *recordExpr(T *node, Kind kind, std::vector<Item> items, Type type, uint64_t detail = 0) {
    CHECK(node->getType() == type);
    exprTypes.emplace(node, type);
    record(node, kind, std::move(items), satAdd(detail, textBound(type)));
    exprs.push_back(node);
    return node;
  }

  //===--------------------------------------------------------------------===//
  // Children from the pools; an empty pool is filled with a leaf first.
  //===--------------------------------------------------------------------===//

  Expr *anyExpr() {
    if (exprs.empty()) makeLeafExpr();
    return pick(exprs);
  }
  Expr *requiredExpr() { return wantNullRequired() ? nullptr : anyExpr(); }
  Expr *optionalExpr() { return in.flag() ? anyExpr() : nullptr; }
  Stmt *anyStmt() {
    if (in.flag() || stmts.empty()) return anyExpr();
    return pick(stmts);
  }
  CompoundStmt *anyCompound() {
    if (compounds.empty()) makeCompound({});
    return pick(compounds);
  }
  VariableDecl *anyVar() {
    if (vars.empty()) makeVar(false);
    return pick(vars);
  }
  ConstraintDecl *anyConstraint() {
    if (constraints.empty()) makeConstraint(3);
    return pick(constraints);
  }
  OpNameDecl *anyOpName() {
    if (opNames.empty()) makeOpName();
    return pick(opNames);
  }
  NamedAttributeDecl *anyNamedAttr() {
    if (namedAttrs.empty()) makeNamedAttr();
    return pick(namedAttrs);
  }
  Decl *anyDecl() {
    if (decls.empty()) makeVar(false);
    return pick(decls);
  }
  template <typename T, typename Fn>
  std::vector<T *> several(Fn make, size_t limit = 6) {
    std::vector<T *> result;
    for (size_t i = 0, n = count(limit); i != n; ++i) result.push_back(make());
    return result;
  }

  const Name &makeName() {
    StringRef value = text();
    const Name &name = Name::create(context, value, loc());
    std::string expected = value.str();
    scribble();
    CHECK(name.getName() == StringRef(expected));
    const Name *made = &name;
    expectText([made] { return made->getName(); }, expected, true);
    return name;
  }

  //===--------------------------------------------------------------------===//
  // One create per kind
  //===--------------------------------------------------------------------===//

  void makeLeafExpr() {
    StringRef value = text();
    std::string expected = value.str();
    if (in.flag()) {
      AttributeExpr *node = AttributeExpr::create(context, loc(), value);
      scribble();
      recordExpr(node, Kind::AttributeExpr, {}, AttributeType::get(context), expected.size());
      expectText([node] { return node->getValue(); }, expected, true);
    } else {
      TypeExpr *node = TypeExpr::create(context, loc(), value);
      scribble();
      recordExpr(node, Kind::TypeExpr, {}, TypeType::get(context), expected.size());
      expectText([node] { return node->getValue(); }, expected, true);
    }
  }

  CompoundStmt *makeCompound(const std::vector<Stmt *> &children) {
    CompoundStmt *node = CompoundStmt::create(context, loc(), children);
    CHECK(node->getNumChildren() == children.size());
    record(node, Kind::CompoundStmt, {run(children)});
    compounds.push_back(node);
    stmts.push_back(node);
    return node;
  }

  VariableDecl *makeVar(bool withChildren) {
    const Name &name = makeName();
    Type type = pick(types);
    Expr *init = withChildren ? optionalExpr() : nullptr;
    std::vector<ConstraintDecl *> constraintDecls;
    if (withChildren) constraintDecls = several<ConstraintDecl>([&] { return anyConstraint(); });
    std::vector<ConstraintRef> refs;
    for (ConstraintDecl *decl : constraintDecls) refs.push_back(ConstraintRef(decl, loc()));
    VariableDecl *node = VariableDecl::create(context, name, type, init, refs);
    CHECK(node->getName() == &name && node->getType() == type);
    record(node, Kind::VariableDecl, {opt(init), list("Constraints", constraintDecls)},
           name.getName().size() + textBound(type));
    vars.push_back(node);
    return node;
  }

  OpNameDecl *makeOpName() {
    OpNameDecl *node;
    uint64_t detail = 0;
    if (in.flag()) {
      const Name &name = makeName();
      node = OpNameDecl::create(context, name);
      CHECK(node->getName() == &name && node->getLoc() == name.getLoc());
      detail = name.getName().size();
    } else {
      SMRange range = loc();
      node = OpNameDecl::create(context, range);
      CHECK(node->getName() == nullptr && node->getLoc() == range);
    }
    record(node, Kind::OpNameDecl, {}, detail);
    opNames.push_back(node);
    return node;
  }

  void makeNamedAttr() {
    const Name &name = makeName();
    Expr *value = requiredExpr();
    NamedAttributeDecl *node = NamedAttributeDecl::create(context, name, value);
    CHECK(node->getValue() == value && node->getLoc() == name.getLoc());
    record(node, Kind::NamedAttributeDecl, {req(value)}, name.getName().size());
    namedAttrs.push_back(node);
  }

  void makeConstraint(uint8_t which) {
    SMRange range = loc();
    ConstraintDecl *node = nullptr;
    switch (which % 6) {
      case 0: {
        Expr *typeExpr = optionalExpr();
        node = record(AttrConstraintDecl::create(context, range, typeExpr),
                      Kind::AttrConstraintDecl, {opt(typeExpr)});
        break;
      }
      case 1: {
        // Without a name declaration the create makes an unnamed one with an empty range.
        const OpNameDecl *nameDecl = in.flag() ? anyOpName() : nullptr;
        OpConstraintDecl *made = OpConstraintDecl::create(context, range, nameDecl);
        const OpNameDecl *used = made->getNameDecl();
        CHECK(used != nullptr);
        if (nameDecl) {
          CHECK(used == nameDecl);
        } else {
          CHECK(used->getName() == nullptr && used->getLoc() == SMRange());
          CHECK(!made->getName());
          record(const_cast<OpNameDecl *>(used), Kind::OpNameDecl, {});
        }
        node = record(made, Kind::OpConstraintDecl, {req(used)});
        break;
      }
      case 2:
        node = record(TypeConstraintDecl::create(context, range), Kind::TypeConstraintDecl, {});
        break;
      case 3:
        node = record(TypeRangeConstraintDecl::create(context, range),
                      Kind::TypeRangeConstraintDecl, {});
        break;
      case 4: {
        Expr *typeExpr = optionalExpr();
        node = record(ValueConstraintDecl::create(context, range, typeExpr),
                      Kind::ValueConstraintDecl, {opt(typeExpr)});
        break;
      }
      default: {
        Expr *typeExpr = optionalExpr();
        node = record(ValueRangeConstraintDecl::create(context, range, typeExpr),
                      Kind::ValueRangeConstraintDecl, {opt(typeExpr)});
        break;
      }
    }
    CHECK(node->getName() == nullptr && node->getLoc() == range);
    constraints.push_back(node);
  }

  template <typename UserDeclT>
  void checkUserDecl(UserDeclT *node, const Name &name, const std::vector<VariableDecl *> &inputs,
                     const std::vector<VariableDecl *> &results,
                     const std::optional<std::string> &code, const CompoundStmt *body,
                     Type resultType) {
    CHECK(node->getName() == &name && node->getLoc() == name.getLoc());
    CHECK(node->getNumInputs() == inputs.size() && node->getNumResults() == results.size());
    CHECK(node->getBody() == body && node->getResultType() == resultType);
    CHECK(node->getCodeBlock().has_value() == code.has_value());
    if (code) expectText([node] { return *node->getCodeBlock(); }, *code, false);
  }

  void makeUserDecl(bool isConstraint) {
    const Name &name = makeName();
    std::vector<VariableDecl *> inputs = several<VariableDecl>([&] { return anyVar(); });
    std::vector<VariableDecl *> results = several<VariableDecl>([&] { return anyVar(); });
    std::vector<std::string> nativeTypes;
    if (isConstraint && in.flag())
      for (size_t i = 0; i != inputs.size(); ++i) nativeTypes.push_back(text(true).str());
    std::vector<StringRef> nativeRefs(nativeTypes.begin(), nativeTypes.end());
    std::optional<std::string> code;
    if (in.flag()) code = text(true).str();
    std::optional<StringRef> codeRef;
    if (code) codeRef = StringRef(*code);
    const CompoundStmt *body = in.flag() ? anyCompound() : nullptr;
    Type resultType = pick(types);
    std::vector<Item> items = {list("Inputs", inputs), list("Results", results), opt(body)};
    uint64_t detail = name.getName().size() + 3 * (code ? code->size() : 0) + textBound(resultType);
    if (isConstraint) {
      UserConstraintDecl *node = UserConstraintDecl::createImpl(context, name, inputs, nativeRefs,
                                                                results, codeRef, body, resultType);
      checkUserDecl(node, name, inputs, results, code, body, resultType);
      for (size_t i = 0; i != inputs.size(); ++i) {
        CHECK(node->getNativeInputType(unsigned(i)).has_value() == !nativeTypes.empty());
        if (!nativeTypes.empty())
          expectText([node, i] { return *node->getNativeInputType(unsigned(i)); }, nativeTypes[i],
                     false);
      }
      record(node, Kind::UserConstraintDecl, std::move(items), detail);
      constraints.push_back(node);
    } else {
      UserRewriteDecl *node =
          UserRewriteDecl::createImpl(context, name, inputs, results, codeRef, body, resultType);
      checkUserDecl(node, name, inputs, results, code, body, resultType);
      record(node, Kind::UserRewriteDecl, std::move(items), detail);
    }
  }

  void makePattern() {
    SMRange range = loc();
    const Name *name = in.flag() ? &makeName() : nullptr;
    std::optional<uint16_t> benefit;
    if (in.flag()) benefit = in.u16();
    bool recursion = in.flag();
    const CompoundStmt *body = wantNullRequired() ? nullptr : anyCompound();
    PatternDecl *node = PatternDecl::create(context, range, name, benefit, recursion, body);
    CHECK(node->getName() == name && node->getBenefit() == benefit);
    CHECK(node->hasRecursion() == recursion && node->getBody() == body);
    record(node, Kind::PatternDecl, {req(body)}, name ? name->getName().size() : 0);
  }

  void makeOperation() {
    const qorv::Operation *op = in.flag() ? &operations[in.byte() % 3] : nullptr;
    OpNameDecl *nameDecl = anyOpName();
    std::vector<Expr *> operands = several<Expr>([&] { return anyExpr(); });
    std::vector<Expr *> resultTypes = several<Expr>([&] { return anyExpr(); });
    std::vector<NamedAttributeDecl *> attributes =
        several<NamedAttributeDecl>([&] { return anyNamedAttr(); });
    OperationExpr *node =
        OperationExpr::create(context, loc(), op, nameDecl, operands, resultTypes, attributes);
    std::optional<StringRef> name;
    if (const Name *opName = nameDecl->getName()) name = opName->getName();
    Type type = getOperationType(name, op);
    CHECK(node->getNameDecl() == nameDecl && node->getNameLoc() == nameDecl->getLoc());
    CHECK(node->getName() == name);
    recordExpr(node, Kind::OperationExpr,
               {req(nameDecl), list("Operands", operands), list("Result Types", resultTypes),
                list("Attributes", attributes)},
               type);
  }

  TupleExpr *makeTuple(const std::vector<Expr *> &elements) {
    std::vector<std::string> names;
    for (size_t i = 0; i != elements.size(); ++i) names.push_back(text().str());
    std::vector<StringRef> nameRefs(names.begin(), names.end());
    TupleExpr *node = TupleExpr::create(context, loc(), elements, nameRefs);
    CHECK(node->getNumElements() == elements.size());
    std::vector<Type> elementTypes;
    for (Expr *element : elements) elementTypes.push_back(exprTypes.at(element));
    CHECK(TupleType::get(context, elementTypes, nameRefs) == node->getType());
    TupleType type = noteTuple(TupleType(node->getType().getImpl()), elementTypes, names);
    return recordExpr(node, Kind::TupleExpr, {run(elements)}, type);
  }

  RangeExpr *makeRange(const std::vector<Expr *> &elements) {
    RangeType type = pick(rangeTypes);
    RangeExpr *node = RangeExpr::create(context, loc(), elements, type);
    CHECK(node->getNumElements() == elements.size());
    return recordExpr(node, Kind::RangeExpr, {run(elements)}, type);
  }

  MemberAccessExpr *makeMemberAccess(const Expr *parent) {
    StringRef member = text();
    std::string expected = member.str();
    Type type = pick(types);
    MemberAccessExpr *node = MemberAccessExpr::create(context, loc(), parent, member, type);
    scribble();
    CHECK(node->getParentExpr() == parent);
    expectText([node] { return node->getMemberName(); }, expected, false);
    return recordExpr(node, Kind::MemberAccessExpr, {req(parent)}, type, expected.size());
  }

  DeclRefExpr *makeDeclRef(Decl *decl) {
    Type type = pick(types);
    DeclRefExpr *node = DeclRefExpr::create(context, loc(), decl, type);
    CHECK(node->getDecl() == decl);
    return recordExpr(node, Kind::DeclRefExpr, {req(decl)}, type);
  }

  CallExpr *makeCall(Expr *callable, const std::vector<Expr *> &arguments) {
    Type type = pick(types);
    bool negated = in.flag();
    CallExpr *node = CallExpr::create(context, loc(), callable, arguments, type, negated);
    CHECK(node->getCallable() == callable && node->isNegated() == negated);
    return recordExpr(node, Kind::CallExpr, {req(callable), list("Arguments", arguments)}, type);
  }

  Stmt *makeStmt(uint8_t which) {
    SMRange range = loc();
    switch (which % 6) {
      case 0: {
        Expr *root = requiredExpr();
        return addStmt(
            record(EraseStmt::create(context, range, root), Kind::EraseStmt, {req(root)}));
      }
      case 1: {
        VariableDecl *var = wantNullRequired() ? nullptr : anyVar();
        return addStmt(record(LetStmt::create(context, range, var), Kind::LetStmt, {req(var)}));
      }
      case 2: {
        Expr *root = requiredExpr();
        std::vector<Expr *> values = several<Expr>([&] { return anyExpr(); });
        return addStmt(record(ReplaceStmt::create(context, range, root, values), Kind::ReplaceStmt,
                              {req(root), list("ReplValues", values)}));
      }
      case 3: {
        Expr *result = requiredExpr();
        return addStmt(
            record(ReturnStmt::create(context, range, result), Kind::ReturnStmt, {req(result)}));
      }
      case 4: {
        Expr *root = requiredExpr();
        CompoundStmt *body = wantNullRequired() ? nullptr : anyCompound();
        return addStmt(record(RewriteStmt::create(context, range, root, body), Kind::RewriteStmt,
                              {req(root), req(body)}));
      }
      default:
        return makeCompound(several<Stmt>([&] { return anyStmt(); }));
    }
  }
  Stmt *addStmt(Stmt *stmt) {
    stmts.push_back(stmt);
    return stmt;
  }

  // A chain of one kind, each link holding the previous one: deep enough to matter to a
  // recursive walk, and printed only when the dump stays within the bounds.
  void makeChain() {
    uint8_t which = in.byte();
    // Mostly short; a long one needs the high bit, so most inputs stay fast.
    size_t length = 1 + (which & 0x80 ? in.u16() % kMaxChain : in.byte() % 64);
    for (size_t i = 0; i != length && order.size() < kMaxNodes; ++i) {
      switch (which % 6) {
        case 0:
          makeMemberAccess(anyExpr());
          break;
        case 1:
          makeCompound({anyStmt()});
          break;
        case 2:
          // A variable initialised from a reference to the previous variable.
          makeDeclRef(anyVar());
          makeVar(true);
          break;
        case 3:
          makeCall(anyExpr(), {anyExpr()});
          break;
        case 4:
          makeTuple({anyExpr()});
          break;
        default:
          makeRange({anyExpr(), anyExpr()});
          break;
      }
    }
  }

  void step() {
    uint8_t op = in.byte();
    switch (op % 20) {
      case 0:
        makeLeafExpr();
        break;
      case 1:
        makeStmt(in.byte());
        break;
      case 2:
        makeVar(true);
        break;
      case 3:
        makeConstraint(in.byte());
        break;
      case 4:
        makeOpName();
        break;
      case 5:
        makeNamedAttr();
        break;
      case 6:
        makeOperation();
        break;
      case 7:
        makeTuple(several<Expr>([&] { return anyExpr(); }));
        break;
      case 8:
        makeRange(several<Expr>([&] { return anyExpr(); }));
        break;
      case 9:
        makeMemberAccess(wantNullRequired() ? nullptr : anyExpr());
        break;
      case 10:
        makeDeclRef(wantNullRequired() ? nullptr : anyDecl());
        break;
      case 11:
        makeCall(requiredExpr(), several<Expr>([&] { return anyExpr(); }));
        break;
      case 12:
        makeUserDecl(in.flag());
        break;
      case 13:
        makePattern();
        break;
      case 14:
        makeType();
        break;
      case 15:
        if (in.byte() % 4 == 0)
          makeTypeBatch();
        else
          makeType();
        break;
      case 16:
        makeChain();
        break;
      case 17:
        scopeStep();
        break;
      case 18:
        setDocComment();
        break;
      default:
        makeStmt(in.byte());
        break;
    }
  }

  //===--------------------------------------------------------------------===//
  // Scopes and comments
  //===--------------------------------------------------------------------===//

  void scopeStep() {
    uint8_t b = in.byte();
    if (scopes.empty() || b % 4 == 0) {
      int parent = scopes.empty() || in.flag() ? -1 : int(in.below(scopes.size()));
      scopes.push_back(std::make_unique<DeclScope>(parent < 0 ? nullptr : scopes[parent].get()));
      scopeModels.push_back({parent, {}});
      return;
    }
    size_t index = in.below(scopes.size());
    if (b % 4 == 1) {
      StringRef name = text();
      checkLookup(index, name.str());
      return;
    }
    Decl *decl = anyDecl();
    scopes[index]->add(decl);
    // The first declaration of a name stays; a declaration without a name is not added.
    if (const Name *declName = decl->getName()) {
      std::string key = declName->getName().str();
      scopeModels[index].decls.emplace(key, decl);
      checkLookup(index, key);
    }
  }
  void checkLookup(size_t index, const std::string &key) {
    Decl *expected = nullptr;
    for (int scope = int(index); scope >= 0 && !expected; scope = scopeModels[scope].parent) {
      auto it = scopeModels[scope].decls.find(key);
      if (it != scopeModels[scope].decls.end()) expected = it->second;
    }
    CHECK(scopes[index]->lookup(key) == expected);
  }

  void setDocComment() {
    Decl *decl = anyDecl();
    StringRef comment = text(true);
    std::string expected = comment.str();
    decl->setDocComment(context, comment);
    scribble();
    docComments[decl] = expected;
  }

  //===--------------------------------------------------------------------===//
  // Final checks
  //===--------------------------------------------------------------------===//

  std::vector<const Node *> expectedWalk(const Node *root) const {
    std::vector<const Node *> result;
    std::unordered_set<const Node *> seen;
    struct Frame {
      const ModelNode *model;
      size_t next;
    };
    std::vector<Frame> stack;
    auto enter = [&](const Node *node) {
      if (!seen.insert(node).second) return;
      result.push_back(node);
      stack.push_back({&models.at(node), 0});
    };
    enter(root);
    while (!stack.empty()) {
      Frame &top = stack.back();
      if (top.next == top.model->walkChildren.size()) {
        stack.pop_back();
        continue;
      }
      const Node *child = top.model->walkChildren[top.next++];
      enter(child);
    }
    return result;
  }

  void checkWalk(const Node *root) const {
    std::vector<const Node *> walked;
    root->walk([&](const Node *node) { walked.push_back(node); });
    CHECK(walked == expectedWalk(root));
  }

  bool fitsDump(const Node *node) const {
    const ModelNode &model = models.at(node);
    return model.lines <= kMaxDumpLines && model.bytes <= kMaxDumpBytes &&
           model.height <= kMaxDumpHeight;
  }

  // Splits a line into its prefix depth and the rest; every segment before the last is " |"
  // or "  ", the last one " |" or " `".
  static StringRef splitPrefix(StringRef line, uint32_t &depth) {
    depth = 0;
    const char *p = line.data();
    size_t i = 0;
    bool last = false;
    while (!last && i + 1 < line.size() && p[i] == ' ') {
      char c = p[i + 1];
      if (c != '|' && c != ' ' && c != '`') break;
      if (c == '`') last = true;
      i += 2;
      ++depth;
    }
    if (depth > 0) CHECK(p[i - 1] != ' ');
    return line.drop_front(i);
  }

  // The dump has one line per printed node, one per non-empty labelled list and a marker for
  // each null required child, in the model's order and at the model's depths; shared nodes are
  // printed in full wherever they occur.
  void checkDump(const Node *root) const {
    std::string text;
    raw_string_ostream os(text);
    root->print(os);

    enum class LineKind : uint8_t { NodeLine, Marker, Label };
    struct Expected {
      LineKind kind;
      const Node *node;
      const char *label;
      uint32_t depth;
    };
    std::vector<Expected> pending = {{LineKind::NodeLine, root, nullptr, 0}};
    size_t pos = 0;
    while (!pending.empty()) {
      Expected expected = pending.back();
      pending.pop_back();
      size_t end = text.find('\n', pos);
      CHECK(end != std::string::npos);
      StringRef line(text.data() + pos, end - pos);
      pos = end + 1;
      uint32_t depth;
      StringRef rest = splitPrefix(line, depth);
      CHECK(depth == expected.depth);
      if (expected.kind == LineKind::Marker) {
        CHECK(rest == "-<<NULL>>");
        continue;
      }
      if (expected.kind == LineKind::Label) {
        CHECK(rest == (std::string(expected.label) + "`"));
        continue;
      }
      const ModelNode &model = models.at(expected.node);
      char head[128];
      std::snprintf(head, sizeof(head), "-%s 0x%" PRIxPTR, kKindNames[size_t(model.kind)],
                    reinterpret_cast<uintptr_t>(expected.node));
      CHECK(rest.starts_with(head));
      CHECK(rest.size() == std::strlen(head) || rest[std::strlen(head)] == ' ');
      // Children go on the stack last to first.
      uint32_t d = expected.depth;
      for (auto item = model.items.rbegin(); item != model.items.rend(); ++item) {
        switch (item->form) {
          case Form::Required:
          case Form::Optional:
            if (item->nodes[0])
              pending.push_back({LineKind::NodeLine, item->nodes[0], nullptr, d + 1});
            else if (item->form == Form::Required)
              pending.push_back({LineKind::Marker, nullptr, nullptr, d + 1});
            break;
          case Form::Run:
            for (auto e = item->nodes.rbegin(); e != item->nodes.rend(); ++e)
              pending.push_back({LineKind::NodeLine, *e, nullptr, d + 1});
            break;
          case Form::List:
            if (item->nodes.empty()) break;
            for (auto e = item->nodes.rbegin(); e != item->nodes.rend(); ++e)
              pending.push_back({LineKind::NodeLine, *e, nullptr, d + 2});
            pending.push_back({LineKind::Label, nullptr, item->label, d + 1});
            break;
        }
      }
    }
    CHECK(pos == text.size());
  }

  void finish() {
    // The root module holds the latest declarations and a selection of others; whatever else
    // was built stays unreachable from it.
    std::vector<Decl *> children;
    for (size_t i = decls.size() > 16 ? decls.size() - 16 : 0; i < decls.size(); ++i)
      children.push_back(decls[i]);
    if (!decls.empty())
      for (size_t i = 0, n = count(16); i != n; ++i) children.push_back(pick(decls));
    SMLoc start = SMLoc::getFromPointer(source + in.byte() % 32);
    Module *module = Module::create(context, start, children);
    CHECK(module->getLoc() == SMRange(start, start));
    record(module, Kind::Module, {run(children)});
    json_round_trip::check(module, StringRef(source, sizeof(source)), nullRequiredChildren,
                           fitsDump(module));

    // Every node of a small tree is a starting point; of a large one, a spread of them.
    std::vector<const Node *> starts = {module};
    if (order.size() <= 96) {
      starts.insert(starts.end(), order.begin(), order.end());
    } else {
      for (size_t i = 0; i != 12; ++i) starts.push_back(order[(i * order.size()) / 12]);
      for (size_t i = 0; i != 4; ++i) starts.push_back(order[in.below(order.size())]);
    }
    // The dumps share one budget: shared subtrees make a dump far larger than its tree.
    uint64_t dumpBudget = kMaxDumpBytes;
    for (const Node *node : starts) {
      checkWalk(node);
      const ModelNode &model = models.at(node);
      if (fitsDump(node) && model.bytes <= dumpBudget) {
        dumpBudget -= model.bytes;
        checkDump(node);
      }
    }
    clone_check::checkCompareAndClone(starts);
    position_check::checkPositions(module, source, sizeof(source));

    size_t numTypes = types.size() < 48 ? types.size() : 48;
    for (size_t i = 0; i != numTypes; ++i)
      for (size_t j = 0; j != numTypes; ++j) checkRefinement(types[i], types[j]);

    for (const TextCheck &check : textChecks) {
      StringRef got = check.get();
      CHECK(got == StringRef(check.expected));
      if (check.withNul && !got.empty()) CHECK(got.data()[got.size()] == '\0');
    }
    for (const Decl *decl : decls) {
      auto it = docComments.find(decl);
      std::optional<StringRef> got = decl->getDocComment();
      CHECK(got.has_value() == (it != docComments.end()));
      if (got) CHECK(*got == StringRef(it->second));
    }

    // Three nested scopes over every declaration in turn, so repeated names meet in one scope
    // and across levels.
    for (int level = 0; level != 3; ++level) {
      int parent = int(scopes.size()) - 1;
      scopes.push_back(std::make_unique<DeclScope>(level == 0 ? nullptr : scopes.back().get()));
      scopeModels.push_back({level == 0 ? -1 : parent, {}});
    }
    size_t firstNested = scopes.size() - 3;
    for (size_t i = 0; i != decls.size(); ++i) {
      size_t index = firstNested + i % 3;
      scopes[index]->add(decls[i]);
      if (const Name *declName = decls[i]->getName())
        scopeModels[index].decls.emplace(declName->getName().str(), decls[i]);
    }
    std::vector<std::string> keys = {"", "a", "b", "x", "op", "missing"};
    for (size_t i = 0; i != decls.size() && keys.size() < 64; ++i)
      if (const Name *declName = decls[i]->getName()) keys.push_back(declName->getName().str());
    for (size_t i = 0; i != scopes.size(); ++i)
      for (const std::string &key : keys) checkLookup(i, key);
    // A scope must not outlive its parent: the innermost go first.
    while (!scopes.empty()) scopes.pop_back();
  }

  struct TextCheck {
    std::function<StringRef()> get;
    std::string expected;
    bool withNul;
  };

  ByteReader in;
  bool nullRequiredChildren = false;
  char scratch[256];
  char source[64] = {};

  qorv::Context qorvContext;
  Context context;

  std::unordered_map<const Node *, ModelNode> models;
  std::vector<const Node *> order;
  std::vector<Expr *> exprs;
  std::unordered_map<const Expr *, Type> exprTypes;
  std::vector<Stmt *> stmts;
  std::vector<CompoundStmt *> compounds;
  std::vector<VariableDecl *> vars;
  std::vector<ConstraintDecl *> constraints;
  std::vector<OpNameDecl *> opNames;
  std::vector<NamedAttributeDecl *> namedAttrs;
  std::vector<Decl *> decls;

  std::vector<Type> types;
  size_t batchCounter = 0;
  std::vector<RangeType> rangeTypes;
  std::map<std::string, Type> typeByKey;
  std::unordered_map<const void *, std::string> keyByType;
  std::unordered_map<const void *, TypeInfo> typeInfo;

  std::vector<TextCheck> textChecks;
  std::unordered_map<const Decl *, std::string> docComments;
  std::vector<std::unique_ptr<DeclScope>> scopes;
  std::vector<ScopeModel> scopeModels;
};

}  // namespace

extern "C" int TESK_FUZZ_ENTRY(const uint8_t *data, size_t size) {
  Harness harness(data, size);
  harness.run();
  return 0;
}
