// Goal 2: getting a uniqued type. Existing keys are looked up with 10^3 and 10^5 types of the
// kind alive, against hash maps holding the same keys under the library's own hash; new keys
// are interned into a fresh context, against a map insert plus the library's own construction.
#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "Benchmarks.h"
#include "Fixtures.h"
#include "Harness.h"
#include "Random.h"
#include "Trees.h"

namespace tesk_bench {
namespace {

constexpr size_t kLookupsPerBatch = 4096;
constexpr size_t kNewKeysPerBatch = 1000;

template <typename Kind>
using AbslMap = absl::flat_hash_map<typename Kind::Key, Type, LibraryKeyHash<Kind>>;
template <typename Kind>
using StdMap = std::unordered_map<typename Kind::Key, Type, LibraryKeyHash<Kind>>;

// A storage's key, read back from what the storage keeps.
OperationKind::Key keyOf(const OperationKind::Storage &storage) {
  return {storage.name, storage.operation};
}
RangeKind::Key keyOf(const RangeKind::Storage &storage) { return storage.elementType; }
TupleKind::Key keyOf(const TupleKind::Storage &storage) {
  return {storage.elementTypes, storage.elementNames};
}

// absl over the library's own storages: slots hold storage pointers, and a lookup by key hashes
// it with the library's hash and compares with the storage's own equality, as the uniquer
// does. Against the plain map it shows what keeping the key in the storage, one load behind
// the slot, costs any table.
template <typename Kind>
struct StorageHash {
  using is_transparent = void;
  size_t operator()(const typename Kind::Key &key) const { return Kind::Storage::hashKey(key); }
  size_t operator()(const typename Kind::Storage *storage) const {
    return Kind::Storage::hashKey(keyOf(*storage));
  }
};
template <typename Kind>
struct StorageEqual {
  using is_transparent = void;
  using Storage = typename Kind::Storage;
  bool operator()(const Storage *lhs, const Storage *rhs) const { return lhs == rhs; }
  bool operator()(const Storage *storage, const typename Kind::Key &key) const {
    return *storage == key;
  }
  bool operator()(const typename Kind::Key &key, const Storage *storage) const {
    return *storage == key;
  }
};
template <typename Kind>
using AbslStorageSet =
    absl::flat_hash_set<const typename Kind::Storage *, StorageHash<Kind>, StorageEqual<Kind>>;

// `live` types of one kind in a context, the same keys in both baseline maps, and a random
// order of lookups over them.
template <typename Kind>
struct LiveTypes {
  explicit LiveTypes(size_t live) : keys(context.ast, live) {
    for (const auto &key : keys.keys()) {
      Type type = Kind::get(context.ast, key);
      handles.push_back(type);
      abslMap.emplace(key, type);
      stdMap.emplace(key, type);
      storageSet.insert(static_cast<const typename Kind::Storage *>(type.getImpl()));
    }
    Lcg random(live);
    for (size_t i = 0; i != kLookupsPerBatch; ++i) order.push_back(random.below(unsigned(live)));
  }

  static LiveTypes &get(size_t live) {
    static std::map<size_t, std::unique_ptr<LiveTypes>> cache;
    std::unique_ptr<LiveTypes> &entry = cache[live];
    if (!entry) entry = std::make_unique<LiveTypes>(live);
    return *entry;
  }

  BenchContext context;
  KeySet<Kind> keys;
  std::vector<Type> handles;
  AbslMap<Kind> abslMap;
  StdMap<Kind> stdMap;
  AbslStorageSet<Kind> storageSet;
  std::vector<unsigned> order;
};

// Every lookup in the order gives the handle the key was first interned as, and interns
// nothing new.
template <typename Kind>
bool teskHitsAreRight(LiveTypes<Kind> &live) {
  uint64_t bytesBefore = live.context.ast.getTypeUniquer().getAllocator().getBytesRequested();
  bool ok = true;
  for (unsigned index : live.order)
    ok &= Kind::get(live.context.ast, live.keys.keys()[index]) == live.handles[index];
  return ok && live.context.ast.getTypeUniquer().getAllocator().getBytesRequested() == bytesBefore;
}

template <typename Map, typename Kind>
bool mapHitsAreRight(const Map &map, LiveTypes<Kind> &live) {
  bool ok = map.size() == live.handles.size();
  for (unsigned index : live.order) {
    auto it = map.find(live.keys.keys()[index]);
    ok &= it != map.end() && it->second == live.handles[index];
  }
  return ok;
}

template <typename Kind>
bool storageSetHitsAreRight(LiveTypes<Kind> &live) {
  bool ok = live.storageSet.size() == live.handles.size();
  for (unsigned index : live.order) {
    auto it = live.storageSet.find(live.keys.keys()[index]);
    ok &= it != live.storageSet.end() && Type(*it) == live.handles[index];
  }
  return ok;
}

template <typename Kind>
void benchStorageSetHit(benchmark::State &state, size_t liveCount) {
  LiveTypes<Kind> &live = LiveTypes<Kind>::get(liveCount);
  if (!check(state, storageSetHitsAreRight(live), "every key found as its storage")) return;
  const auto &keys = live.keys.keys();
  BatchTimer timer(state, kLookupsPerBatch);
  for (auto _ : state) {
    timer.time([&] {
      for (unsigned index : live.order)
        benchmark::DoNotOptimize(*live.storageSet.find(keys[index]));
    });
  }
}

template <typename Kind>
void benchTeskHit(benchmark::State &state, size_t liveCount) {
  LiveTypes<Kind> &live = LiveTypes<Kind>::get(liveCount);
  if (!check(state, teskHitsAreRight(live), "existing keys give their first handle")) return;
  const auto &keys = live.keys.keys();
  BatchTimer timer(state, kLookupsPerBatch);
  for (auto _ : state) {
    timer.time([&] {
      for (unsigned index : live.order)
        benchmark::DoNotOptimize(Kind::get(live.context.ast, keys[index]));
    });
  }
}

template <typename Kind, typename Map>
void benchMapHit(benchmark::State &state, size_t liveCount, Map LiveTypes<Kind>::*member) {
  LiveTypes<Kind> &live = LiveTypes<Kind>::get(liveCount);
  const Map &map = live.*member;
  if (!check(state, mapHitsAreRight(map, live), "every key found with its handle")) return;
  const auto &keys = live.keys.keys();
  BatchTimer timer(state, kLookupsPerBatch);
  for (auto _ : state) {
    timer.time([&] {
      for (unsigned index : live.order) benchmark::DoNotOptimize(map.find(keys[index])->second);
    });
  }
}

// New keys: a fresh context per batch, whose element types are interned before the timing.
template <typename Kind>
bool teskNewKeysAreRight() {
  BenchContext context;
  KeySet<Kind> keys(context.ast, kNewKeysPerBatch);
  StorageUniquer::StorageAllocator reference;
  for (const auto &key : keys.keys()) Kind::Storage::construct(reference, key);
  const BumpPtrAllocator &arena = context.ast.getTypeUniquer().getAllocator();
  uint64_t bytesBefore = arena.getBytesRequested();
  std::vector<Type> handles;
  for (const auto &key : keys.keys()) handles.push_back(Kind::get(context.ast, key));
  bool ok = true;
  for (size_t i = 0; i != handles.size(); ++i)
    ok &= handles[i] && Kind::get(context.ast, keys.keys()[i]) == handles[i];
  // One construction per key: the arena grew by exactly what constructing each storage takes.
  return ok &&
         arena.getBytesRequested() - bytesBefore == reference.getAllocator().getBytesRequested();
}

template <typename Kind>
void benchTeskNew(benchmark::State &state) {
  if (!check(state, teskNewKeysAreRight<Kind>(), "one storage per new key")) return;
  BatchTimer timer(state, kNewKeysPerBatch);
  for (auto _ : state) {
    std::optional<BenchContext> context;
    context.emplace();
    KeySet<Kind> keys(context->ast, kNewKeysPerBatch);
    timer.time([&] {
      for (const auto &key : keys.keys()) benchmark::DoNotOptimize(Kind::get(context->ast, key));
    });
  }
}

// What a hand-written interner does for a new key: insert into the map, construct the storage.
template <typename Kind>
void internByHand(AbslMap<Kind> &map, StorageUniquer::StorageAllocator &allocator,
                  const typename Kind::Key &key) {
  auto inserted = map.try_emplace(key, Type());
  if (inserted.second) inserted.first->second = Type(Kind::Storage::construct(allocator, key));
  benchmark::DoNotOptimize(inserted.first->second);
}

template <typename Kind>
void benchAbslNew(benchmark::State &state) {
  BenchContext context;
  KeySet<Kind> keys(context.ast, kNewKeysPerBatch);
  {
    AbslMap<Kind> map;
    StorageUniquer::StorageAllocator allocator;
    for (const auto &key : keys.keys()) internByHand<Kind>(map, allocator, key);
    if (!check(state, map.size() == kNewKeysPerBatch, "one entry per new key")) return;
  }
  BatchTimer timer(state, kNewKeysPerBatch);
  for (auto _ : state) {
    std::optional<AbslMap<Kind>> map;
    std::optional<StorageUniquer::StorageAllocator> allocator;
    map.emplace();
    allocator.emplace();
    timer.time([&] {
      for (const auto &key : keys.keys()) internByHand<Kind>(*map, *allocator, key);
    });
  }
}

template <typename Kind>
void registerKind() {
  std::string kind = Kind::name;
  for (size_t live : {size_t(1000), size_t(100000)}) {
    std::string suffix = "/" + kind + "/live" + std::to_string(live);
    std::string tesk = "TypeGet/Tesk" + suffix;
    std::string absl = "TypeGet/AbslFind" + suffix;
    std::string stdMap = "TypeGet/StdUnorderedFind" + suffix;
    std::string storageSet = "TypeGet/AbslStorageSetFind" + suffix;
    addBenchmark(tesk, [live](benchmark::State &s) { benchTeskHit<Kind>(s, live); });
    addBenchmark(absl, [live](benchmark::State &s) {
      benchMapHit<Kind>(s, live, &LiveTypes<Kind>::abslMap);
    });
    addBenchmark(stdMap, [live](benchmark::State &s) {
      benchMapHit<Kind>(s, live, &LiveTypes<Kind>::stdMap);
    });
    addBenchmark(storageSet, [live](benchmark::State &s) { benchStorageSetHit<Kind>(s, live); });
    std::string what = kind + "Type get, existing key, " + std::to_string(live) + " live";
    const char *memory = "no allocation either side";
    // At 10^3 live every kind within 1.2x of absl; at 10^5 operations and ranges within 1.5x
    // and tuples, whose hashing both sides share, within 1.1x.
    bool tuple = kind == "Tuple";
    double bound = live == 1000 ? 1.2 : tuple ? 1.1 : 1.5;
    std::string boundText = live == 1000 ? "<= 1.20" : tuple ? "<= 1.10" : "<= 1.50";
    addComparison({2, what + " vs absl find", tesk, absl, bound, boundText, memory});
    addComparison({2, what + " vs std::unordered_map find", tesk, stdMap, 0, "", memory});
    addComparison({2, "(where the time goes) " + what + " vs absl find over the storages", tesk,
                   storageSet, 0, "", memory});
    addComparison({2,
                   "(where the time goes) " + kind + "Type, " + std::to_string(live) +
                       " live, absl find over the storages vs absl find of the keys",
                   storageSet, absl, 0, "", memory});
  }
  std::string tesk = "TypeNew/Tesk/" + kind;
  std::string byHand = "TypeNew/AbslInsertConstruct/" + kind;
  addBenchmark(tesk, [](benchmark::State &s) { benchTeskNew<Kind>(s); });
  addBenchmark(byHand, [](benchmark::State &s) { benchAbslNew<Kind>(s); });
  addComparison({2, kind + "Type get, new key vs absl insert + the same construction", tesk, byHand,
                 1.5, "<= 1.50", "fresh table and arena per batch, both"});
}

}  // namespace

void registerTypeBenchmarks() {
  registerKind<OperationKind>();
  registerKind<RangeKind>();
  registerKind<TupleKind>();
}

}  // namespace tesk_bench
