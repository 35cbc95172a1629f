// Goal 3: looking names up through four nested scopes, hits spread over all four and misses that
// search all four, against one absl map per scope searched the same way.
#include <absl/container/flat_hash_map.h>

#include <string_view>

#include "Benchmarks.h"
#include "Fixtures.h"
#include "Harness.h"
#include "Trees.h"

namespace tesk_bench {
namespace {

// The comparison title in `registerScopeBenchmarks` spells out "4 scopes of 64" by hand, so it
// must change along with this value.
constexpr unsigned kNamesPerScope = 64;

// The same chain with one absl map per scope, innermost searched first.
class AbslScopeChain {
 public:
  // Fills one map per level in the order `getLevels` gives them. `lookup` goes through them
  // backwards, so the levels must come outermost first. The keys are views of the names' text,
  // which must outlive the maps.
  explicit AbslScopeChain(const ScopeChain &chain) {
    for (const std::vector<Decl *> &level : chain.getLevels()) {
      maps.emplace_back();
      for (Decl *decl : level) maps.back().emplace(decl->getName()->getName(), decl);
    }
  }

  // The first scope with the name wins, so an inner declaration shadows an outer one. A miss
  // probes each map before giving null.
  const Decl *lookup(std::string_view name) const {
    for (auto scope = maps.rbegin(); scope != maps.rend(); ++scope) {
      auto it = scope->find(name);
      if (it != scope->end()) return it->second;
    }
    return nullptr;
  }

 private:
  std::vector<absl::flat_hash_map<std::string_view, Decl *>> maps;
};

struct ScopeFixture {
  ScopeFixture() : chain(context.ast, kNamesPerScope), absl(chain) {}
  static const ScopeFixture &get() {
    static const ScopeFixture fixture;
    return fixture;
  }

  // Members are initialised in this order and each is built from the one before it, so they must
  // not be reordered.
  BenchContext context;
  ScopeChain chain;
  AbslScopeChain absl;
};

template <typename Lookup>
bool answersAreRight(const std::vector<ScopeChain::Query> &queries, Lookup &&lookup) {
  // An empty query list counts as wrong, so a benchmark cannot pass its check with nothing to look
  // up.
  bool ok = !queries.empty();
  for (const ScopeChain::Query &query : queries) ok &= lookup(query.name) == query.expected;
  return ok;
}

template <typename Lookup>
void benchLookup(benchmark::State &state, bool hits, Lookup &&lookup) {
  const ScopeChain &chain = ScopeFixture::get().chain;
  const std::vector<ScopeChain::Query> &queries = hits ? chain.getHits() : chain.getMisses();
  // Both sides are checked against the same expected pointers, before the timer exists, so neither
  // building the fixture nor checking it is timed.
  if (!check(state, answersAreRight(queries, lookup), "every name resolves to its declaration"))
    return;
  BatchTimer timer(state, queries.size());
  for (auto _ : state) {
    timer.time([&] {
      for (const ScopeChain::Query &query : queries) benchmark::DoNotOptimize(lookup(query.name));
    });
  }
}

void benchTesk(benchmark::State &state, bool hits) {
  const DeclScope &innermost = ScopeFixture::get().chain.getInnermost();
  benchLookup(state, hits, [&](StringRef name) -> const Decl * { return innermost.lookup(name); });
}

void benchAbsl(benchmark::State &state, bool hits) {
  const AbslScopeChain &absl = ScopeFixture::get().absl;
  benchLookup(state, hits, [&](StringRef name) { return absl.lookup(name); });
}

}  // namespace

void registerScopeBenchmarks() {
  for (bool hits : {true, false}) {
    std::string suffix = hits ? "/hit" : "/miss";
    std::string tesk = "ScopeLookup/Tesk" + suffix;
    std::string absl = "ScopeLookup/AbslMapPerScope" + suffix;
    // `hits` is captured by value because the loop variable is gone by the time a stored benchmark
    // runs.
    addBenchmark(tesk, [hits](benchmark::State &s) { benchTesk(s, hits); });
    addBenchmark(absl, [hits](benchmark::State &s) { benchAbsl(s, hits); });
    addComparison({3,
                   std::string("lookup through 4 scopes of 64, ") + (hits ? "hits" : "misses") +
                       " vs absl map per scope",
                   tesk, absl, 1.5, "<= 1.50", "no allocation either side"});
  }
}

}  // namespace tesk_bench
