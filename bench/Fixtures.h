// The keys of the parametric type kinds and the scope chains that the type and scope benchmarks,
// the allocation check and the callgrind driver share.
#ifndef TESK_AST_BENCH_FIXTURES_H
#define TESK_AST_BENCH_FIXTURES_H

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "TypeDetail.h"
#include "ast/Context.h"
#include "ast/DeclScope.h"
#include "ast/Nodes.h"
#include "ast/Types.h"
#include "qorv/Operation.h"

namespace tesk_bench {

using namespace vorn;
using namespace vorn::tesk::ast;

// One parametric kind: its storage (whose key and hash the baselines reuse) and its get.
struct OperationKind {
  using Storage = vorn::tesk::ast::detail::OperationTypeStorage;
  using Key = Storage::KeyTy;
  static constexpr const char *name = "Operation";
  static Type get(Context &context, const Key &key) {
    return OperationType::get(context, key.first, key.second);
  }
};
struct RangeKind {
  using Storage = vorn::tesk::ast::detail::RangeTypeStorage;
  using Key = Storage::KeyTy;
  static constexpr const char *name = "Range";
  static Type get(Context &context, const Key &key) { return RangeType::get(context, key); }
};
struct TupleKind {
  using Storage = vorn::tesk::ast::detail::TupleTypeStorage;
  using Key = Storage::KeyTy;
  static constexpr const char *name = "Tuple";
  static Type get(Context &context, const Key &key) {
    return TupleType::get(context, key.first, key.second);
  }
};

// The library's own hash of a key, for baseline maps that must hash exactly as it does.
template <typename Kind>
struct LibraryKeyHash {
  size_t operator()(const typename Kind::Key &key) const { return Kind::Storage::hashKey(key); }
};

// `count` distinct keys of one kind, numbered from `first`, with the text and arrays they
// point at owned here. Keys that name element types have them interned in `context` now.
template <typename Kind>
class KeySet {
 public:
  KeySet(Context &context, size_t count, size_t first = 0);
  KeySet(const KeySet &) = delete;
  KeySet &operator=(const KeySet &) = delete;

  const std::vector<typename Kind::Key> &keys() const { return keyList; }
  size_t size() const { return keyList.size(); }

 private:
  std::deque<std::string> names;
  std::vector<Type> types;
  std::vector<typename Kind::Key> keyList;
};

template <>
KeySet<OperationKind>::KeySet(Context &context, size_t count, size_t first);
template <>
KeySet<RangeKind>::KeySet(Context &context, size_t count, size_t first);
template <>
KeySet<TupleKind>::KeySet(Context &context, size_t count, size_t first);

// Four nested scopes, outermost first, each declaring `namesPerScope` variables of its own, and
// names to look up from the innermost: every declared name (hits) and as many undeclared ones of
// the same lengths (misses), both in a shuffled order.
class ScopeChain {
 public:
  static constexpr unsigned kDepth = 4;
  struct Query {
    StringRef name;
    const Decl *expected;  // null for a miss
  };

  ScopeChain(Context &context, unsigned namesPerScope);
  ScopeChain(const ScopeChain &) = delete;
  ScopeChain &operator=(const ScopeChain &) = delete;

  const DeclScope &getInnermost() const { return *scopes.back(); }
  // Each scope's declarations, outermost scope first, keyed by the declaration's own name.
  const std::vector<std::vector<Decl *>> &getLevels() const { return levels; }
  const std::vector<Query> &getHits() const { return hits; }
  const std::vector<Query> &getMisses() const { return misses; }

 private:
  std::vector<std::unique_ptr<DeclScope>> scopes;
  std::vector<std::vector<Decl *>> levels;
  // The looked-up text lives apart from the declarations' names, as a lexer's buffer does.
  std::deque<std::string> queryText;
  std::vector<Query> hits;
  std::vector<Query> misses;
};

}  // namespace tesk_bench

#endif  // TESK_AST_BENCH_FIXTURES_H
