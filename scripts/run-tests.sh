#!/usr/bin/env bash
# Builds the library and every test in release mode and runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require-packages.sh
# valgrind: the creates' instruction counts (ctest tesk_ast_create_instructions).
require_packages "${BUILD_PACKAGES[@]}" libgtest-dev python3 valgrind
cmake --workflow --preset release
