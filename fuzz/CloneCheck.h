// Fuzzer checks of structural comparison, hashing and cloning over the harness's trees: a copy
// of the whole tree and of a spread of its subtrees equals its source, hashes like it, dumps the
// same text addresses aside and has as many distinct nodes; equality agrees with the
// first-difference text, is symmetric, and equal trees hash equal.
#ifndef TESK_AST_FUZZ_CLONECHECK_H
#define TESK_AST_FUZZ_CLONECHECK_H

#include <algorithm>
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

// Bounds that keep one input fast. Dumps print shared subtrees at every occurrence and a prefix
// as wide as the depth, so only dumps of bounded lines and lines times depth are compared; the
// pairwise checks take the first kMaxPairs trees and copies; at most about kMaxStarts subtrees
// are copied.
constexpr uint64_t kMaxDumpLines = 20000;
constexpr uint64_t kMaxDumpCells = 200000;
constexpr size_t kMaxPairs = 8;
constexpr size_t kMaxStarts = 6;

inline uint64_t countDistinct(const Node *root) {
  uint64_t count = 0;
  root->walk([&](const Node *) { ++count; });
  return count;
}

// Whether a dump of `root` stays small: the lines it prints (shared subtrees at every
// occurrence) times the widest prefix, which grows with the depth.
inline bool dumpIsSmall(const Node *root) {
  struct Extent {
    uint64_t lines, height;
  };
  std::unordered_map<const Node *, Extent> extents;
  traverse(
      root, [](const Node *) { return WalkAction::Advance; },
      [&](const Node *node) {
        Extent extent{1, 0};
        forEachChild(node, [&](const Node *child) {
          const Extent &sub = extents.at(child);
          extent.lines = std::min(extent.lines + sub.lines, kMaxDumpLines + 1);
          extent.height = std::max(extent.height, sub.height + 1);
        });
        extents[node] = extent;
        return WalkAction::Advance;
      });
  const Extent &extent = extents.at(root);
  return extent.lines <= kMaxDumpLines && extent.lines * (extent.height + 1) <= kMaxDumpCells;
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
  size_t done = 0;
  for (size_t at; (at = text.find("0x", done)) != std::string::npos;) {
    size_t end = at + 2;
    while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
    result.append(text, done, at - done);
    auto inserted = labels.emplace(text.substr(at, end - at), labels.size() + 1);
    result += 'A';
    result += std::to_string(inserted.first->second);
    done = end;
  }
  result.append(text, done, std::string::npos);
  return result;
}

inline void checkCompareAndClone(const std::vector<const Node *> &starts) {
  CompareOptions withLocations;
  withLocations.compareLocations = true;
  qorv::Context qorvContext;
  Context dest(qorvContext);
  struct Hashed {
    const Node *node;
    uint64_t hash, hashWithLocations;
  };
  std::vector<Hashed> hashed;
  // The whole tree (the first start) and a spread of its subtrees.
  for (size_t i = 0; i < starts.size(); i += 1 + starts.size() / kMaxStarts) {
    const Node *start = starts[i];
    Node *copy = cloneTree(dest, start);
    CLONE_CHECK(copy != nullptr && copy != start);
    CLONE_CHECK(isStructurallyEqual(start, copy, withLocations));
    CLONE_CHECK(describeFirstDifference(start, copy, withLocations).empty());
    Hashed source{start, structuralHash(start), structuralHash(start, withLocations)};
    Hashed copied{copy, structuralHash(copy), structuralHash(copy, withLocations)};
    CLONE_CHECK(source.hash == copied.hash);
    CLONE_CHECK(source.hashWithLocations == copied.hashWithLocations);
    CLONE_CHECK(countDistinct(start) == countDistinct(copy));
    if (dumpIsSmall(start) && typesPrintShort(start))
      CLONE_CHECK(normalizedDump(start) == normalizedDump(copy));

    CloneOptions noLocations;
    noLocations.keepLocations = false;
    Node *bare = cloneTree(dest, start, noLocations);
    CLONE_CHECK(isStructurallyEqual(start, bare));
    CLONE_CHECK(structuralHash(bare) == source.hash);

    if (hashed.size() < kMaxPairs) {
      hashed.push_back(source);
      hashed.push_back(copied);
    }
  }
  for (const Hashed &a : hashed) {
    for (const Hashed &b : hashed) {
      bool equal = isStructurallyEqual(a.node, b.node);
      CLONE_CHECK(equal == isStructurallyEqual(b.node, a.node));
      if (equal) CLONE_CHECK(a.hash == b.hash);
      if (!equal) CLONE_CHECK(!describeFirstDifference(a.node, b.node).empty());
      if (equal && isStructurallyEqual(a.node, b.node, withLocations))
        CLONE_CHECK(a.hashWithLocations == b.hashWithLocations);
      if (!equal) CLONE_CHECK(!isStructurallyEqual(a.node, b.node, withLocations));
    }
  }
}

}  // namespace clone_check

#endif  // TESK_AST_FUZZ_CLONECHECK_H
