#!/usr/bin/env bash
# Builds the API reference of the public headers with Doxygen into BUILD_DIR/docs/api and fails
# on any warning, such as a public declaration without a doc comment.
#
#   scripts/build-docs.sh [BUILD_DIR]      (default build/release, configured by run-tests.sh)
#
# With TESK_AST_DOCS_SKIP_MISSING=1 a missing doxygen ends the script with status 77 (the test
# suite's "skipped") instead of installing it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require-packages.sh
build="${1:-build/release}"
if ! command -v doxygen >/dev/null; then
  if [ "${TESK_AST_DOCS_SKIP_MISSING:-0}" = 1 ]; then
    echo "skipped: doxygen is not installed (Debian: apt-get install doxygen)"
    exit 77
  fi
  require_packages doxygen
fi
if [ ! -f "$build/include/ast/Version.h" ]; then
  echo "no configured build in $build: run scripts/run-tests.sh or cmake first" >&2
  exit 1
fi
export TESK_AST_SOURCE_DIR="$PWD"
export TESK_AST_GENERATED_INCLUDE="$(cd "$build" && pwd)/include"
export TESK_AST_DOCS_OUTPUT="$(cd "$build" && pwd)/docs/api"
rm -rf "$TESK_AST_DOCS_OUTPUT"
mkdir -p "$TESK_AST_DOCS_OUTPUT"
status=0
doxygen docs/Doxyfile || status=$?
# Doxygen 1.9 stops at the first warning but may still exit 0 with some of them; the log decides.
if [ "$status" -ne 0 ] || [ -s "$TESK_AST_DOCS_OUTPUT/warnings.txt" ]; then
  cat "$TESK_AST_DOCS_OUTPUT/warnings.txt" >&2 || true
  echo "FAIL: the API reference has warnings (status $status)" >&2
  exit 1
fi
echo "API reference: $TESK_AST_DOCS_OUTPUT/html/index.html"
