// The tree fuzzer's builder: reads the input bytes as a program that builds a tree of every node
// kind (shared declarations and constraints, deep chains, tuples, ranges, named and unnamed
// operation types), asks for types and fills declaration scopes, recording everything in the
// model as it goes; at the end it runs the checks over the tree and the model.
#include "TreeBuilder.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "CloneCheck.h"
#include "FuzzCheck.h"
#include "JsonRoundTrip.h"
#include "PositionCheck.h"
#include "TreeChecks.h"
#include "TreeModel.h"
#include "ast/Context.h"
#include "ast/DeclScope.h"
#include "ast/Nodes.h"
#include "ast/Types.h"
#include "qorv/Context.h"
#include "qorv/Operation.h"

namespace tree_fuzz {
namespace {

// Bounds that keep one input fast: the tree and each chain.
constexpr size_t kMaxNodes = 40000;
// The longest chain: makeChain takes u16 % kMaxChain plus one, so a long chain has 1 to 4096
// links, and it still stops early once the model holds kMaxNodes nodes.
constexpr size_t kMaxChain = 4096;

// Turns the input into decisions. Reading past the end gives zeros instead of failing, so a step
// that has begun can finish on a short input: flags become false, counts become 0 and pick takes
// the latest entry. The bytes are borrowed and must outlive the reader.
class ByteReader {
 public:
  ByteReader(const uint8_t *data, size_t size) : data(data), size(size) {}
  bool empty() const { return pos >= size; }
  // The position stops at size, so empty() stays true once the input has run out, however many
  // more bytes are asked for.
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

// Stand for operation definitions by address alone: the builder passes pointers to them, compares
// those pointers and prints them into type keys.
qorv::Operation operations[3];

// Grows a graph of nodes from pools of what exists already. A node takes its children from nodes
// made before it, so the graph has no cycles, and picking a node again makes it shared. What is
// created is also written into the model, from arguments kept on this side rather than from the
// node, so that the two can be compared.
class TreeBuilder {
 public:
  // The AST context is built from qorvContext, which is declared before it and is therefore
  // already constructed here.
  TreeBuilder(const uint8_t *data, size_t size) : in(data, size), context(qorvContext) {}

  // Reads one configuration byte, seeds the types, runs steps while input remains, then checks.
  // The node bound is tested between steps, so the last step can carry the tree somewhat above
  // kMaxNodes. An empty input still reaches finish, with a module that has no children.
  void run() {
    uint8_t config = in.byte();
    // Bit 0 allows null where a child is required. It is fixed for the whole run because finish
    // passes it to the JSON check, which accepts a refused tree in this mode alone.
    nullRequiredChildren = config & 1;
    // Must come before the first step: pick takes a remainder by the pool's size, and model.types
    // and rangeTypes have no filler of their own as the node pools do.
    seedTypes();
    while (!in.empty() && model.nodes().size() < kMaxNodes) step();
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
    // A short list makes names repeat, so declarations meet under one name in a scope and types
    // are asked for again with equal keys. The empty text is in it, which gives the empty-name
    // cases.
    static const char *const kCommon[] = {"", "a", "b", "x", "op", "my.op", "a b", "|`-"};
    // Values below 0xA0 choose a common text by b % 8. The rest give a length of b % 24 and then
    // that many raw bytes: 0xA8 is 168, a multiple of 24, so it gives an empty text, and the
    // longest text is 23 bytes, well inside scratch.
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
    // The whole buffer is filled first, so the byte after the text is 0xA5 and not a terminator.
    // Code that ignored the length and read on would pick up visible rubbish.
    std::memset(scratch, 0xA5, sizeof(scratch));
    std::memcpy(scratch, value.data(), value.size());
    // The view holds until the next text() or scribble(). A caller that needs the characters
    // longer, or needs two texts at once, copies them into a std::string.
    return StringRef(scratch, value.size());
  }
  // Call it after the create call and after the expected text has been copied, since it destroys
  // both the view and its bytes. The fill differs from the one in text().
  void scribble() { std::memset(scratch, 0x5A, sizeof(scratch)); }

  // Start is 0 to 31 and the length 0 to 31, so the end is at most 62 and stays inside the 64
  // bytes of source. A length of 0 gives an empty range, and the end never precedes the start.
  SMRange loc() {
    uint8_t start = in.byte() % 32;
    return SMRange(SMLoc::getFromPointer(source + start),
                   SMLoc::getFromPointer(source + start + in.byte() % 32));
  }

  // Mostly one of the latest few, so chains and deep trees form; sometimes any.
  template <typename T>
  T pick(const std::vector<T> &pool) {
    // The pool must not be empty. With the high bit set, further input chooses among all entries;
    // otherwise b counts back from the newest. In a pool of 20, b = 10 gives 10 % 8 = 2 and so
    // index 17, while b = 0 gives index 19.
    uint8_t b = in.byte();
    if (b & 0x80) return pool[in.below(pool.size())];
    size_t window = pool.size() < 8 ? pool.size() : 8;
    return pool[pool.size() - 1 - b % window];
  }
  // Normally 0 to limit - 1. The byte 0xFF is an escape to a longer list of up to 63: 0xFF
  // followed by 200 gives 200 % 64 = 8.
  size_t count(size_t limit = 6) {
    uint8_t b = in.byte();
    return b == 0xFF ? in.byte() % 64 : b % limit;
  }
  // Reads no byte when the mode is off, so the same bytes build different trees under the two
  // settings. With the mode on and the input used up, byte() gives 0 and the answer is true, so
  // the required children still to be chosen become null.
  bool wantNullRequired() { return nullRequiredChildren && in.byte() % 8 == 0; }

  //===--------------------------------------------------------------------===//
  // Types
  //===--------------------------------------------------------------------===//

  static std::string handleKey(Type type) {
    // The semicolon ends the address, so that handles joined into a longer key cannot run into
    // what follows them. Types are identified by handle, which makes a key depend on the identity
    // of the parts and not on their printed text.
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%p;", type.getAsOpaquePointer());
    return buffer;
  }
  // The length in front keeps joined keys unambiguous even when a text holds digits, colons or
  // semicolons: "a" becomes 1:a and the empty text 0: with nothing after it.
  static std::string textKey(StringRef text) {
    return std::to_string(text.size()) + ":" + text.str();
  }

  // Gives pick its first entries: the null type, the five types without parameters, and the value
  // and type ranges. The last two also fill rangeTypes, from which makeRange draws.
  void seedTypes() {
    // A null handle is a legal type of many nodes and the null case of refineWith.
    model.types.push_back(Type());
    // The order matters, because the index is passed to checkTypeKind as the kind's number. These
    // are 0 to 4; operation, range and tuple types follow as 5, 6 and 7 in the functions below.
    Type singletons[] = {AttributeType::get(context), ConstraintType::get(context),
                         RewriteType::get(context), TypeType::get(context),
                         ValueType::get(context)};
    for (int i = 0; i != 5; ++i) {
      checkTypeKind(singletons[i], i);
      model.noteType("S" + std::to_string(i), singletons[i], {10});
    }
    noteRange(ValueRangeType::get(context), ValueType::get(context));
    noteRange(TypeRangeType::get(context), TypeType::get(context));
  }

  // Asks for an operation type and checks what comes back. A missing name and an empty one count
  // as the same: both make nameText empty, both give the same key, and in both cases getName()
  // must return nothing.
  OperationType getOperationType(std::optional<StringRef> name, const qorv::Operation *op) {
    OperationType type = OperationType::get(context, name, op);
    StringRef nameText = name ? *name : StringRef();
    checkTypeKind(type, 5);
    CHECK(type.getQORVOperation() == op);
    std::optional<StringRef> got = type.getName();
    CHECK(got.has_value() == !nameText.empty());
    if (got) {
      CHECK(*got == nameText);
      // The name must be the context's own copy, not a view of scratch, and must be followed by a
      // zero byte that its length does not count.
      CHECK(got->data() != scratch && got->data()[got->size()] == '\0');
    }
    char opKey[32];
    std::snprintf(opKey, sizeof(opKey), "%p;", static_cast<const void *>(op));
    // The key is made of exactly the two things that distinguish operation types here, the
    // operation's address and the name, so equal requests share one model entry.
    model.noteType("O" + std::string(opKey) + textKey(nameText), type,
                   {4 + nameText.size(), true, !nameText.empty()});
    return type;
  }

  // The element must not be null. Both equivalences are checked in each direction, so a range over
  // the value type obtained through the general RangeType::get must also be a ValueRangeType, and
  // likewise for the type range.
  RangeType noteRange(RangeType type, Type element) {
    checkTypeKind(type, 6);
    CHECK(type.getElementType() == element);
    CHECK(isa<TypeRangeType>(type) == isa<TypeType>(element));
    CHECK(isa<ValueRangeType>(type) == isa<ValueType>(element));
    // Bounds are added with satAdd because a tuple holding the same tuple twice doubles the bound
    // at each level, which would pass 64 bits after some sixty levels.
    model.noteType("R" + handleKey(element), type, {satAdd(model.textBound(element), 5)});
    rangeTypes.push_back(type);
    return type;
  }

  // `names` empty means the overload without names, which is the all-empty-names tuple.
  TupleType noteTuple(TupleType type, const std::vector<Type> &elements,
                      const std::vector<std::string> &names) {
    // When names is not empty it must have one entry for each element, as it is indexed in step
    // with them. The tuple without names gets the same key as one whose names are all empty, so
    // the two overloads must agree.
    checkTypeKind(type, 7);
    CHECK(type.size() == elements.size());
    ArrayRef<Type> gotTypes = type.getElementTypes();
    ArrayRef<StringRef> gotNames = type.getElementNames();
    CHECK(gotTypes.size() == elements.size() && gotNames.size() == elements.size());
    // The key holds the count, then a handle and a name for each element. Two elements named "a"
    // and "" give T2; then the first handle, 1:a, the second handle and 0: at the end.
    std::string key = "T" + std::to_string(elements.size()) + ";";
    uint64_t bound = 7;
    for (size_t i = 0; i != elements.size(); ++i) {
      std::string name = names.empty() ? std::string() : names[i];
      CHECK(gotTypes[i] == elements[i]);
      CHECK(gotNames[i] == StringRef(name));
      key += handleKey(elements[i]) + textKey(name);
      bound = satAdd(bound, satAdd(model.textBound(elements[i]), name.size() + 4));
    }
    model.noteType(key, type, {bound});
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
        Type element = pick(model.types);
        // The pool contains the null type, and a range is not requested for it: noteRange relies
        // on an element that has a kind.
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
          elements.push_back(pick(model.types));
          // Copied at once, because the next text() overwrites the scratch buffer.
          if (withNames) names.push_back(text().str());
        }
        // The views are taken only when names has stopped growing. Growth moves the strings, and a
        // short string keeps its characters inside the object, so an earlier view would dangle.
        for (const std::string &name : names) nameRefs.push_back(name);
        TupleType type = withNames ? TupleType::get(context, elements, nameRefs)
                                   : TupleType::get(context, elements);
        noteTuple(type, elements, names);
        break;
      }
      default:
        // Either type can be the null one, which is an entry of the pool like the others.
        checkRefinement(model, pick(model.types), pick(model.types));
        break;
    }
  }

  // Hundreds of distinct keys of one kind, so the uniquer's tables grow several times; every
  // third key is asked for again and must give the handle it gave the first time.
  void makeTypeBatch() {
    uint8_t which = in.byte();
    // Between 1 and 766 types, from one byte.
    size_t n = 1 + size_t(in.byte()) * 3;
    std::vector<std::pair<std::string, Type>> made;
    Type nested = pick(model.types);
    for (size_t i = 0; i != n; ++i) {
      // The counter runs on across batches, so a later batch continues with new names instead of
      // repeating the first ones; after 2048 the names come round again and ask for keys that may
      // already exist.
      std::string name = "t" + std::to_string(batchCounter++ % 2048);
      switch (which % 3) {
        case 0: {
          // Even positions have no operation and odd ones use operations[i % 3], so i = 5 takes
          // the third. The request repeated below must pass the same pair to mean the same type.
          const qorv::Operation *op = i % 2 ? &operations[i % 3] : nullptr;
          getOperationType(StringRef(name), op);
          if (i % 3 == 0) getOperationType(StringRef(name), op);
          break;
        }
        case 1:
          // A null start cannot be wrapped in a range, so the nest begins at the value type. Each
          // pass then wraps the previous result, which makes one type nested n ranges deep rather
          // than n separate ones.
          if (!nested) nested = ValueType::get(context);
          nested = noteRange(RangeType::get(context, nested), nested);
          break;
        default: {
          // The second element is the null type with an empty name, so these tuples also cover a
          // null part and a mix of named and unnamed elements.
          std::vector<Type> elements = {pick(model.types), Type()};
          std::vector<std::string> names = {name, ""};
          std::vector<StringRef> refs(names.begin(), names.end());
          noteTuple(TupleType::get(context, elements, refs), elements, names);
          if (i % 3 == 0) noteTuple(TupleType::get(context, elements, refs), elements, names);
          break;
        }
      }
    }
  }

  //===--------------------------------------------------------------------===//
  // Recording in the model
  //===--------------------------------------------------------------------===//

  static Item req(const Node *node) { return {Form::Required, nullptr, {node}}; }
  // A missing child is kept as an item holding one null pointer, not left out, so the model still
  // knows that the place exists.
  static Item opt(const Node *node) { return {Form::Optional, nullptr, {node}}; }
  template <typename T>
  static Item run(const std::vector<T *> &nodes) {
    // The copy turns typed pointers into const Node pointers. Order and repetitions are kept,
    // since a node may be listed more than once.
    return {Form::Run, nullptr, std::vector<const Node *>(nodes.begin(), nodes.end())};
  }
  template <typename T>
  static Item list(const char *label, const std::vector<T *> &nodes) {
    return {Form::List, label, std::vector<const Node *>(nodes.begin(), nodes.end())};
  }

  // Children are always recorded before their parents, so the sizes are known here.
  template <typename NodeT>
  NodeT *record(NodeT *node, Kind kind, std::vector<Item> items, uint64_t detailBytes = 0) {
    // Call it once for a node, after its children. Declarations enter decls here, chosen by the
    // static type, so callers hand over the concrete pointer; the more specific pools are filled
    // by the callers.
    CHECK(node != nullptr);
    checkKind(node, kind);
    model.record(node, kind, std::move(items), detailBytes);
    if constexpr (std::is_base_of_v<Decl, NodeT>) decls.push_back(node);
    return node;
  }

  template <typename T>
  T *recordExpr(T *node, Kind kind, std::vector<Item> items, Type type, uint64_t detail = 0) {
    // The type is compared with what the caller expects and stored in exprTypes, from which
    // makeTuple later takes its element types without asking the nodes. The type's text bound is
    // added to the node's bytes, which finish weighs against the dump budget.
    CHECK(node->getType() == type);
    exprTypes.emplace(node, type);
    record(node, kind, std::move(items), satAdd(detail, model.textBound(type)));
    exprs.push_back(node);
    return node;
  }

  //===--------------------------------------------------------------------===//
  // Children from the pools; an empty pool is filled with a leaf first.
  //===--------------------------------------------------------------------===//

  Expr *anyExpr() {
    // A leaf needs no other node, so filling the pool this way cannot call back into itself. The
    // other pools are filled on the same principle.
    if (exprs.empty()) makeLeafExpr();
    return pick(exprs);
  }
  Expr *requiredExpr() { return wantNullRequired() ? nullptr : anyExpr(); }
  Expr *optionalExpr() { return in.flag() ? anyExpr() : nullptr; }
  Stmt *anyStmt() {
    // Expressions serve as statements too but are not kept in stmts, so they are reached through
    // this branch. It is also the way out while no statement exists.
    if (in.flag() || stmts.empty()) return anyExpr();
    return pick(stmts);
  }
  CompoundStmt *anyCompound() {
    if (compounds.empty()) makeCompound({});
    return pick(compounds);
  }
  VariableDecl *anyVar() {
    // The variable is made without initialiser or constraints, so it needs nothing from the node
    // pools.
    if (vars.empty()) makeVar(false);
    return pick(vars);
  }
  ConstraintDecl *anyConstraint() {
    // Number 3 is the type range constraint, which has no children.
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
    // The count is read once, before the elements. The same node can be chosen repeatedly, which
    // is how one parent comes to list a child twice.
    std::vector<T *> result;
    for (size_t i = 0, n = count(limit); i != n; ++i) result.push_back(make());
    return result;
  }

  const Name &makeName() {
    StringRef value = text();
    const Name &name = Name::create(context, value, loc());
    // Copied before scribble() wipes the scratch buffer. The check after it then shows whether the
    // name has its own characters.
    std::string expected = value.str();
    scribble();
    CHECK(name.getName() == StringRef(expected));
    const Name *made = &name;
    // The model keeps this function and calls it at the end of the run. It captures the pointer by
    // value, as the local reference will be gone by then.
    model.expectText([made] { return made->getName(); }, expected, true);
    return name;
  }

  //===--------------------------------------------------------------------===//
  // One create per kind
  //===--------------------------------------------------------------------===//

  void makeLeafExpr() {
    StringRef value = text();
    // The expected text has to be taken before create and scribble(), for value is only a view of
    // the scratch buffer.
    std::string expected = value.str();
    if (in.flag()) {
      AttributeExpr *node = AttributeExpr::create(context, loc(), value);
      scribble();
      recordExpr(node, Kind::AttributeExpr, {}, AttributeType::get(context), expected.size());
      model.expectText([node] { return node->getValue(); }, expected, true);
    } else {
      TypeExpr *node = TypeExpr::create(context, loc(), value);
      scribble();
      recordExpr(node, Kind::TypeExpr, {}, TypeType::get(context), expected.size());
      model.expectText([node] { return node->getValue(); }, expected, true);
    }
  }

  // The new node goes into both compounds and stmts, so it can later be a body or a plain
  // statement inside another compound, and may be shared between the two uses.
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
    Type type = pick(model.types);
    Expr *init = withChildren ? optionalExpr() : nullptr;
    std::vector<ConstraintDecl *> constraintDecls;
    if (withChildren) constraintDecls = several<ConstraintDecl>([&] { return anyConstraint(); });
    std::vector<ConstraintRef> refs;
    // Each reference gets a location of its own, even when the same constraint is listed twice.
    // The model records the constraint declarations alone.
    for (ConstraintDecl *decl : constraintDecls) refs.push_back(ConstraintRef(decl, loc()));
    VariableDecl *node = VariableDecl::create(context, name, type, init, refs);
    CHECK(node->getName() == &name && node->getType() == type);
    record(node, Kind::VariableDecl, {opt(init), list("Constraints", constraintDecls)},
           name.getName().size() + model.textBound(type));
    vars.push_back(node);
    return node;
  }

  OpNameDecl *makeOpName() {
    OpNameDecl *node;
    uint64_t detail = 0;
    // A named declaration takes its location from the name, while an unnamed one keeps the range
    // it is given. A name may still be empty, which is different from having none.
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
    // Null is possible here when the mode allows it. The pool therefore can hold attributes
    // without a value, and operations using them inherit that.
    Expr *value = requiredExpr();
    NamedAttributeDecl *node = NamedAttributeDecl::create(context, name, value);
    CHECK(node->getValue() == value && node->getLoc() == name.getLoc());
    record(node, Kind::NamedAttributeDecl, {req(value)}, name.getName().size());
    namedAttrs.push_back(node);
  }

  // The argument is reduced modulo 6, so any input byte selects a kind. User constraints are not
  // made here but join the same pool in makeUserDecl.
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
          // This declaration was made inside create, so the model has not seen it. It must be
          // recorded before its parent, whose record expects known children. It is not put into
          // opNames, so anyOpName does not hand it out.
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
    // Holds for all six kinds: they have no name of their own and keep the range they were given,
    // including the operation constraint, whose name declaration is a child.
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
    // Registered only when there is a code block, because the function dereferences the optional
    // each time it is called.
    if (code) model.expectText([node] { return *node->getCodeBlock(); }, *code, false);
  }

  void makeUserDecl(bool isConstraint) {
    const Name &name = makeName();
    std::vector<VariableDecl *> inputs = several<VariableDecl>([&] { return anyVar(); });
    std::vector<VariableDecl *> results = several<VariableDecl>([&] { return anyVar(); });
    // Either empty or one entry per input; create receives the list as a whole. With no inputs it
    // stays empty whatever the flag says.
    std::vector<std::string> nativeTypes;
    if (isConstraint && in.flag())
      for (size_t i = 0; i != inputs.size(); ++i) nativeTypes.push_back(text(true).str());
    std::vector<StringRef> nativeRefs(nativeTypes.begin(), nativeTypes.end());
    std::optional<std::string> code;
    if (in.flag()) code = text(true).str();
    std::optional<StringRef> codeRef;
    // Points into code, which lives until the function returns and so outlasts the create call. An
    // empty code block is still a present one, and checkUserDecl tells it from an absent one.
    if (code) codeRef = StringRef(*code);
    const CompoundStmt *body = in.flag() ? anyCompound() : nullptr;
    Type resultType = pick(model.types);
    std::vector<Item> items = {list("Inputs", inputs), list("Results", results), opt(body)};
    uint64_t detail =
        name.getName().size() + 3 * (code ? code->size() : 0) + model.textBound(resultType);
    if (isConstraint) {
      UserConstraintDecl *node = UserConstraintDecl::createImpl(context, name, inputs, nativeRefs,
                                                                results, codeRef, body, resultType);
      checkUserDecl(node, name, inputs, results, code, body, resultType);
      for (size_t i = 0; i != inputs.size(); ++i) {
        // Native types are given for all inputs or for none, so each input must answer the same
        // way.
        CHECK(node->getNativeInputType(unsigned(i)).has_value() == !nativeTypes.empty());
        if (!nativeTypes.empty())
          model.expectText([node, i] { return *node->getNativeInputType(unsigned(i)); },
                           nativeTypes[i], false);
      }
      record(node, Kind::UserConstraintDecl, std::move(items), detail);
      // From now on variables can be constrained by it. That makes no cycle, since its own inputs
      // and results already exist. A user rewrite has no such pool and is found through decls.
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
    // The name belongs to the context, so its address stays good after makeName returns.
    const Name *name = in.flag() ? &makeName() : nullptr;
    std::optional<uint16_t> benefit;
    // Covers the full 16-bit range. A benefit of 0 is present and must not be confused with no
    // benefit, which is why optionals are compared below.
    if (in.flag()) benefit = in.u16();
    bool recursion = in.flag();
    const CompoundStmt *body = wantNullRequired() ? nullptr : anyCompound();
    PatternDecl *node = PatternDecl::create(context, range, name, benefit, recursion, body);
    CHECK(node->getName() == name && node->getBenefit() == benefit);
    CHECK(node->hasRecursion() == recursion && node->getBody() == body);
    record(node, Kind::PatternDecl, {req(body)}, name ? name->getName().size() : 0);
  }

  void makeOperation() {
    // Chosen apart from the name, so an operation can come with any name or with none.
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
    // This is the type the expression is expected to have. recordExpr compares it with the node's
    // own, so create must have reached the same type from the same name and operation.
    Type type = getOperationType(name, op);
    CHECK(node->getNameDecl() == nameDecl && node->getNameLoc() == nameDecl->getLoc());
    // An empty name differs here from its treatment in the type: the expression must return a
    // present, empty text, while the operation type reports no name.
    CHECK(node->getName() == name);
    recordExpr(node, Kind::OperationExpr,
               {req(nameDecl), list("Operands", operands), list("Result Types", resultTypes),
                list("Attributes", attributes)},
               type);
  }

  TupleExpr *makeTuple(const std::vector<Expr *> &elements) {
    std::vector<std::string> names;
    // One name per element, possibly empty. They are copied because all must exist together, and
    // the views are made afterwards.
    for (size_t i = 0; i != elements.size(); ++i) names.push_back(text().str());
    std::vector<StringRef> nameRefs(names.begin(), names.end());
    TupleExpr *node = TupleExpr::create(context, loc(), elements, nameRefs);
    CHECK(node->getNumElements() == elements.size());
    std::vector<Type> elementTypes;
    // Taken from the builder's own record, not from the expressions. at() relies on each element
    // having passed through recordExpr.
    for (Expr *element : elements) elementTypes.push_back(exprTypes.at(element));
    // Asking for the tuple type again with the same parts must return the handle the expression
    // already carries. Zero elements are allowed and give the empty tuple.
    CHECK(TupleType::get(context, elementTypes, nameRefs) == node->getType());
    TupleType type = noteTuple(TupleType(node->getType().getImpl()), elementTypes, names);
    return recordExpr(node, Kind::TupleExpr, {run(elements)}, type);
  }

  RangeExpr *makeRange(const std::vector<Expr *> &elements) {
    // Chosen without regard to the elements, so their types need not match the range's element
    // type.
    RangeType type = pick(rangeTypes);
    RangeExpr *node = RangeExpr::create(context, loc(), elements, type);
    CHECK(node->getNumElements() == elements.size());
    return recordExpr(node, Kind::RangeExpr, {run(elements)}, type);
  }

  MemberAccessExpr *makeMemberAccess(const Expr *parent) {
    // The view must survive until create. Between the two, pick and loc read input bytes but leave
    // the scratch buffer alone.
    StringRef member = text();
    std::string expected = member.str();
    Type type = pick(model.types);
    MemberAccessExpr *node = MemberAccessExpr::create(context, loc(), parent, member, type);
    scribble();
    CHECK(node->getParentExpr() == parent);
    model.expectText([node] { return node->getMemberName(); }, expected, false);
    return recordExpr(node, Kind::MemberAccessExpr, {req(parent)}, type, expected.size());
  }

  DeclRefExpr *makeDeclRef(Decl *decl) {
    Type type = pick(model.types);
    DeclRefExpr *node = DeclRefExpr::create(context, loc(), decl, type);
    CHECK(node->getDecl() == decl);
    return recordExpr(node, Kind::DeclRefExpr, {req(decl)}, type);
  }

  CallExpr *makeCall(Expr *callable, const std::vector<Expr *> &arguments) {
    Type type = pick(model.types);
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
        // makeCompound adds the node to stmts itself, so passing it to addStmt would enter it
        // twice. It also reads its own location, and the range read above goes unused for this
        // kind.
        return makeCompound(several<Stmt>([&] { return anyStmt(); }));
    }
  }
  // For statements that are not expressions or compounds, which reach their pools by other ways.
  Stmt *addStmt(Stmt *stmt) {
    stmts.push_back(stmt);
    return stmt;
  }

  // A chain of one kind, each link holding the previous one: deep enough to matter to a
  // recursive walk, and printed only when the dump stays within the bounds.
  void makeChain() {
    // One byte sets both kind and length. 0x80 is 128, and 128 % 6 = 2 selects variables, with the
    // high bit asking for a long chain; 0x02 selects the same kind with at most 64 links.
    uint8_t which = in.byte();
    // Mostly short; a long one needs the high bit, so most inputs stay fast.
    size_t length = 1 + (which & 0x80 ? in.u16() % kMaxChain : in.byte() % 64);
    // The node bound is tested here as well, since a single step can add thousands of nodes. Links
    // follow each other because pick favours recent entries, and exactly so once the input has run
    // out and its zeros select the newest.
    for (size_t i = 0; i != length && model.nodes().size() < kMaxNodes; ++i) {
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
          // The variable uses an expression only if its flag is set, and the newest one is the
          // reference just made.
          makeVar(true);
          break;
        case 3:
          // Callable and argument are often the same expression. Ten such links add ten nodes, yet
          // a dump would repeat the innermost one 1024 times, which is why dumps are limited by
          // size and not by node count.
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

  // One byte selects the action and the action reads what else it needs. Statements occupy two of
  // the twenty numbers, so they are made more often than most other things.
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
    // The byte modulo 4 decides: 0 opens a scope, 1 looks up a name, 2 and 3 add a declaration.
    // The first call always opens one.
    uint8_t b = in.byte();
    if (scopes.empty() || b % 4 == 0) {
      // Testing for an empty list first also keeps below() from being called with 0. Here -1 means
      // no parent, and a real parent has a smaller index than its child.
      int parent = scopes.empty() || in.flag() ? -1 : int(in.below(scopes.size()));
      scopes.push_back(std::make_unique<DeclScope>(parent < 0 ? nullptr : scopes[parent].get()));
      // Both lists grow together, so one index names a scope and its model.
      model.scopes.push_back({parent, {}});
      return;
    }
    size_t index = in.below(scopes.size());
    if (b % 4 == 1) {
      StringRef name = text();
      // The name need not have been declared, so failed lookups are covered as well.
      checkLookup(index, name.str());
      return;
    }
    Decl *decl = anyDecl();
    scopes[index]->add(decl);
    // The first declaration of a name stays; a declaration without a name is not added.
    if (const Name *declName = decl->getName()) {
      std::string key = declName->getName().str();
      // emplace leaves an existing entry alone, which mirrors the rule that the first declaration
      // stays. The lookup that follows therefore also tests a rejected duplicate.
      model.scopes[index].decls.emplace(key, decl);
      checkLookup(index, key);
    }
  }
  void checkLookup(size_t index, const std::string &key) {
    // The qualification is needed: the member of the same name hides the free function.
    tree_fuzz::checkLookup(model, *scopes[index], index, key);
  }

  void setDocComment() {
    Decl *decl = anyDecl();
    StringRef comment = text(true);
    std::string expected = comment.str();
    decl->setDocComment(context, comment);
    scribble();
    // Assignment, so a later comment on the same declaration replaces the earlier one in the
    // model.
    model.docComments[decl] = expected;
  }

  //===--------------------------------------------------------------------===//
  // Final checks
  //===--------------------------------------------------------------------===//

  void finish() {
    // The root module holds the latest declarations and a selection of others; whatever else
    // was built stays unreachable from it.
    std::vector<Decl *> children;
    // With 20 declarations this starts at index 4 and takes the last 16. The comparison comes
    // before the subtraction because the sizes are unsigned.
    for (size_t i = decls.size() > 16 ? decls.size() - 16 : 0; i < decls.size(); ++i)
      children.push_back(decls[i]);
    // The selection may repeat declarations already listed above, so the module can hold the same
    // child more than once.
    if (!decls.empty())
      for (size_t i = 0, n = count(16); i != n; ++i) children.push_back(pick(decls));
    SMLoc start = SMLoc::getFromPointer(source + in.byte() % 32);
    Module *module = Module::create(context, start, children);
    CHECK(module->getLoc() == SMRange(start, start));
    record(module, Kind::Module, {run(children)});
    // Comes before the other checks. A refusal by the reader is accepted only if nulls were
    // allowed, and dumps are compared only when the module's fits the limit.
    json_round_trip::check(module, StringRef(source, sizeof(source)), nullRequiredChildren,
                           model.fitsDump(module));

    // Every node of a small tree is a starting point; of a large one, a spread of them.
    std::vector<const Node *> starts = {module};
    if (model.nodes().size() <= 96) {
      starts.insert(starts.end(), model.nodes().begin(), model.nodes().end());
    } else {
      // Evenly spaced in order of creation: 1200 nodes give indices 0, 100 and so on to 1100. The
      // quotient stays below the size because i is at most 11.
      for (size_t i = 0; i != 12; ++i)
        starts.push_back(model.nodes()[(i * model.nodes().size()) / 12]);
      for (size_t i = 0; i != 4; ++i)
        starts.push_back(model.nodes()[in.below(model.nodes().size())]);
    }
    // The dumps share one budget: shared subtrees make a dump far larger than its tree.
    uint64_t dumpBudget = kMaxDumpBytes;
    for (const Node *node : starts) {
      checkWalk(model, node);
      const ModelNode &shape = model.at(node);
      // A node too large for what is left is passed over, and a smaller one later may still be
      // dumped. The comparison also keeps the unsigned subtraction below from wrapping.
      if (model.fitsDump(node) && shape.bytes <= dumpBudget) {
        dumpBudget -= shape.bytes;
        checkDump(model, node);
      }
    }
    clone_check::checkCompareAndClone(starts);
    // The whole buffer is scanned, although ranges end at offset 62 at the latest, so positions
    // that no node holds are included.
    position_check::checkPositions(module, source, sizeof(source));

    // At most 48 by 48, or 2304, ordered pairs. The seeded types come first in the list, so the
    // null type is always among them.
    size_t numTypes = model.types.size() < 48 ? model.types.size() : 48;
    for (size_t i = 0; i != numTypes; ++i)
      for (size_t j = 0; j != numTypes; ++j) checkRefinement(model, model.types[i], model.types[j]);

    // Runs after building is over, when the scratch buffer has been overwritten many times, so a
    // text that still pointed into it would no longer match.
    checkTexts(model);
    checkDocComments(model, decls);

    // Three nested scopes over every declaration in turn, so repeated names meet in one scope
    // and across levels.
    for (int level = 0; level != 3; ++level) {
      // Read before the push, so it is the index of the scope added last, the same one
      // scopes.back() gives as the parent. The outermost level ignores it.
      int parent = int(scopes.size()) - 1;
      scopes.push_back(std::make_unique<DeclScope>(level == 0 ? nullptr : scopes.back().get()));
      model.scopes.push_back({level == 0 ? -1 : parent, {}});
    }
    size_t firstNested = scopes.size() - 3;
    for (size_t i = 0; i != decls.size(); ++i) {
      // Declarations are dealt out in turn: 0, 3 and 6 to the outermost scope, 1 and 4 to the
      // middle one, 2 and 5 to the innermost.
      size_t index = firstNested + i % 3;
      scopes[index]->add(decls[i]);
      if (const Name *declName = decls[i]->getName())
        model.scopes[index].decls.emplace(declName->getName().str(), decls[i]);
    }
    // These are tried even when nothing declares them. Declared names are added after them up to
    // 64 keys in all, without removing repeats.
    std::vector<std::string> keys = {"", "a", "b", "x", "op", "missing"};
    for (size_t i = 0; i != decls.size() && keys.size() < 64; ++i)
      if (const Name *declName = decls[i]->getName()) keys.push_back(declName->getName().str());
    for (size_t i = 0; i != scopes.size(); ++i)
      for (const std::string &key : keys) checkLookup(i, key);
    // A scope must not outlive its parent: the innermost go first.
    while (!scopes.empty()) scopes.pop_back();
  }

  ByteReader in;
  bool nullRequiredChildren = false;
  // Far larger than the longest text, so each text is followed by fill bytes.
  char scratch[256];
  // Serves as an address range for locations; its contents stay zero.
  char source[64] = {};

  // Declared before context and so destroyed after it. The model, the pools and the scopes come
  // later and go first, while the nodes they refer to still exist.
  qorv::Context qorvContext;
  Context context;

  TreeModel model;
  std::vector<Expr *> exprs;
  std::unordered_map<const Expr *, Type> exprTypes;
  std::vector<Stmt *> stmts;
  std::vector<CompoundStmt *> compounds;
  std::vector<VariableDecl *> vars;
  std::vector<ConstraintDecl *> constraints;
  std::vector<OpNameDecl *> opNames;
  std::vector<NamedAttributeDecl *> namedAttrs;
  // Declarations in order of creation, which finish relies on to take the latest ones.
  std::vector<Decl *> decls;

  size_t batchCounter = 0;
  // Gains an entry each time a range type is noted, so a type requested often appears often and is
  // picked more.
  std::vector<RangeType> rangeTypes;

  // Held by pointer so that a parent's address survives growth of the vector. Parents stand before
  // their children, so emptying it from the back destroys children first.
  std::vector<std::unique_ptr<DeclScope>> scopes;
};

}  // namespace

// Each input gets a new builder, so contexts, model and pools start afresh and no state in them
// passes from one input to the next.
void buildAndCheck(const uint8_t *data, size_t size) {
  TreeBuilder builder(data, size);
  builder.run();
}

}  // namespace tree_fuzz
