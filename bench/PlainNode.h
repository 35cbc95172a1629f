// The baseline the creates are measured against, in time and in instructions: a CompoundStmt
// laid out by hand and written by an inline bump allocator, with the same fields and children.
#ifndef TESK_AST_BENCH_PLAINNODE_H
#define TESK_AST_BENCH_PLAINNODE_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ast/Nodes.h"

namespace tesk_bench {

using namespace vorn;
using namespace vorn::tesk::ast;

// A CompoundStmt laid out by hand: kind, location, count, then the children.
struct PlainNode {
  const void *kind;
  SMRange loc;
  uint32_t numChildren;

  Stmt **children() { return reinterpret_cast<Stmt **>(this + 1); }
};
static_assert(sizeof(PlainNode) == sizeof(CompoundStmt), "the baseline has the node's layout");

inline size_t nodeSize(size_t numChildren) {
  return sizeof(PlainNode) + numChildren * sizeof(Stmt *);
}

inline PlainNode *constructPlain(void *memory, const void *kind, SMRange loc,
                                 ArrayRef<Stmt *> kids) {
  auto *node = new (memory) PlainNode{kind, loc, uint32_t(kids.size())};
  if (!kids.empty()) std::memcpy(node->children(), kids.data(), kids.size() * sizeof(Stmt *));
  return node;
}

// A bump allocator written inline: cursor and end in an object whose address has escaped (as any
// allocator's has that more than one function uses, so the cursor lives in memory), an end
// check, no alignment (every size here is a multiple of 8) and no statistics.
struct InlineBump {
  char *cursor;
  char *end;

  VORN_ALWAYS_INLINE void *allocate(size_t size) {
    if (VORN_UNLIKELY(size > size_t(end - cursor))) std::abort();
    void *memory = cursor;
    cursor += size;
    return memory;
  }
};

}  // namespace tesk_bench

#endif  // TESK_AST_BENCH_PLAINNODE_H
