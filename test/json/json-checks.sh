#!/usr/bin/env bash
# The checks of written JSON by other consumers, and of the tesk-ast command, as ctest runs them:
#
#   json-checks.sh python  WORK WRITER EXAMPLE TOOL SOURCE_DIR
#   json-checks.sh schema  WORK WRITER EXAMPLE TOOL SOURCE_DIR NPM_DIR
#   json-checks.sh command WORK WRITER EXAMPLE TOOL SOURCE_DIR
#
# WRITER writes the sample files into WORK, EXAMPLE writes the example module with --json. The
# schema check installs ajv-cli into NPM_DIR on the first run (a pinned version, no install
# scripts run); without npm or the registry it says so and exits 77, which ctest reports as
# skipped. Every check is also run on a broken file that it must reject.
set -euo pipefail

AJV_PACKAGE=ajv-cli@5.0.0

mode=$1 work=$2 writer=$3 example=$4 tool=$5 source_dir=$6
rm -rf "$work"
mkdir -p "$work"
"$writer" "$work"
"$example" --json "$work/example.json" >/dev/null
files=("$work/sample.json" "$work/sample-pretty.json" "$work/chain.json" "$work/example.json")
# A node that refers to a later one: valid JSON of the right shape, wrong order.
sed 's/"rootOp":\([0-9]*\)/"rootOp":99999/' "$work/sample.json" >"$work/later-ref.json"
grep -q '"rootOp":99999' "$work/later-ref.json"

fail() {
  echo "FAILED: $*"
  exit 1
}

case "$mode" in
  python)
    python3 "$source_dir/test/json/check_tables.py" "${files[@]}"
    if python3 "$source_dir/test/json/check_tables.py" "$work/later-ref.json"; then
      fail "the Python check accepts a reference to a later node"
    fi
    ;;

  schema)
    npm_dir=$7
    ajv=$npm_dir/node_modules/.bin/ajv
    source "$source_dir/scripts/npm-tool.sh"
    require_npm_tool "$AJV_PACKAGE" "$npm_dir" ajv
    schema=$source_dir/docs/tesk-ast.schema.json
    for file in "${files[@]}"; do
      "$ajv" validate --spec=draft2020 -s "$schema" -d "$file" || fail "$file does not match the schema"
    done
    sed 's/"version":1/"version":2/' "$work/sample.json" >"$work/version2.json"
    sed 's/"recursion":true/"recursion":1/' "$work/sample.json" >"$work/wrong-type.json"
    for broken in version2 wrong-type; do
      if "$ajv" validate --spec=draft2020 -s "$schema" -d "$work/$broken.json" >/dev/null 2>&1; then
        fail "the schema accepts $broken.json"
      fi
    done
    echo "ok: the schema accepts what the writer writes and rejects the broken files"
    ;;

  command)
    expect_status() {
      local expected=$1
      shift
      local status=0
      "$@" >"$work/out.txt" 2>"$work/err.txt" || status=$?
      [ "$status" -eq "$expected" ] || fail "$* exited $status, not $expected: $(cat "$work/err.txt")"
    }
    normalise() { sed -E 's/0x[0-9a-f]+/ADDR/g' "$1"; }

    # The canonical rewrite of the example drops the ranges (its source is not given) and is then
    # a fixed point; the dump and the counts are those of the file the example wrote.
    expect_status 0 "$tool" json "$work/example.json"
    cp "$work/out.txt" "$work/canonical.json"
    expect_status 0 "$tool" json "$work/canonical.json"
    cmp "$work/out.txt" "$work/canonical.json" || fail "the canonical rewrite is not a fixed point"
    expect_status 0 "$tool" json --pretty "$work/canonical.json"
    cp "$work/out.txt" "$work/pretty.json"
    expect_status 0 "$tool" json "$work/pretty.json"
    cmp "$work/out.txt" "$work/canonical.json" || fail "pretty and compact differ in content"
    expect_status 0 "$tool" dump "$work/example.json"
    normalise "$work/out.txt" >"$work/dump-written.txt"
    expect_status 0 "$tool" dump - <"$work/canonical.json"
    normalise "$work/out.txt" >"$work/dump-canonical.txt"
    cmp "$work/dump-written.txt" "$work/dump-canonical.txt" || fail "the dumps differ"
    grep -q '^-Module ADDR$' "$work/dump-written.txt" || fail "the dump does not start at the module"
    expect_status 0 "$tool" stats "$work/example.json"
    grep -q '^nodes: [1-9]' "$work/out.txt" || fail "stats gives no node count"
    grep -q '^types: [1-9]' "$work/out.txt" || fail "stats gives no type count"
    expect_status 0 "$tool" check "$work/example.json"

    # A fault: exit 1, the error at file:line:column with the source line and a caret under it.
    expect_status 1 "$tool" check "$work/later-ref.json"
    grep -qE "later-ref.json:1:[0-9]+: error: nodes\[[0-9]+\]\.rootOp: node 99999 is not defined before it is used" \
      "$work/err.txt" || fail "the error is not located: $(cat "$work/err.txt")"
    grep -q '\^' "$work/err.txt" || fail "no caret under the error: $(cat "$work/err.txt")"
    expect_status 1 "$tool" dump "$work/no-such-file.json"
    expect_status 2 "$tool"
    expect_status 2 "$tool" frobnicate "$work/example.json"
    expect_status 2 "$tool" dump --pretty "$work/example.json"
    expect_status 0 "$tool" --help
    expect_status 0 "$tool" --version
    grep -qE '^[0-9]+\.[0-9]+\.[0-9]+$' "$work/out.txt" || fail "--version prints no version"
    echo "ok: the command's subcommands, statuses and error rendering"
    ;;

  *)
    echo "usage: $0 python|schema|command WORK WRITER EXAMPLE TOOL SOURCE_DIR [NPM_DIR]" >&2
    exit 2
    ;;
esac
