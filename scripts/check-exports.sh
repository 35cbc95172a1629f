#!/usr/bin/env bash
# Checks the dynamic symbols of the shared library:
#  - every kind in include/ast/NodeKinds.def has its cached identity and that cache's guard
#    exported with vague linkage (u, V or W), so all libraries in a process share one pair;
#  - every type kind in include/ast/TypeKinds.def has its storage's identity object exported;
#  - the strong definitions (T, D, B, R) plus those identity objects are exactly the committed list,
#    so an accidental export or a lost one fails.
#
#   scripts/check-exports.sh [path/to/libtesk-ast.so] [expected-list]
#   scripts/check-exports.sh --print path/to/libtesk-ast.so   (writes the list as it is now)
#
# Not compared, on purpose:
#  - other vague-linkage symbols (W, V, u): inline functions, template instances, vtables and
#    typeinfo of classes without a key function, std:: inline variables. Every client that uses a
#    header emits its own copy of these, and which ones appear changes with optimisation level and
#    compiler, so they say nothing about what the library exports on purpose.
#  - class metadata (vtable, VTT, typeinfo, typeinfo name): GCC emits it weak, clang strong when
#    the class has a key function, so it depends on the compiler; an exported class shows up
#    through its out-of-line members all the same.
#  - instrumentation and toolchain symbols: __odr_asan.*, __asan_*, __ubsan_*, __tsan_*, __sancov*,
#    __gcov*, _init, _fini, _edata, _end, __bss_start.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

print_only=0
if [ "${1:-}" = "--print" ]; then
  print_only=1
  shift
fi
library="${1:-$root/build/release/libtesk-ast.so}"
expected="${2:-$root/test/exported-symbols.txt}"
if [ ! -f "$library" ]; then
  echo "check-exports: no library at $library" >&2
  exit 2
fi

# "TYPE MANGLED" for every defined dynamic symbol.
symbols="$(nm -D --defined-only --format=posix "$library" | awk '{ print $2, $1 }')"
has_symbol() {  # has_symbol TYPES MANGLED
  grep -qE "^[$1] $(printf '%s' "$2" | sed 's/[.[\*^$]/\\&/g')\$" <<<"$symbols"
}

failures=0
fail() {
  echo "check-exports: $*" >&2
  failures=$((failures + 1))
}

kinds="$(sed -nE 's/^[A-Z_]+\(([A-Za-z]+), [A-Za-z]+\)$/\1/p' "$root/include/ast/NodeKinds.def")"
[ -n "$kinds" ] || fail "no kinds found in include/ast/NodeKinds.def"
identities=()
for kind in $kinds; do
  mangled="TypeIDResolverINS_4tesk3ast${#kind}${kind}EvE13resolveTypeIDEvE2id"
  for symbol in "_ZZN4vorn6detail14$mangled" "_ZGVZN4vorn6detail14$mangled"; do
    has_symbol uVW "$symbol" || fail "$kind: $symbol is not exported with vague linkage"
    identities+=("$symbol")
  done
done
num_kinds=$(wc -w <<<"$kinds")

storages="$(sed -nE 's/^(SINGLETON|PARAMETRIC)_TYPE\(([A-Za-z]+)(,.*)?\)$/\2TypeStorage/p' \
  "$root/include/ast/TypeKinds.def")"
[ -n "$storages" ] || fail "no type kinds found in include/ast/TypeKinds.def"
for storage in $storages; do
  symbol="_ZN4vorn6detail14TypeIDResolverINS_4tesk3ast6detail${#storage}${storage}EvE2idE"
  has_symbol A-Za-z "$symbol" || fail "$storage: its identity object $symbol is not exported"
done
num_storages=$(wc -w <<<"$storages")

filtered='^(__odr_asan|__asan_|__ubsan_|__tsan_|__sancov|__gcov|_init$|_fini$|_edata$|_end$|__bss_start$)'
actual="$({
  awk '$1 ~ /^[TDBR]$/ { print $2 }' <<<"$symbols" | grep -vE "$filtered" || true
  printf '%s\n' "${identities[@]}"
} | c++filt | grep -vE '^(vtable|VTT|typeinfo|typeinfo name|construction vtable) for ' |
  LC_ALL=C sort -u)"

if [ "$print_only" -eq 1 ]; then
  printf '%s\n' "$actual"
  exit 0
fi
if [ ! -f "$expected" ]; then
  echo "check-exports: no expected list at $expected" >&2
  exit 2
fi
wanted="$(grep -vE '^(#|$)' "$expected" | LC_ALL=C sort -u)"
unexpected="$(LC_ALL=C comm -23 <(printf '%s\n' "$actual") <(printf '%s\n' "$wanted"))"
missing="$(LC_ALL=C comm -13 <(printf '%s\n' "$actual") <(printf '%s\n' "$wanted"))"
[ -z "$unexpected" ] || fail "exported but not in $(basename "$expected"):"$'\n'"$unexpected"
[ -z "$missing" ] || fail "in $(basename "$expected") but not exported:"$'\n'"$missing"

count=$(grep -c . <<<"$actual")
if [ "$failures" -ne 0 ]; then
  echo "FAIL: $failures problem(s) in the exports of $library" >&2
  exit 1
fi
echo "OK: $count symbols as listed ($num_kinds kinds with cache and guard, $num_storages storage identities)"
