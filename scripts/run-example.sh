#!/usr/bin/env bash
# Builds the library and runs the example: a Tesk module built, diagnosed, dumped and walked.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require-packages.sh
require_packages "${BUILD_PACKAGES[@]}"
cmake --preset release >/dev/null
cmake --build --preset release --target tesk_ast_example
./build/release/examples/tesk_ast_example
