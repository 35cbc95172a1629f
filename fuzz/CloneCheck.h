// Fuzzer checks of structural comparison, hashing and cloning over the harness's trees: a copy
// of every starting node equals its source, hashes like it, dumps the same text addresses aside
// and has as many distinct nodes; equality agrees with the first-difference text, is symmetric,
// and equal trees hash equal.
#ifndef TESK_AST_FUZZ_CLONECHECK_H
#define TESK_AST_FUZZ_CLONECHECK_H

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "ast/Context.h"
#include "ast/Nodes.h"
#include "ast/Traversal.h"
#include "ast/TreeClone.h"
#include "ast/TreeCompare.h"
#include "qorv/Context.h"
#include "support/raw_ostream.h"

namespace clone_check {

using namespace vorn;
using namespace vorn::tesk::ast;

[[noreturn]] inline void fail(const char *what, int line) {
  std::fprintf(stderr, "tesk-ast fuzzer: clone check failed at line %d: %s\n", line, what);
  std::abort();
}
#define CLONE_CHECK(cond)                            \
  do {                                               \
    if (!(cond)) clone_check::fail(#cond, __LINE__); \
  } while (0)

// Dumps print shared subtrees at every occurrence; only those of a bounded expanded size are
// compared.
constexpr uint64_t kMaxDumpLines = 20000;
constexpr size_t kMaxPairs = 12;

inline uint64_t countDistinct(const Node *root) {
  uint64_t count = 0;
  root->walk([&](const Node *) { ++count; });
  return count;
}

// The number of nodes a dump prints, saturating past the bound.
inline uint64_t expandedSize(const Node *root) {
  std::unordered_map<const Node *, uint64_t> sizes;
  traverse(
      root, [](const Node *) { return WalkAction::Advance; },
      [&](const Node *node) {
        uint64_t size = 1;
        forEachChild(node, [&](const Node *child) { size += sizes.at(child); });
        sizes[node] = size > kMaxDumpLines ? kMaxDumpLines + 1 : size;
        return WalkAction::Advance;
      });
  return sizes.at(root);
}

// An upper bound of a type's printed length, saturating past kMaxTypeText: types sharing their
// elements print every occurrence in full.
constexpr uint64_t kMaxTypeText = 4096;
inline uint64_t typeTextBound(Type type, std::unordered_map<const void *, uint64_t> &memo) {
  if (!type) return 10;
  auto it = memo.find(type.getImpl());
  if (it != memo.end()) return it->second;
  uint64_t length = 16;
  if (RangeType::classof(type)) {
    length += typeTextBound(RangeType(type.getImpl()).getElementType(), memo);
  } else if (TupleType::classof(type)) {
    TupleType tuple(type.getImpl());
    for (Type element : tuple.getElementTypes()) length += typeTextBound(element, memo) + 2;
    for (StringRef name : tuple.getElementNames()) length += name.size() + 2;
  } else if (OperationType::classof(type)) {
    length += OperationType(type.getImpl()).getName().value_or(StringRef()).size();
  }
  if (length > kMaxTypeText) length = kMaxTypeText + 1;
  memo[type.getImpl()] = length;
  return length;
}

// Whether every type a dump of `root` prints is short.
inline bool typesPrintShort(const Node *root) {
  std::unordered_map<const void *, uint64_t> memo;
  bool fits = true;
  auto check = [&](Type type) { fits = fits && typeTextBound(type, memo) <= kMaxTypeText; };
  root->walk([&](const Node *node) {
    if (auto *expr = dyn_cast<Expr>(node)) check(expr->getType());
    if (auto *var = dyn_cast<VariableDecl>(node)) check(var->getType());
    if (auto *constraint = dyn_cast<UserConstraintDecl>(node)) check(constraint->getResultType());
    if (auto *rewrite = dyn_cast<UserRewriteDecl>(node)) check(rewrite->getResultType());
  });
  return fits;
}

// The dump with each distinct address replaced by its order of first appearance.
inline std::string normalizedDump(const Node *root) {
  std::string text;
  raw_string_ostream os(text);
  root->print(os);
  os.flush();
  std::map<std::string, size_t> labels;
  std::string result;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "0x") == 0) {
      size_t end = i + 2;
      while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
      auto inserted = labels.emplace(text.substr(i, end - i), labels.size() + 1);
      result += "A" + std::to_string(inserted.first->second);
      i = end;
    } else {
      result += text[i++];
    }
  }
  return result;
}

inline void checkCompareAndClone(const std::vector<const Node *> &starts) {
  CompareOptions withLocations;
  withLocations.compareLocations = true;
  qorv::Context qorvContext;
  Context dest(qorvContext);
  std::vector<const Node *> nodes;
  for (const Node *start : starts) {
    Node *copy = cloneTree(dest, start);
    CLONE_CHECK(copy != nullptr && copy != start);
    CLONE_CHECK(isStructurallyEqual(start, copy, withLocations));
    CLONE_CHECK(describeFirstDifference(start, copy, withLocations).empty());
    CLONE_CHECK(structuralHash(start) == structuralHash(copy));
    CLONE_CHECK(structuralHash(start, withLocations) == structuralHash(copy, withLocations));
    CLONE_CHECK(countDistinct(start) == countDistinct(copy));
    if (expandedSize(start) <= kMaxDumpLines && typesPrintShort(start))
      CLONE_CHECK(normalizedDump(start) == normalizedDump(copy));

    CloneOptions noLocations;
    noLocations.keepLocations = false;
    Node *bare = cloneTree(dest, start, noLocations);
    CLONE_CHECK(isStructurallyEqual(start, bare));
    CLONE_CHECK(structuralHash(start) == structuralHash(bare));

    if (nodes.size() < kMaxPairs) {
      nodes.push_back(start);
      nodes.push_back(copy);
    }
  }
  for (const Node *a : nodes) {
    for (const Node *b : nodes) {
      bool equal = isStructurallyEqual(a, b);
      CLONE_CHECK(equal == isStructurallyEqual(b, a));
      CLONE_CHECK(equal == describeFirstDifference(a, b).empty());
      if (equal) CLONE_CHECK(structuralHash(a) == structuralHash(b));
      bool equalWithLocations = isStructurallyEqual(a, b, withLocations);
      CLONE_CHECK(!equalWithLocations || equal);
      if (equalWithLocations)
        CLONE_CHECK(structuralHash(a, withLocations) == structuralHash(b, withLocations));
    }
  }
}

}  // namespace clone_check

#endif  // TESK_AST_FUZZ_CLONECHECK_H
