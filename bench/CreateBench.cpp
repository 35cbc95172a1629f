// Goal 1: node creation against the allocation a user would otherwise write. The node is a
// CompoundStmt with 0, 2 or 8 children; every baseline writes the same fields and children into
// a hand-written struct of the same layout.
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include "Benchmarks.h"
#include "Harness.h"
#include "PlainNode.h"
#include "PrivateMimalloc.h"
#include "Trees.h"

namespace tesk_bench {
namespace {

// Also serves as a switch: batch() labels this count 10^3 and anything else 10^6, and the inlined
// arena variant is registered for this count alone.
constexpr uint64_t kNodesPerBatch = 1000;
// Length of the statement table in children(). No count passed there may exceed it; the largest
// one registered below is 8.
constexpr unsigned kMaxChildren = 8;

// Children to copy: real statements, though only their addresses are stored.
ArrayRef<Stmt *> children(unsigned count) {
  // Built on the first call and kept for the rest of the process, so the pointers handed out stay
  // valid across benchmarks. The context must come before the table, whose initialisers create
  // nodes in it.
  static BenchContext context;
  static Stmt *const statements[kMaxChildren] = {
      ReturnStmt::create(context.ast, SMRange(), nullptr),
      ReturnStmt::create(context.ast, SMRange(), nullptr),
      ReturnStmt::create(context.ast, SMRange(), nullptr),
      ReturnStmt::create(context.ast, SMRange(), nullptr),
      ReturnStmt::create(context.ast, SMRange(), nullptr),
      ReturnStmt::create(context.ast, SMRange(), nullptr),
      ReturnStmt::create(context.ast, SMRange(), nullptr),
      ReturnStmt::create(context.ast, SMRange(), nullptr)};
  // Refers to the first `count` entries of the shared table without copying them. A count of 0
  // gives an empty list.
  return ArrayRef<Stmt *>(statements, count);
}

// The two literals only supply distinct addresses. Here the range is stored and compared, and its
// text is never read.
const SMRange kLoc(SMLoc::getFromPointer("a"), SMLoc::getFromPointer("b"));

bool plainNodeIsRight(PlainNode *node, const void *kind, ArrayRef<Stmt *> kids) {
  // Kind is compared by address, and the child list by length and stored pointers, so a wrong
  // numChildren fails as well as a wrong child.
  return node->kind == kind && node->loc == kLoc &&
         ArrayRef<Stmt *>(node->children(), node->numChildren) == kids;
}

void createNodes(Context &context, ArrayRef<Stmt *> kids, uint64_t count) {
  // Passing each result to DoNotOptimize keeps the compiler from dropping creations whose nodes
  // are never used.
  for (uint64_t i = 0; i != count; ++i)
    benchmark::DoNotOptimize(CompoundStmt::create(context, kLoc, kids));
}

// Creates `count` nodes in a fresh context and checks every one and the arena's count of bytes.
bool teskNodesAreRight(ArrayRef<Stmt *> kids, uint64_t count) {
  BenchContext context;
  bool ok = true;
  // Stops at the first wrong node. The arena check below is then skipped, since fewer than `count`
  // nodes were made.
  for (uint64_t i = 0; i != count && ok; ++i) {
    CompoundStmt *node = CompoundStmt::create(context.ast, kLoc, kids);
    ok = isa<CompoundStmt>(node) && node->getLoc() == kLoc && node->getChildren() == kids;
  }
  // The arena must have been asked for exactly `count` times nodeSize bytes. This ties the
  // library's node to the size the baselines allocate, and it holds only while making a context
  // requests nothing from the arena.
  return ok &&
         context.ast.getArena().getBytesRequested() == count * nodeSize(unsigned(kids.size()));
}

void benchTeskCreate(benchmark::State &state, unsigned numChildren, uint64_t count) {
  ArrayRef<Stmt *> kids = children(numChildren);
  if (!check(state, teskNodesAreRight(kids, count), "created nodes or arena byte count")) return;
  BatchTimer timer(state, count);
  for (auto _ : state) {
    // A new context for each batch keeps the arena from growing across iterations. It is made
    // before the timed lambda and destroyed at the end of the loop body, so neither is measured
    // here.
    std::optional<BenchContext> context;
    context.emplace();
    timer.time([&] { createNodes(context->ast, kids, count); });
  }
}

// The creates and the context's destruction: timed from after the context is made.
void benchTeskCreateRelease(benchmark::State &state, unsigned numChildren, uint64_t count) {
  ArrayRef<Stmt *> kids = children(numChildren);
  if (!check(state, teskNodesAreRight(kids, count), "created nodes or arena byte count")) return;
  BatchTimer timer(state, count);
  for (auto _ : state) {
    std::optional<BenchContext> context;
    context.emplace();
    timer.time([&] {
      createNodes(context->ast, kids, count);
      // Resetting inside the lambda puts the destruction on the clock. The optional is empty
      // afterwards, so leaving the loop body destroys nothing more.
      context.reset();
    });
  }
}

// Memory for the inline baselines, touched once before any timing.
class TouchedBuffer {
 public:
  // `end` is computed from `memory`, which works because members are initialised in declaration
  // order; `memory` has to stay declared first.
  explicit TouchedBuffer(size_t size) : memory(new char[size]), end(memory.get() + size) {
    // Writing the whole block makes the system map its pages now, so page faults do not land in
    // the first timed batch.
    std::memset(memory.get(), 0, size);
  }
  char *begin() { return memory.get(); }
  // One past the last usable byte.
  char *limit() { return end; }

 private:
  std::unique_ptr<char[]> memory;
  char *end;
};

// Fills `buffer` with `count` nodes through an inline bump allocator.
void bumpNodes(TouchedBuffer &buffer, const void *kind, ArrayRef<Stmt *> kids, uint64_t count) {
  // Each call starts again at the beginning of the buffer, so successive batches overwrite the
  // same memory. The buffer must hold at least `count` nodes of this size.
  InlineBump bump{buffer.begin(), buffer.limit()};
  // Exposing the allocator's address keeps the compiler from treating its start and limit as known
  // values and simplifying the allocations away.
  benchmark::DoNotOptimize(&bump);
  size_t size = nodeSize(unsigned(kids.size()));
  for (uint64_t i = 0; i != count; ++i)
    benchmark::DoNotOptimize(constructPlain(bump.allocate(size), kind, kLoc, kids));
}

void benchInlineBump(benchmark::State &state, unsigned numChildren, uint64_t count) {
  ArrayRef<Stmt *> kids = children(numChildren);
  const void *kind = TypeID::get<CompoundStmt>().getAsOpaquePointer();
  // Sized exactly: with 1000 nodes, the last one starts at 999 times nodeSize and ends at the
  // limit.
  TouchedBuffer buffer(count * nodeSize(numChildren));
  bool ok = true;
  bumpNodes(buffer, kind, kids, count);
  // Finds node i at i times nodeSize, which relies on the bump allocator placing nodes back to
  // back without padding.
  for (uint64_t i = 0; i != count && ok; ++i)
    ok = plainNodeIsRight(reinterpret_cast<PlainNode *>(buffer.begin() + i * nodeSize(numChildren)),
                          kind, kids);
  if (!check(state, ok, "bumped nodes")) return;
  BatchTimer timer(state, count);
  for (auto _ : state) timer.time([&] { bumpNodes(buffer, kind, kids, count); });
}

// What an inline create would cost: the library's own arena fast path, inlined from its header
// into this loop, with the baseline's stores. Not a goal: it locates where create's time goes.
void arenaNodes(Context &context, const void *kind, ArrayRef<Stmt *> kids, uint64_t count) {
  NodeArena &arena = context.getArena();
  size_t size = nodeSize(unsigned(kids.size()));
  for (uint64_t i = 0; i != count; ++i)
    benchmark::DoNotOptimize(constructPlain(arena.Allocate(size, Align(8)), kind, kLoc, kids));
}

void benchArenaInlined(benchmark::State &state, unsigned numChildren) {
  ArrayRef<Stmt *> kids = children(numChildren);
  const void *kind = TypeID::get<CompoundStmt>().getAsOpaquePointer();
  {
    // The checking context lives in its own block, so it is destroyed before the timer is made.
    BenchContext context;
    arenaNodes(context.ast, kind, kids, kNodesPerBatch);
    if (!check(state,
               context.ast.getArena().getBytesRequested() == kNodesPerBatch * nodeSize(numChildren),
               "arena byte count"))
      return;
  }
  BatchTimer timer(state, kNodesPerBatch);
  for (auto _ : state) {
    std::optional<BenchContext> context;
    context.emplace();
    timer.time([&] { arenaNodes(context->ast, kind, kids, kNodesPerBatch); });
  }
}

// One heap block per node, released one by one, as with new and delete.
template <typename Heap>
void heapNodes(const Heap &heap, std::vector<PlainNode *> &nodes, const void *kind,
               ArrayRef<Stmt *> kids) {
  size_t size = nodeSize(unsigned(kids.size()));
  // Fills the existing slots through a reference. The caller sizes the vector beforehand, so its
  // own allocation is not timed. All blocks are live at once before the first is released, in
  // allocation order.
  for (PlainNode *&node : nodes) node = constructPlain(heap.allocate(size), kind, kLoc, kids);
  for (PlainNode *node : nodes) heap.release(node);
}

// Calls the operator functions directly: they deal in raw bytes and run no constructor or
// destructor. constructPlain fills in the node.
struct GlibcHeap {
  void *allocate(size_t size) const { return ::operator new(size); }
  void release(void *pointer) const { ::operator delete(pointer); }
};
struct MimallocHeap {
  void *allocate(size_t size) const { return PrivateMimalloc::get().malloc(size); }
  void release(void *pointer) const { PrivateMimalloc::get().free(pointer); }
};

template <typename Heap>
bool heapNodesAreRight(const Heap &heap, const void *kind, ArrayRef<Stmt *> kids, uint64_t count) {
  std::vector<PlainNode *> nodes(count);
  bool ok = true;
  for (PlainNode *&node : nodes)
    node = constructPlain(heap.allocate(nodeSize(unsigned(kids.size()))), kind, kLoc, kids);
  for (PlainNode *node : nodes) ok &= plainNodeIsRight(node, kind, kids);
  // Runs whatever the checks found; the loop above uses &= rather than stopping early, so no node
  // is left unreleased.
  for (PlainNode *node : nodes) heap.release(node);
  return ok;
}

template <typename Heap>
void benchHeap(benchmark::State &state, unsigned numChildren, uint64_t count) {
  // For other heaps the type test is false and the library is not consulted. For mimalloc this
  // must precede the first allocation, which goes through the loaded library.
  if (std::is_same_v<Heap, MimallocHeap> &&
      !check(state, PrivateMimalloc::get().isLoaded(), PrivateMimalloc::get().describe()))
    return;
  Heap heap;
  ArrayRef<Stmt *> kids = children(numChildren);
  const void *kind = TypeID::get<CompoundStmt>().getAsOpaquePointer();
  if (!check(state, heapNodesAreRight(heap, kind, kids, count), "heap nodes")) return;
  std::vector<PlainNode *> nodes(count);
  BatchTimer timer(state, count);
  for (auto _ : state) timer.time([&] { heapNodes(heap, nodes, kind, kids); });
}

// Builds the name endings that link comparisons to benchmarks: 2 children and 1000 nodes give
// "/k2/n1000". Both sides must use these helpers, or a comparison would name a benchmark that was
// not registered.
std::string suffix(unsigned numChildren) { return "/k" + std::to_string(numChildren); }
std::string suffix(unsigned numChildren, uint64_t count) {
  return suffix(numChildren) + "/n" + std::to_string(count);
}

std::string batch(uint64_t count) { return count == kNodesPerBatch ? "10^3" : "10^6"; }

// Per child count and batch size: the creates alone and with the context's destruction against
// the inline bump, and with the destruction against one heap block per node.
void registerChildCount(unsigned k, uint64_t n) {
  std::string what = "create, " + std::to_string(k) + " children, batches of " + batch(n);
  std::string create = "Create/Tesk" + suffix(k, n);
  std::string bump = "Create/InlineBump" + suffix(k, n);
  std::string release = "CreateRelease/Tesk" + suffix(k, n);
  std::string glibc = "CreateRelease/NewDelete_glibc" + suffix(k, n);
  std::string mimalloc = "CreateRelease/NewDelete_mimalloc" + suffix(k, n);
  // The lambdas copy k and n, so they remain valid after this function returns.
  addBenchmark(create, [k, n](benchmark::State &s) { benchTeskCreate(s, k, n); });
  addBenchmark(bump, [k, n](benchmark::State &s) { benchInlineBump(s, k, n); });
  addBenchmark(release, [k, n](benchmark::State &s) { benchTeskCreateRelease(s, k, n); });
  addBenchmark(glibc, [k, n](benchmark::State &s) { benchHeap<GlibcHeap>(s, k, n); });
  addBenchmark(mimalloc, [k, n](benchmark::State &s) { benchHeap<MimallocHeap>(s, k, n); });

  // The number and its text are written separately and have to be changed together.
  double bound = k == 0 ? 2.0 : 1.5;
  std::string boundText = k == 0 ? "<= 2.00" : "<= 1.50";
  const char *touched = "pre-touched both";
  const char *released = "pre-touched both (context freed in the time)";
  addComparison(
      {1, what + ", creates alone vs inline bump", create, bump, bound, boundText, touched});
  addComparison({1, what + ", creates + context destruction vs inline bump", release, bump, bound,
                 boundText, released});
  // 0.4 is 1 / 2.5: the creates and destruction may take at most 40% of mimalloc's time.
  addComparison({1, what + ", creates + context destruction vs mimalloc", release, mimalloc, 0.4,
                 "<= 0.40 (2.5x faster)", released});
  addComparison({1, what + ", creates + context destruction vs glibc new/delete", release, glibc, 0,
                 "", released});
  // The inlined variant always uses kNodesPerBatch, so registering it for another size would
  // mislabel its result.
  if (n != kNodesPerBatch) return;
  std::string inlined = "Create/ArenaInlined" + suffix(k, n);
  addBenchmark(inlined, [k](benchmark::State &s) { benchArenaInlined(s, k); });
  addComparison({1,
                 "(where the time goes) library arena inlined, " + std::to_string(k) +
                     " children, vs inline bump",
                 inlined, bump, 0, "", touched});
}

// Adds no benchmarks, only a comparison between two that registerChildCount has to register: 2
// children at both batch sizes. Times are per node, so at 10 ns for small batches the large ones
// may take 11 ns.
void registerScaling() {
  const unsigned k = 2;
  const uint64_t large = 1000000;
  std::string small = "Create/Tesk" + suffix(k, kNodesPerBatch);
  std::string big = "Create/Tesk" + suffix(k, large);
  addComparison({1, "cost per node, 10^6 vs 10^3 nodes", big, small, 1.1, "<= 1.10",
                 "pre-touched both (freed slabs stay mapped)"});
}

}  // namespace

void registerCreateBenchmarks() {
  // Six combinations of five benchmarks, plus the inlined arena for the three small batches, make
  // 33. Dropping 2 children or either size would leave registerScaling without its benchmarks.
  for (uint64_t n : {kNodesPerBatch, uint64_t(1000000)})
    for (unsigned k : {0u, 2u, 8u}) registerChildCount(k, n);
  registerScaling();
}

}  // namespace tesk_bench
