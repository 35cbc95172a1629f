#!/usr/bin/env bash
# Runs the pytest suite of the Python module with Debian's interpreter and the built package.
#
#   run-pytest.sh PYTHON PACKAGE_DIR [pytest arguments]
#   run-pytest.sh --missing REASON      (the module is not built: skipped, saying why)
#
# Exits 77 (skipped) when the module or pytest is missing.
set -euo pipefail
if [ "$1" = --missing ]; then
  echo "SKIPPED: the Python module is not built: $2"
  exit 77
fi
python=$1 package=$2
shift 2
if ! "$python" -c "import pytest" 2>/dev/null; then
  echo "SKIPPED: $python has no pytest (Debian: python3-pytest)"
  exit 77
fi
cd "$(dirname "$0")"
PYTHONPATH=$package PYTHONDONTWRITEBYTECODE=1 exec "$python" -m pytest -q -p no:cacheprovider "$@" .
