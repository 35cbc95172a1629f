#!/usr/bin/env bash
# The tesk-ast command when memory runs out, as ctest runs it:
#
#   out-of-memory.sh WORK TOOL
#
# Writes a large tree (tens of MB) in two forms, one with a fault at its very end, so that the
# error is rendered from the whole text, and one valid, then runs `check` and `json` on them in
# child processes under a range of address-space limits (ulimit -v), growing by a tenth from the
# least the command needs to start up to the first at which it finishes. Every run must end in the full answer, in
# exit 1 with a message saying memory ran out, or in the libraries' one-line out-of-memory stop;
# never in an uncaught exception or any other failure. Under the address sanitizer, whose shadow
# memory no such limit leaves room for, it exits 77 (skipped).
set -uo pipefail

work=$1 tool=$2
if ldd "$tool" 2>/dev/null | grep -q libasan; then
  echo "skipped: the address sanitizer cannot run under an address-space limit"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

# A chain of member accesses, one node a line; ROOT names the root node.
write_chain() {
  awk -v n="$1" -v root="$2" 'BEGIN {
    print "{\"format\":\"tesk-ast\",\"version\":1,\"buffers\":[],\"types\":[{\"id\":0,\"kind\":\"Attribute\"}],\"nodes\":["
    print "{\"id\":0,\"kind\":\"AttributeExpr\",\"type\":0,\"value\":\"1\"}"
    for (i = 1; i < n; i++)
      printf(",{\"id\":%d,\"kind\":\"MemberAccessExpr\",\"type\":0,\"memberName\":\"member\",\"parentExpr\":%d}\n", i, i - 1)
    printf("],\"root\":%d}\n", root)
  }'
}
nodes=250000
write_chain $nodes $((nodes + 5)) >broken.json
write_chain $nodes $((nodes - 1)) >valid.json
"$tool" json valid.json >canonical.json || { echo "FAILED: tesk-ast json valid.json"; exit 1; }

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

limited() {
  local kb=$1
  shift
  status=0
  # The braces keep the shell's own word on a child killed by a signal out of the output.
  { (ulimit -v "$kb" && exec "$tool" "$@") >out.txt 2>err.txt; } 2>/dev/null || status=$?
}

# The least limit at which the command starts at all.
base=8192
while limited $base --version && [ "$status" -ne 0 ]; do
  base=$((base + 4096))
  [ $base -gt 1048576 ] && { echo "FAILED: tesk-ast --version does not run below 1 GiB"; exit 1; }
done

stop_line='tesk-ast: out of memory( \([0-9]+ bytes requested\))?'
ceiling=$((4 * 1024 * 1024))
for run in "check broken.json" "json valid.json"; do
  # shellcheck disable=SC2086 # the words are split on purpose
  set -- $run
  short=0 complete=0 finished=0
  for ((kb = base; kb <= ceiling && complete == 0; kb += kb / 10)); do
    finished=$kb
    limited $kb "$@"
    if grep -q "terminate called" err.txt; then
      fail "tesk-ast $run under $kb KiB throws: $(head -c 300 err.txt)"
    elif grep -q "is not JSON" err.txt; then
      fail "tesk-ast $run under $kb KiB calls a lack of memory a syntax error: $(head -c 300 err.txt)"
    elif [ "$1" = check ] && [ "$status" -eq 1 ] && [ "$(wc -l <err.txt)" -eq 3 ] &&
      head -1 err.txt | grep -qxE "broken.json:$((nodes + 2)):10: error: root: node $((nodes + 5)) is not defined \($nodes nodes\)"; then
      complete=1
    elif [ "$1" = json ] && [ "$status" -eq 0 ] && [ ! -s err.txt ] && cmp -s out.txt canonical.json; then
      complete=1
    elif [ "$status" -eq 1 ] && grep -qi "out of memory" err.txt; then
      short=$((short + 1))
    elif [ "$status" -eq 134 ] && tail -1 err.txt | grep -qxE "$stop_line"; then
      short=$((short + 1))
    else
      fail "tesk-ast $run under $kb KiB: exit $status, $(head -c 300 err.txt)"
    fi
  done
  # Otherwise the limits above said nothing about running out of memory.
  [ "$short" -gt 0 ] || fail "tesk-ast $run never ran out of memory from $base KiB up"
  [ "$complete" -eq 1 ] || fail "tesk-ast $run never finished below $ceiling KiB"
  echo "tesk-ast $run: $short runs short of memory from $base KiB, finished at $finished KiB"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "ok: out of memory is reported or stops the command cleanly at every limit"
