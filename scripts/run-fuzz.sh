#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ and runs each for a bounded time, starting from its
# seed corpus, after replaying every saved regression input. Fails on any crash, failed check,
# timeout, leak or sanitizer report.
#
#   scripts/run-fuzz.sh [seconds]      (default 60; TESK_FUZZ_BUILD_DIR overrides build/fuzz)
#
# New inputs go to the build directory's corpus, never to fuzz/corpus; a crashing input is left in
# the build directory's artifacts/ and belongs in fuzz/regressions/tree/ (or json/ for the reader's
# target) under a name that says what it catches, once the fault is understood.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require-packages.sh
require_packages cmake ninja-build clang libclang-rt-14-dev libxxhash-dev libsimdjson-dev

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: scripts/run-fuzz.sh [seconds]" >&2
  exit 2
fi
build="${TESK_FUZZ_BUILD_DIR:-build/fuzz}"
# A build directory configured from another source tree (the fuzz directory once had a project of
# its own) is configured afresh; its corpus and artifacts stay.
if [ -f "$build/CMakeCache.txt" ] &&
  ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$PWD" "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DTESK_AST_BUILD_FUZZERS=ON -DTESK_AST_BUILD_TESTS=OFF -DTESK_AST_BUILD_EXAMPLES=OFF \
  -DTESK_AST_INSTALL=OFF >/dev/null
cmake --build "$build"

fuzzer="$build/tesk_ast_fuzzer"
work="$build/corpus"
artifacts="$build/artifacts"
log="$build/fuzz.log"
mkdir -p "$work" "$artifacts"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

# A report is a failure even if the process somehow exits 0.
reports='check failed|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer|UndefinedBehaviorSanitizer)|runtime error:|SUMMARY: '

# Every saved input that once failed, run again by the target it failed in before any fuzzing:
# fuzz/regressions/tree/ for the tree builder's target, fuzz/regressions/json/ for the reader's.
# Any of them failing again fails the run.
shopt -s nullglob
replay() {
  local target="$1" dir="$2" name="$3"
  local inputs=("$dir"/*)
  [ ${#inputs[@]} -gt 0 ] || return 0
  echo "== replaying ${#inputs[@]} regression input(s) of $dir"
  if ! "$target" "${inputs[@]}" >"$build/regressions-$name.log" 2>&1 ||
    grep -qE "$reports" "$build/regressions-$name.log"; then
    cat "$build/regressions-$name.log" >&2
    echo "FAIL: a regression input of $dir fails again" >&2
    exit 1
  fi
}
replay "$fuzzer" fuzz/regressions/tree tree
replay "$build/tesk_ast_json_fuzzer" fuzz/regressions/json json

echo "== fuzzing for ${seconds} s (log: $log)"
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -max_len=4096 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" fuzz/corpus >"$log" 2>&1 ||
  status=$?
grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' \
  "$log" || true
if [ "$status" -ne 0 ] || grep -qE "$reports" "$log" || ! grep -qE '^#[0-9]+[[:space:]]+DONE' "$log"; then
  grep -E "$reports" "$log" | head -20 >&2 || true
  echo "FAIL: the fuzzer stopped with status $status; see $log and $artifacts/" >&2
  exit 1
fi

# The JSON reader's target, for the same time, from its own seed corpus of written trees and bad
# inputs; its inputs are whole files, so they may be longer.
json_fuzzer="$build/tesk_ast_json_fuzzer"
json_work="$build/json-corpus"
json_log="$build/json-fuzz.log"
mkdir -p "$json_work"
echo "== fuzzing the JSON reader for ${seconds} s (log: $json_log)"
status=0
"$json_fuzzer" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -max_len=65536 \
  -print_final_stats=1 -artifact_prefix="$artifacts/json-" "$json_work" fuzz/json-corpus \
  >"$json_log" 2>&1 || status=$?
grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' \
  "$json_log" || true
if [ "$status" -ne 0 ] || grep -qE "$reports" "$json_log" ||
  ! grep -qE '^#[0-9]+[[:space:]]+DONE' "$json_log"; then
  grep -E "$reports" "$json_log" | head -20 >&2 || true
  echo "FAIL: the JSON fuzzer stopped with status $status; see $json_log and $artifacts/" >&2
  exit 1
fi
echo "OK: no crash, failed check, leak or sanitizer report"
