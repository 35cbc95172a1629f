#!/usr/bin/env bash
# Validates the SARIF logs the library writes with Microsoft's SARIF validator
# (@microsoft/sarif-multitool from the npm registry), as ctest's tesk_ast_sarif_validator.
#
#   scripts/validate-sarif.sh WRITER TOOL_DIR LOG_DIR [EXAMPLE]
#
# WRITER writes the logs into LOG_DIR; EXAMPLE, when given, is the example program, whose log
# (--sarif) is checked too. Logs with results are validated once more with the validator's notes
# turned on: they must give the tool's rules, a snippet and a context region for each location. The validator is installed into TOOL_DIR on the first run
# (a pinned version, with npm checking the package's integrity and running no install scripts)
# and reused afterwards. It exits 0 even when it reports problems, so every line of its output
# that says "error" fails the test; a log known to be broken must make it say so, so a validator
# that checks nothing fails too. Without npm, or when the registry cannot be reached, the script
# says so and exits 77, which ctest reports as skipped.
set -euo pipefail

VALIDATOR_PACKAGE=@microsoft/sarif-multitool@5.7.0

if [ $# -ne 3 ] && [ $# -ne 4 ]; then
  echo "usage: $0 WRITER TOOL_DIR LOG_DIR [EXAMPLE]" >&2
  exit 2
fi
writer=$1
tool_dir=$2
log_dir=$3
example=${4:-}
validator=$tool_dir/node_modules/.bin/sarif-multitool

source "$(dirname "$0")/npm-tool.sh"
require_npm_tool "$VALIDATOR_PACKAGE" "$tool_dir" sarif-multitool
# The package marks its native binary executable in an install script, which is not run.
for binary in "$tool_dir"/node_modules/@microsoft/sarif-multitool-*/Sarif.Multitool; do
  [ -f "$binary" ] && chmod u+x "$binary"
done

rm -rf "$log_dir"
mkdir -p "$log_dir"
"$writer" "$log_dir"
logs=(clean notes escapes)
if [ -n "$example" ]; then
  "$example" --sarif "$log_dir/example.sarif" >/dev/null
  logs+=(example)
fi

# Runs the validator on one log, with any further options; prints its output, and fails when it
# did not finish its scan.
validate() {
  local output
  output=$("$validator" validate "$@" 2>&1) || {
    echo "FAILED: the validator did not run on $1:"
    echo "$output"
    return 1
  }
  echo "$output"
  if ! grep -q "Analysis completed successfully" <<<"$output"; then
    echo "FAILED: the validator did not finish its analysis of $1"
    return 1
  fi
}

# The notes of the validator a log with results must not draw: no rules (SARIF2012's first
# form), no snippet (SARIF2010), no context region (SARIF2011).
MISSING_PARTS="does not provide a 'rules' property|SARIF2010|SARIF2011"

status=0
for log in "${logs[@]}"; do
  file=$log_dir/$log.sarif
  [ -s "$file" ] || { echo "FAILED: $file was not written"; exit 1; }
  output=$(validate "$file") || { echo "$output"; exit 1; }
  if grep -iw "error" <<<"$output"; then
    echo "FAILED: the validator reports errors in $log.sarif"
    status=1
  else
    echo "ok: $log.sarif"
  fi
  [ "$log" = clean ] && continue
  # The npm package's launcher passes its arguments through a shell, which would split the
  # list at ';' unless escaped.
  output=$(validate --level 'Error\;Warning\;Note' "$file") || { echo "$output"; exit 1; }
  # Notes the log cannot avoid (a run without version control details) show that notes are on.
  if ! grep -q "note SARIF" <<<"$output"; then
    echo "FAILED: the validator reported no notes on $log.sarif, so they were not turned on:"
    echo "$output"
    status=1
  elif grep -E "$MISSING_PARTS" <<<"$output"; then
    echo "FAILED: $log.sarif lacks rules, snippets or context regions"
    status=1
  else
    echo "ok: $log.sarif gives rules, snippets and context regions"
  fi
done

# A line number of 0 is outside what the schema allows: the validator must report it.
sed '0,/"startLine": [0-9]*/s//"startLine": 0/' "$log_dir/notes.sarif" >"$log_dir/broken.sarif"
output=$(validate "$log_dir/broken.sarif") || { echo "$output"; exit 1; }
if ! grep -iwq "error" <<<"$output"; then
  echo "FAILED: the validator accepted a log with a line number of 0:"
  echo "$output"
  status=1
fi
exit $status
