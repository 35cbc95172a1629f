#!/usr/bin/env bash
# Instruction counts per operation, measured with callgrind, which counts the same on a busy
# machine as on an idle one. Runs tesk_ast_callgrind_driver with collection switched on only
# inside its measure_* functions and divides each function's inclusive count by its calls.
#
# usage: bench/callgrind.sh [BUILD_DIR]   (default: build/bench, made by the "bench" preset)
#        bench/callgrind.sh --bounds FILE --driver PATH
#          also checks each create's own count against its bound in FILE (lines "name bound");
#          exits 1 if one is above its bound or not measured, 77 if valgrind is missing
set -euo pipefail
cd "$(dirname "$0")/.."
bounds=""
driver=""
while [ $# -gt 0 ]; do
  case "$1" in
    --bounds) bounds="$2"; shift 2 ;;
    --driver) driver="$2"; shift 2 ;;
    *) break ;;
  esac
done
build_dir="${1:-build/bench}"
driver="${driver:-$build_dir/bench/tesk_ast_callgrind_driver}"
if [ ! -x "$driver" ]; then
  echo "callgrind.sh: $driver not built (cmake --preset bench && cmake --build --preset bench)" >&2
  exit 1
fi
if ! command -v valgrind >/dev/null; then
  echo "callgrind.sh: valgrind is not installed" >&2
  if [ -n "$bounds" ]; then exit 77; fi
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
LD_BIND_NOW=1 valgrind --tool=callgrind --callgrind-out-file="$work/out" --toggle-collect='measure_*' \
  --dump-instr=no --collect-jumps=no "$driver" >"$work/calls" 2>"$work/log" || {
  cat "$work/log" >&2
  echo "callgrind.sh: the driver failed its own checks" >&2
  exit 1
}
callgrind_annotate --inclusive=yes --threshold=100 "$work/out" >"$work/annotated"
# The measuring functions' own instructions (argument set-up, the call, the PLT jump), so that a
# create's count can also be given without them.
callgrind_annotate --inclusive=no --threshold=100 "$work/out" | sed 's/^/self /' >>"$work/annotated"

# "name calls" from the driver; "Ir ... name" lines from the annotation. Each create's own count
# also goes to $work/alone, for the bounds.
awk -v alone="$work/alone" '
  FNR == NR { calls[$1] = $2; order[++numOrder] = $1; next }
  match($0, /measure_[a-z0-9_]+/) {
    name = substr($0, RSTART, RLENGTH)
    own = $1 == "self"
    ir = own ? $2 : $1; gsub(",", "", ir)
    if (name in calls) { if (own) self[name] = ir; else total[name] = ir }
  }
  function inside(what, name, goal,   value, met) {
    if (!(name in total) || !(name in self)) { printf "| %s | MISSING | | |\n", what; failed = 1; return }
    value = (total[name] - self[name]) / calls[name]
    printf "%s %.1f\n", name, value > alone
    met = goal == "" ? "-" : (value <= goal ? "met" : "NOT met")
    printf "| %s | %.1f | %s | %s |\n", what, value, goal == "" ? "-" : "<= " goal, met
  }
  function per(name) { return (name in total) ? total[name] / calls[name] : -1 }
  # An inline create has no call of its own to separate: its own count is its measuring
  # function'"'"'s whole count.
  function whole(what, name, goal) {
    row(what, name, goal)
    if (name in total) printf "%s %.1f\n", name, per(name) > alone
  }
  function ratio(what, name, base, goal,   value, met) {
    if (per(name) <= 0 || per(base) <= 0) { printf "| %s | MISSING | | |\n", what; failed = 1; return }
    value = per(name) / per(base)
    met = goal == "" ? "-" : (value <= goal ? "met" : "NOT met")
    printf "| %s | %.2fx | %s | %s |\n", what, value, goal == "" ? "-" : "<= " goal "x", met
  }
  function row(what, name, goal,   value, met) {
    value = per(name)
    if (value < 0) { printf "| %s | MISSING | | |\n", what; failed = 1; return }
    met = goal == "" ? "-" : (value <= goal ? "met" : "NOT met")
    printf "| %s | %.1f | %s | %s |\n", what, value, goal == "" ? "-" : "<= " goal, met
  }
  function extra(kind,   hit, fresh, build) {
    hit = per("measure_type_hit_" kind); fresh = per("measure_type_new_" kind)
    build = per("measure_type_construct_" kind)
    printf "| %s type, new key minus existing key minus construction (a hit also compares the key, a new key also inserts) | %.1f | - | - |\n", \
      kind, fresh - hit - build
  }
  END {
    split("measure_create_compound_k0 measure_create_compound_k2 measure_create_compound_k8 measure_create_return measure_create_variable", fixed, " ")
    for (i in fixed) named[fixed[i]] = 1
    print "| operation (instructions per call, callgrind) | instructions | goal | met |"
    print "|---|---|---|---|"
    row("arena allocation fast path, as inlined into a caller", "measure_arena_allocate", 20)
    whole("CompoundStmt::create, 0 children, fast path (inline), in a function of its own", "measure_create_compound_k0", 30)
    whole("CompoundStmt::create, 2 children, fast path (inline), in a function of its own", "measure_create_compound_k2", 40)
    whole("CompoundStmt::create, 8 children, fast path (inline), in a function of its own", "measure_create_compound_k8", "")
    row("inline bump with the same stores, 0 children, in a function of its own", "measure_bump_compound_k0", "")
    row("inline bump with the same stores, 2 children, in a function of its own", "measure_bump_compound_k2", "")
    row("inline bump with the same stores, 8 children, in a function of its own", "measure_bump_compound_k8", "")
    ratio("CompoundStmt::create vs the inline bump, 0 children", "measure_create_compound_k0", "measure_bump_compound_k0", "")
    ratio("CompoundStmt::create vs the inline bump, 2 children", "measure_create_compound_k2", "measure_bump_compound_k2", 1.25)
    ratio("CompoundStmt::create vs the inline bump, 8 children", "measure_create_compound_k8", "measure_bump_compound_k8", "")
    row("ReturnStmt::create, fast path, with its call", "measure_create_return", "")
    row("VariableDecl::create, no constraints, fast path, with its call", "measure_create_variable", "")
    inside("(where the count goes) ReturnStmt::create alone", "measure_create_return", "")
    inside("(where the count goes) VariableDecl::create alone", "measure_create_variable", "")
    for (i = 1; i <= numOrder; ++i)
      if (order[i] ~ /^measure_create_/ && !(order[i] in named))
        inside("create alone: " substr(order[i], 16), order[i], "")
    split("operation range tuple", kinds, " ")
    for (i = 1; i <= 3; ++i) {
      row(kinds[i] " type get, existing key (1000 live)", "measure_type_hit_" kinds[i], "")
      row(kinds[i] " type get, new key (table has room)", "measure_type_new_" kinds[i], "")
      row(kinds[i] " storage construction alone", "measure_type_construct_" kinds[i], "")
      extra(kinds[i])
    }
    exit failed
  }
' "$work/calls" "$work/annotated" | tee "$work/table"

[ -z "$bounds" ] && exit 0
# Each create's own count ("create alone", or "CompoundStmt::create alone ...") against its bound.
awk '
  FNR == NR { sub(/#.*/, ""); if (NF == 2) bound[$1] = $2; next }
  END {
    for (name in bound) {
      if (!(name in count)) { printf "callgrind bounds: %s was not measured\n", name; failed = 1; continue }
      if (count[name] > bound[name]) {
        printf "callgrind bounds: %s: %.1f instructions, above its bound of %s\n", name, count[name], bound[name]
        failed = 1
      }
    }
    for (name in count) if (!(name in bound)) { printf "callgrind bounds: %s has no bound\n", name; failed = 1 }
    if (!failed) print "callgrind bounds: every create within its bound"
    exit failed
  }
  { count[$1] = $2 }
' "$bounds" "$work/alone"
