#!/usr/bin/env bash
# Builds the benchmarks in release mode (the "bench" preset, in build/bench) and runs them.
#
#   scripts/run-benchmarks.sh           every comparison, interleaved over 7 rounds, then the
#                                       memory report, the allocation counts, the
#                                       instruction counts and the peak memory of tesk-ast
#                                       check: the tables bench/README.md shows
#   scripts/run-benchmarks.sh --smoke   every benchmark once, briefly, checking its work, and
#                                       the counting and callgrind drivers; asserts nothing
#                                       about speed; exits non-zero if any work check fails
#
# Other arguments go to the benchmark binary (e.g. --rounds=9, --only=Walk, --plain with
# --benchmark_filter=...).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require-packages.sh
require_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev libabsl-dev libmimalloc-dev valgrind nlohmann-json3-dev

smoke=0
args=()
for arg in "$@"; do
  if [ "$arg" = "--smoke" ]; then smoke=1; else args+=("$arg"); fi
done

cmake --preset bench >/dev/null
cmake --build --preset bench
bin=build/bench/bench

if [ "$smoke" = 1 ]; then
  echo "== benchmarks, once each, checking their work"
  "$bin/tesk_ast_bench" --smoke ${args[@]+"${args[@]}"}
  echo "== heap allocation counts"
  "$bin/tesk_ast_alloc_check"
  echo "== instruction counts (callgrind)"
  bench/callgrind.sh build/bench
  echo "== peak memory of tesk-ast check, a small file"
  "$bin/tesk_ast_check_memory" --nodes=10000
  exit 0
fi

echo "== timed comparisons (goals 1-5) and memory (goal 6)"
"$bin/tesk_ast_bench" ${args[@]+"${args[@]}"}
echo
echo "== heap allocation counts (goals 1, 2, 4, 5)"
"$bin/tesk_ast_alloc_check"
echo
echo "== instruction counts (goals 1, 2)"
bench/callgrind.sh build/bench
echo
echo "== peak resident memory of tesk-ast check on a 10^6-node file (goal 7)"
"$bin/tesk_ast_check_memory"
echo
echo "== the Python module against Python's json and ast (bench/python/bench_python.py)"
if [ -d "$bin/../python/package/tesk_ast" ]; then
  "$bin/tesk_ast_module_json" 100000 "$bin/module-100000.json"
  PYTHONPATH="$bin/../python/package" /usr/bin/python3 bench/python/bench_python.py \
    "$bin/module-100000.json"
else
  echo "skipped: the Python module is not built (pybind11-dev, python3-dev)"
fi
