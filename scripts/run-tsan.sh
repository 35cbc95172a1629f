#!/usr/bin/env bash
# Builds the library and the tests with ThreadSanitizer in a build directory of their own and runs
# the thread stress tests; any report fails the run.
#
#   scripts/run-tsan.sh                 (TESK_TSAN_BUILD_DIR overrides build/tsan)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require-packages.sh
require_packages "${BUILD_PACKAGES[@]}" libgtest-dev

build="${TESK_TSAN_BUILD_DIR:-build/tsan}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer -O1" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
  -DTESK_AST_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" --target tesk_ast_tests

# The first-use race runs in a child process of the same binary, which inherits these options.
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
log="$build/tsan.log"
status=0
"$build/test/tesk_ast_tests" --gtest_filter='ThreadStress*' >"$log" 2>&1 || status=$?
cat "$log"
if [ "$status" -ne 0 ] || grep -q "WARNING: ThreadSanitizer" "$log"; then
  echo "FAIL: ThreadSanitizer run failed with status $status; see $log" >&2
  exit 1
fi
echo "OK: no ThreadSanitizer report"
