/*
 * Registers benchmarks and comparisons, runs them through Google Benchmark and prints the results
 * as text. Registration fills two process-wide lists, so it has to come before a run or a listing.
 * During a run, BatchTimer leaves item and fault totals in the state's counters, and
 * CollectingReporter turns them into per-item figures keyed by benchmark name. The comparison
 * runner works from single filtered runs, while the smoke run makes one pass over everything and
 * then looks up each registered name.
 */
#include "Harness.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

namespace tesk_bench {
namespace {

std::vector<std::string> &benchmarkNames() {
  // A function-local static is built on first use, so registration works even from another file's
  // static initializer.
  static std::vector<std::string> names;
  return names;
}

std::vector<Comparison> &comparisonList() {
  static std::vector<Comparison> list;
  return list;
}

// The figures of one run; they stay 0 if the run failed or counted no items.
struct RunResult {
  bool failed = false;
  std::string message;
  double nsPerItem = 0;
  double faultsPerItem = 0;
};

// A missing counter reads as 0, as when a benchmark stops at a failed check before it makes its
// BatchTimer.
double counter(const benchmark::BenchmarkReporter::Run &run, const char *name) {
  auto it = run.counters.find(name);
  return it == run.counters.end() ? 0 : double(it->second);
}

// Keeps what each run measured instead of printing it.
class CollectingReporter : public benchmark::BenchmarkReporter {
 public:
  // Returning false here would make the library run no benchmarks.
  bool ReportContext(const Context &) override { return true; }
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      // function_name is the registered name without the "/manual_time" suffix, so lookups by
      // registered name work.
      RunResult &result = results[run.run_name.function_name];
      result.failed = run.error_occurred;
      result.message = run.error_message;
      double items = counter(run, "items");
      if (!run.error_occurred && items > 0) {
        // Both values are totals over the whole run, and the time is in seconds: 0.002 s for
        // 100000 items gives 20 ns per item.
        result.nsPerItem = run.real_accumulated_time * 1e9 / items;
        result.faultsPerItem = counter(run, "faults") / items;
      }
    }
  }

  std::map<std::string, RunResult> results;
};

// The one benchmark named exactly `name`.
std::optional<RunResult> runOne(const std::string &name) {
  CollectingReporter reporter;
  // The filter is a regular expression that matches anywhere in a name, so it is anchored: a bare
  // "Json/Write" would also run "Json/WriteTypeChain100000". The library appends "/manual_time" to
  // the names of manually timed benchmarks.
  benchmark::RunSpecifiedBenchmarks(&reporter, "^" + name + "(/manual_time)?$");
  auto it = reporter.results.find(name);
  if (it == reporter.results.end()) return std::nullopt;
  return it->second;
}

// Takes a copy, so the caller's order survives the sort. Needs at least one value; with an even
// count it averages the middle two, so 0.9, 1.0, 1.1, 1.2 give 1.05.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Time figures have one entry per completed round, fault figures are the largest of any round, and
// a non-empty error means the comparison failed.
struct Measured {
  std::vector<double> ratios;
  std::vector<double> candidateNs, baselineNs;
  double candidateFaults = 0, baselineFaults = 0;
  std::string error;
};

// Rounds alternate which side runs first, so a drift of the machine during a round does not
// always favour the same side.
Measured measure(const Comparison &comparison, unsigned rounds) {
  Measured measured;
  for (unsigned round = 0; round != rounds; ++round) {
    bool candidateFirst = round % 2 == 0;
    std::optional<RunResult> first =
        runOne(candidateFirst ? comparison.candidate : comparison.baseline);
    std::optional<RunResult> second =
        runOne(candidateFirst ? comparison.baseline : comparison.candidate);
    const std::optional<RunResult> &candidate = candidateFirst ? first : second;
    const std::optional<RunResult> &baseline = candidateFirst ? second : first;
    // If both sides fail, the baseline's message is the one kept.
    for (const auto *side : {&candidate, &baseline}) {
      if (!*side)
        measured.error = "benchmark did not run";
      else if ((*side)->failed)
        measured.error = (*side)->message;
    }
    // Must come before the figures are read: past this point both optionals hold a value.
    if (!measured.error.empty()) return measured;
    // Dividing within a round cancels a slowdown that hits both neighbouring runs.
    measured.ratios.push_back(candidate->nsPerItem / baseline->nsPerItem);
    measured.candidateNs.push_back(candidate->nsPerItem);
    measured.baselineNs.push_back(baseline->nsPerItem);
    measured.candidateFaults = std::max(measured.candidateFaults, candidate->faultsPerItem);
    measured.baselineFaults = std::max(measured.baselineFaults, baseline->faultsPerItem);
  }
  return measured;
}

// A case-sensitive substring match that also looks at the description and at the goal number as
// decimal text.
bool selected(const Comparison &comparison, const std::string &only) {
  if (only.empty()) return true;
  for (const std::string &field : {comparison.candidate, comparison.baseline, comparison.what,
                                   std::to_string(comparison.goal)})
    if (field.find(only) != std::string::npos) return true;
  return false;
}

void printRow(const Comparison &c, const Measured &m) {
  if (!m.error.empty()) {
    std::printf("| %d | %s | %s | %s | FAILED: %s |||||\n", c.goal, c.what.c_str(),
                c.candidate.c_str(), c.baseline.c_str(), m.error.c_str());
    // A failure in the first round leaves no figures, and the median needs at least one.
    return;
  }
  // This is the median of the ratios, not the ratio of the medians printed beside it. Candidate
  // times 10, 20, 30 against 10, 10, 40 give ratios 1, 2, 0.75 and so 1, while the medians 20 and
  // 10 would give 2.
  double ratio = median(m.ratios);
  auto [low, high] = std::minmax_element(m.ratios.begin(), m.ratios.end());
  // A maxRatio of 0 marks a row that is for information, with "-" for goal and verdict.
  bool hasGoal = c.maxRatio > 0;
  std::printf(
      "| %d | %s | %s | %s | %.2f | %.2f | **%.3f** (%.3f-%.3f) | %s | %s | %.3f / %.3f | %s |\n",
      c.goal, c.what.c_str(), c.candidate.c_str(), c.baseline.c_str(), median(m.candidateNs),
      median(m.baselineNs), ratio, *low, *high, hasGoal ? c.goalText.c_str() : "-",
      hasGoal ? (ratio <= c.maxRatio ? "met" : "NOT met") : "-", m.candidateFaults * 1000,
      m.baselineFaults * 1000, c.memory.c_str());
  // Shows each row as soon as it is measured, even when stdout is a pipe or a file.
  std::fflush(stdout);
}

}  // namespace

// A running total for the calling thread alone, so callers subtract two readings and faults of
// other threads do not count.
long minorPageFaults() {
  rusage usage;
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// Publishes the totals as plain counters when the timer goes out of scope, which has to happen
// before the benchmark function returns.
BatchTimer::~BatchTimer() {
  state.counters["items"] = benchmark::Counter(double(batches * itemsPerBatch));
  state.counters["faults"] = benchmark::Counter(double(faults));
}

// The result lets the caller return before its timing loop; the error itself reaches the reporter
// through the state.
bool check(benchmark::State &state, bool ok, const std::string &what) {
  if (!ok) state.SkipWithError(("check failed: " + what).c_str());
  return ok;
}

void addBenchmark(const std::string &name, std::function<void(benchmark::State &)> body) {
  benchmarkNames().push_back(name);
  // The lambda holds its own copy of `body`, since the benchmark runs long after this call. With
  // manual time the library counts only what SetIterationTime reports, so the body has to time its
  // work through BatchTimer.
  benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State &state) { body(state); })
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
}

void addComparison(Comparison comparison) { comparisonList().push_back(std::move(comparison)); }

bool runComparisons(const RunOptions &options) {
  std::vector<Comparison> list = comparisonList();
  // Stable, so comparisons of one goal keep their registration order; the sort works on a copy and
  // leaves the registered list alone.
  std::stable_sort(list.begin(), list.end(),
                   [](const Comparison &a, const Comparison &b) { return a.goal < b.goal; });
  std::printf(
      "| goal | what | candidate | baseline | candidate ns/item | baseline ns/item | ratio: "
      "median of %u (min-max) | goal | met | page faults per 1000 items, largest round "
      "(candidate / baseline) | memory |\n",
      options.rounds);
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
  bool ok = true;
  for (const Comparison &comparison : list) {
    if (!selected(comparison, options.only)) continue;
    Measured measured = measure(comparison, options.rounds);
    // Only a benchmark error makes the result false. A missed goal shows in the table and nowhere
    // else.
    ok &= measured.error.empty();
    printRow(comparison, measured);
  }
  return ok;
}

bool runSmoke() {
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter, ".");
  unsigned passed = 0, failed = 0;
  // Walks the registered names rather than the results, so a benchmark that left no result counts
  // as a failure.
  for (const std::string &name : benchmarkNames()) {
    auto it = reporter.results.find(name);
    if (it == reporter.results.end()) {
      std::printf("FAILED %s: did not run\n", name.c_str());
      ++failed;
    } else if (it->second.failed) {
      std::printf("FAILED %s: %s\n", name.c_str(), it->second.message.c_str());
      ++failed;
    } else {
      std::printf("ok     %s\n", name.c_str());
      ++passed;
    }
  }
  std::printf("smoke: %u passed, %u failed\n", passed, failed);
  return failed == 0;
}

void listAll() {
  for (const Comparison &c : comparisonList())
    std::printf("comparison %d: %s: %s vs %s\n", c.goal, c.what.c_str(), c.candidate.c_str(),
                c.baseline.c_str());
  for (const std::string &name : benchmarkNames()) std::printf("benchmark %s\n", name.c_str());
}

}  // namespace tesk_bench
