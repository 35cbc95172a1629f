// The benchmark binary. By default it runs every comparison and prints the table of ratios;
// --smoke runs each benchmark once, briefly, checking its work; --plain hands the command line
// to Google Benchmark as it is (absolute figures, its own filters and output formats).
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Benchmarks.h"
#include "Harness.h"
#include "PrivateMimalloc.h"

namespace tesk_bench {
namespace {

// The mode flags overwrite one another, so of several on one command line the last one wins:
// --smoke --list only lists.
enum class Mode { Ratios, Smoke, Plain, List };

struct Options {
  Mode mode = Mode::Ratios;
  RunOptions run;
  // Set when the command line brings its own --benchmark_min_time, so that main does not append a
  // second one.
  bool minTimeGiven = false;
  // Borrowed pointers, into argv and into main's minTime string, so both must outlive the call of
  // benchmark::Initialize.
  std::vector<char *> benchmarkArgs;  // what Google Benchmark gets
};

bool startsWith(const char *arg, const char *prefix) {
  return std::strncmp(arg, prefix, std::strlen(prefix)) == 0;
}

void printUsage() {
  std::printf(
      "usage: tesk_ast_bench [--smoke | --plain | --list] [--rounds=N] [--only=TEXT] "
      "[--benchmark_* ...]\n"
      "  (default)    alternate each comparison's candidate and baseline for N rounds (7)\n"
      "               and print the median ratios\n"
      "  --smoke      run every benchmark once, briefly, checking its work; no timing goals\n"
      "  --plain      a plain Google Benchmark run with the given --benchmark_* flags\n"
      "  --only=TEXT  only the comparisons whose names or goal number contain TEXT\n");
}

// Sorts the arguments into this program's own options and those passed on. argv[0] goes first
// because Google Benchmark expects a full argument vector. On false the message is already
// printed, and main only has to exit with 2.
bool parse(int argc, char **argv, Options &options) {
  options.benchmarkArgs.push_back(argv[0]);
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (!std::strcmp(arg, "--smoke")) {
      options.mode = Mode::Smoke;
    } else if (!std::strcmp(arg, "--plain")) {
      options.mode = Mode::Plain;
    } else if (!std::strcmp(arg, "--list")) {
      options.mode = Mode::List;
    } else if (startsWith(arg, "--rounds=")) {
      // The number starts after the 9 characters of the prefix. Text that is no number reads as 0,
      // which the check at the end of parse refuses.
      options.run.rounds = unsigned(std::strtoul(arg + 9, nullptr, 10));
    } else if (startsWith(arg, "--only=")) {
      options.run.only = arg + 7;
    } else if (startsWith(arg, "--benchmark_")) {
      // The |= keeps the flag set when other --benchmark_ flags follow.
      options.minTimeGiven |= startsWith(arg, "--benchmark_min_time=");
      options.benchmarkArgs.push_back(argv[i]);
    } else {
      printUsage();
      return false;
    }
  }
  // Checked in every mode, so --smoke --rounds=3 is refused too, although only the ratios use the
  // rounds.
  if (options.run.rounds < 5) {
    std::fprintf(stderr, "--rounds must be at least 5: a median of fewer ratios is noise\n");
    return false;
  }
  return true;
}

// Freed memory stays with the process and comes back touched: no batch pays the page faults
// of memory an earlier batch released, on either side of a comparison.
void keepFreedMemoryMapped() {
  // 32 << 20 is 32 MiB: smaller requests normally come from the heap, not from mappings of their
  // own that free would unmap. Setting the threshold by hand also stops glibc from adjusting it as
  // blocks are freed.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

void printEnvironment() {
  std::printf("allocator: %s (%s)\n", describeProcessAllocator().c_str(),
              processAllocatorIsGlibc() ? "glibc" : "NOT glibc: the glibc rows are not glibc");
  std::printf("mimalloc baselines: %s\n", PrivateMimalloc::get().describe().c_str());
  std::printf(
      "glibc: mmap threshold 32 MiB, trim threshold 1 GiB, so slabs and blocks freed by one batch "
      "are reused, already touched, by the next\n");
  std::printf(
      "figures: ns per item of the timed part of each batch (per-batch setup is not timed); "
      "ratio = candidate time / baseline time\n\n");
}

}  // namespace
}  // namespace tesk_bench

int main(int argc, char **argv) {
  using namespace tesk_bench;
  Options options;
  if (!parse(argc, argv, options)) return 2;
  // Comes before the registrations and the runs, so that their allocations already fall under
  // these settings.
  keepFreedMemoryMapped();
  registerCreateBenchmarks();
  registerTypeBenchmarks();
  registerScopeBenchmarks();
  registerWalkBenchmarks();
  registerDumpBenchmarks();
  registerJsonBenchmarks();
  registerDiagnosticBenchmarks();
  registerTreeCompareBenchmarks();
  registerPositionBenchmarks();

  std::string minTime =
      "--benchmark_min_time=" + std::string(options.mode == Mode::Smoke ? "0.000001" : "0.1");
  if (!options.minTimeGiven && options.mode != Mode::Plain)
    options.benchmarkArgs.push_back(minTime.data());
  // Counted before the null is added: as in main's own argv, the terminator is not an argument.
  int benchmarkArgc = int(options.benchmarkArgs.size());
  options.benchmarkArgs.push_back(nullptr);
  // Initialize takes the flags it knows out of the array and lowers the count, so what remains
  // after the program name is unrecognized.
  benchmark::Initialize(&benchmarkArgc, options.benchmarkArgs.data());
  if (benchmark::ReportUnrecognizedArguments(benchmarkArgc, options.benchmarkArgs.data())) return 2;

  bool ok = true;
  switch (options.mode) {
    case Mode::List:
      listAll();
      break;
    case Mode::Plain:
      printEnvironment();
      benchmark::RunSpecifiedBenchmarks();
      break;
    case Mode::Smoke:
      printEnvironment();
      ok = runSmoke();
      // With &= the report is printed even after a failed smoke run; a short-circuiting && would
      // skip it.
      ok &= printMemoryReport();
      break;
    case Mode::Ratios:
      printEnvironment();
      ok = runComparisons(options.run);
      ok &= printMemoryReport();
      break;
  }
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
