/*
 * Builds benchmark inputs from running indices, so the same arguments give the same names again.
 * Each constructor creates the text, types or declarations first and then the keys or queries that
 * refer to them. The scopes are linked through the previous scope's pointer, and each declared
 * name gets an undeclared partner.
 */
#include "Fixtures.h"

#include "Random.h"

namespace tesk_bench {
namespace {

// Operation definitions the operation keys point at; a quarter of the keys have none.
const qorv::Operation *operationFor(size_t index) {
  // Static, so the pointers in the keys stay valid. Index 5 gives &operations[2]; index 4 gives
  // null.
  static const qorv::Operation operations[3];
  return index % 4 == 0 ? nullptr : &operations[index % 3];
}

// Identifiers of the lengths patterns use, from one letter to a long descriptive name.
const char *const kIdentifierStems[] = {
    "x",   "val",           "operand", "resultType", "attrValue", "lhs", "rootOperationValue",
    "tmp", "widthAttribute"};

std::string identifier(size_t index, const char *tag) {
  const size_t numStems = sizeof(kIdentifierStems) / sizeof(kIdentifierStems[0]);
  // The index makes the name unique: identifier(10, "_d") takes stem 10 % 9 = 1 and gives
  // "val_d10".
  return std::string(kIdentifierStems[index % numStems]) + tag + std::to_string(index);
}

}  // namespace

template <>
KeySet<OperationKind>::KeySet(Context &, size_t count, size_t first) {
  for (size_t i = first; i != first + count; ++i) {
    names.push_back("test.op" + std::to_string(i));
    // The key refers to the stored string, and a deque does not move its elements on push_back.
    keyList.emplace_back(names.back(), operationFor(i));
  }
}

template <>
KeySet<RangeKind>::KeySet(Context &context, size_t count, size_t first) {
  for (size_t i = first; i != first + count; ++i) {
    std::string name = "test.element" + std::to_string(i);
    keyList.push_back(OperationType::get(context, StringRef(name)));
  }
}

template <>
KeySet<TupleKind>::KeySet(Context &context, size_t count, size_t first) {
  static const StringRef elementNames[] = {"lhs", "rhs"};
  types.reserve(2 * count);
  for (size_t i = first; i != first + count; ++i) {
    std::string name = "test.element" + std::to_string(i);
    types.push_back(OperationType::get(context, StringRef(name)));
    types.push_back(ValueType::get(context));
  }
  // Keys point into `types`, so they are made only after its last push_back.
  for (size_t i = 0; i != count; ++i)
    keyList.emplace_back(ArrayRef<Type>(&types[2 * i], 2), ArrayRef<StringRef>(elementNames));
}

ScopeChain::ScopeChain(Context &context, unsigned namesPerScope) {
  DeclScope *parent = nullptr;
  size_t index = 0;
  for (unsigned depth = 0; depth != kDepth; ++depth) {
    scopes.push_back(std::make_unique<DeclScope>(parent));
    parent = scopes.back().get();
    levels.emplace_back();
    // `index` runs on across scopes, so no scope shadows another's name and each hit has one
    // expected declaration.
    for (unsigned i = 0; i != namesPerScope; ++i, ++index) {
      std::string text = identifier(index, "_d");
      const Name &name = Name::create(context, text, SMRange());
      Decl *decl = VariableDecl::create(context, name, ValueType::get(context), nullptr, {});
      parent->add(decl);
      levels.back().push_back(decl);
      queryText.push_back(text);
      hits.push_back({queryText.back(), decl});
      queryText.push_back(identifier(index, "_m"));
      misses.push_back({queryText.back(), nullptr});
    }
  }
  shuffle(hits, 1);
  shuffle(misses, 2);
}

}  // namespace tesk_bench
