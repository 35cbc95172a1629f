#!/usr/bin/env bash
# Builds the library and every test in release mode and runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require-packages.sh
# valgrind: the creates' instruction counts (ctest tesk_ast_create_instructions); doxygen: the
# API reference (ctest tesk_ast_reference_manual); graphviz: the pictures of trees (ctest
# tesk_ast_dot_graphviz); chromium: the explorer page (ctest tesk_ast_html_browser); the Python
# packages: the Python module and its suite (ctest tesk_ast_python).
require_packages "${BUILD_PACKAGES[@]}" libgtest-dev python3 valgrind doxygen graphviz chromium \
  "${PYTHON_PACKAGES[@]}"
cmake --workflow --preset release
