#!/usr/bin/env bash
# Graphviz draws the digraphs the library and the command write: the example's module, the
# every-kind sample, a tree of hostile texts and the example cut short. Each must be drawn
# without a word on standard error, with one node group per tree node and one edge group per
# child reference, and hostile texts must come out as the texts they are. The committed picture
# docs/example-tree.svg must show the same texts as a fresh drawing of the example.
#
#   dot-checks.sh WORK SAMPLES EXAMPLE TOOL SOURCE_DIR
#
# Without Graphviz's dot or python3 it says so and exits 77, which ctest reports as skipped.
set -euo pipefail

work=$1 samples=$2 example=$3 tool=$4 source_dir=$5
for program in dot python3; do
  if ! command -v "$program" >/dev/null; then
    echo "SKIPPED: $program is not installed (Debian package graphviz, python3)"
    exit 77
  fi
done
rm -rf "$work"
mkdir -p "$work"
cd "$work"
check="$source_dir/test/dot/check_svg.py"

fail() {
  echo "FAILED: $*"
  exit 1
}

# Draws NAME.dot into NAME.svg; Graphviz exits 0 on most warnings, so its stderr must be empty.
draw() {
  dot -Tsvg "$1.dot" -o "$1.svg" 2>"$1.err" || fail "dot failed on $1.dot: $(cat "$1.err")"
  [ ! -s "$1.err" ] || fail "dot warned on $1.dot: $(cat "$1.err")"
}

"$example" --json example.json --tesk module.tesk >/dev/null
"$tool" dot example.json --source module.tesk=module.tesk >example.dot
draw example
read -r nodes edges < <("$samples" counts example.json)
# The README's picture of the example must still be what the writer draws.
python3 "$check" example.svg "$nodes" "$edges" --same-texts "$source_dir/docs/example-tree.svg"
grep -q 'loc: module.tesk:' example.svg || fail "the example's labels show no ranges"

"$samples" sample .
draw sample
read -r nodes edges <sample.counts
python3 "$check" sample.svg "$nodes" "$edges"

"$samples" hostile .
draw hostile
read -r nodes edges <hostile.counts
python3 "$check" hostile.svg "$nodes" "$edges" --expected hostile.expected --title hostile.title

# Cut short: ten vertices for nodes and one for the rest, with dashed edges only to it.
"$tool" dot example.json --source module.tesk=module.tesk --max-nodes 10 >cut.dot
draw cut
read -r nodes edges < <("$samples" counts example.json)
cut_edges=$(grep -c -- ' -> ' cut.dot)
python3 "$check" cut.svg 10 "$cut_edges" --shows "$((nodes - 10)) more nodes not shown"
# A count that is no count is refused as bad usage, not read as "no limit".
for count in -1 abc; do
  status=0
  "$tool" dot example.json --max-nodes "$count" >/dev/null 2>err.txt || status=$?
  [ "$status" = 2 ] || fail "--max-nodes $count: exit status $status, $(cat err.txt)"
done
echo "all Graphviz checks passed"
