// Each file of benchmarks registers its benchmarks and the comparisons between them.
#ifndef TESK_AST_BENCH_BENCHMARKS_H
#define TESK_AST_BENCH_BENCHMARKS_H

namespace tesk_bench {

void registerCreateBenchmarks();
void registerTypeBenchmarks();
void registerScopeBenchmarks();
void registerWalkBenchmarks();
void registerDumpBenchmarks();
void registerJsonBenchmarks();
void registerDiagnosticBenchmarks();
void registerTreeCompareBenchmarks();
void registerPositionBenchmarks();

// Goal 6: arena overhead and per-kind node sizes, which need no timing. False if a figure
// could not be obtained as the check expects.
bool printMemoryReport();

}  // namespace tesk_bench

#endif  // TESK_AST_BENCH_BENCHMARKS_H
