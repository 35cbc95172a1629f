// How every benchmark is timed, checked and compared.
//
// A benchmark times batches by hand (Google Benchmark's manual time), so that what a batch needs
// but does not measure (a fresh context, a cleared string) stays out of the figure, and records
// how many items it processed and how many page faults its timed parts took. A comparison names
// a candidate and a baseline benchmark; the runner alternates their runs and reports the median
// of the per-round ratios, so both sides see the same state of a shared machine.
#ifndef TESK_AST_BENCH_HARNESS_H
#define TESK_AST_BENCH_HARNESS_H

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tesk_bench {

long minorPageFaults();

class BatchTimer {
 public:
  BatchTimer(benchmark::State &state, uint64_t itemsPerBatch)
      : state(state), itemsPerBatch(itemsPerBatch) {}
  BatchTimer(const BatchTimer &) = delete;
  BatchTimer &operator=(const BatchTimer &) = delete;
  ~BatchTimer();

  // Times one batch of itemsPerBatch items.
  template <typename Work>
  void time(Work &&work) {
    long faultsBefore = minorPageFaults();
    auto start = std::chrono::steady_clock::now();
    work();
    auto end = std::chrono::steady_clock::now();
    faults += minorPageFaults() - faultsBefore;
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    ++batches;
  }

 private:
  benchmark::State &state;
  uint64_t itemsPerBatch;
  uint64_t batches = 0;
  long faults = 0;
};

// Stops the benchmark with an error naming `what` unless its work checked out; returns ok.
bool check(benchmark::State &state, bool ok, const std::string &what);

// Registers a manually timed benchmark under exactly `name` (letters, digits, '_' and '/').
void addBenchmark(const std::string &name, std::function<void(benchmark::State &)> body);

struct Comparison {
  int goal;               // the goal it measures, for grouping
  std::string what;       // what is compared, in a few words
  std::string candidate;  // benchmark names
  std::string baseline;
  double maxRatio;       // the candidate's time over the baseline's may not exceed it
  std::string goalText;  // the goal as the table shows it
  std::string memory;    // how both sides meet page faults
};
void addComparison(Comparison comparison);

struct RunOptions {
  unsigned rounds = 7;
  std::string only;  // run the comparisons whose candidate, baseline or goal contain it
};
// Runs every comparison and prints the table; false if a benchmark failed its check.
bool runComparisons(const RunOptions &options);
// Runs every benchmark once, briefly; false if any failed its check or did not run.
bool runSmoke();
// Prints the comparisons and the benchmarks.
void listAll();

}  // namespace tesk_bench

#endif  // TESK_AST_BENCH_HARNESS_H
