#!/usr/bin/env bash
# Checks that the library is usable the way its clients use it: builds and installs it into a
# temporary prefix, then builds the standalone project test/consumer from a copy outside the tree
# three ways (find_package on the installed package, pkg-config with a plain compiler call, and
# add_subdirectory on the checkout), runs each build and compares its output with
# test/consumer/expected.txt.
#
# Usage: scripts/run-consumer-test.sh [shared|static]   (default: shared)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require-packages.sh
require_packages "${BUILD_PACKAGES[@]}" pkg-config binutils libsimdjson-dev

mode=${1:-shared}
case "$mode" in
  shared) shared=ON ;;
  static) shared=OFF ;;
  *)
    echo "usage: $0 [shared|static]" >&2
    exit 2
    ;;
esac

source_dir=$PWD
work=$(mktemp -d "${TMPDIR:-/tmp}/tesk-ast-consumer.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
expected=$source_dir/test/consumer/expected.txt

# Runs a command quietly; its output is shown only when it fails, and then the script stops.
quietly() {
  if ! "$@" >"$work/step.log" 2>&1; then
    echo "FAILED: $*" >&2
    cat "$work/step.log" >&2
    exit 1
  fi
}

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The dynamic dependencies of an ELF file, one name a line.
needed() {
  readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
}

# Runs a consumer binary and compares what it prints with the expected text.
check_output() {
  local name=$1 binary=$2
  "$binary" >"$work/$name.out" || fail "$name: the consumer exited with status $?"
  if ! diff -u "$expected" "$work/$name.out"; then
    fail "$name: the consumer's output differs from test/consumer/expected.txt"
  fi
  # A shared build must really run against the shared library, and a static one against nothing.
  local deps
  deps=$(needed "$binary")
  if [ "$mode" = shared ]; then
    grep -q '^libtesk-ast\.so' <<<"$deps" || fail "$name: not linked to libtesk-ast.so"
  elif grep -q 'tesk-ast' <<<"$deps"; then
    fail "$name: a static build still needs $(grep tesk-ast <<<"$deps")"
  fi
  echo "ok: $name ($mode)"
}

echo "== building and installing the $mode library"
# A fixed libdir keeps the layout the same on every platform: prefix/lib/pkgconfig.
quietly cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_SHARED_LIBS="$shared" -DCMAKE_INSTALL_LIBDIR=lib \
  -DTESK_AST_BUILD_TESTS=OFF -DTESK_AST_BUILD_EXAMPLES=OFF
quietly cmake --build "$work/build"
quietly cmake --install "$work/build" --prefix "$prefix"

for header in ast/Nodes.h ast/NodeKinds.def ast/Version.h ast/TreeJSON.h support/raw_ostream.h \
  qorv/Context.h; do
  [ -f "$prefix/include/tesk-ast/$header" ] || fail "not installed: include/tesk-ast/$header"
done
if grep -rqE '#[[:space:]]*include[[:space:]]*[<"]xxhash' "$prefix/include"; then
  fail "an installed header includes xxhash, which clients do not have to install"
fi
if [ "$mode" = shared ]; then
  if [ ! -f "$prefix/lib/libtesk-ast.so" ] || [ -e "$prefix/lib/libtesk-ast.a" ]; then
    fail "the shared build did not install exactly libtesk-ast.so"
  fi
  if grep -q xxhash <<<"$(needed "$prefix/lib/libtesk-ast.so")"; then
    fail "libtesk-ast.so needs the xxhash library at run time"
  fi
  # The JSON library brings simdjson; the core library stays without it.
  if grep -q simdjson <<<"$(needed "$prefix/lib/libtesk-ast.so")"; then
    fail "libtesk-ast.so needs simdjson at run time"
  fi
else
  if [ ! -f "$prefix/lib/libtesk-ast.a" ] || [ -e "$prefix/lib/libtesk-ast.so" ]; then
    fail "the static build did not install exactly libtesk-ast.a"
  fi
fi

[ -x "$prefix/bin/tesk-ast" ] || fail "not installed: bin/tesk-ast"
[ -f "$prefix/lib/pkgconfig/tesk-ast-json.pc" ] || fail "not installed: lib/pkgconfig/tesk-ast-json.pc"
[ -f "$prefix/lib/pkgconfig/tesk-ast-html.pc" ] || fail "not installed: lib/pkgconfig/tesk-ast-html.pc"

cp -r "$source_dir/test/consumer" "$work/consumer"

echo "== the installed command, on the example built against the installed package"
quietly cmake -S "$source_dir/examples" -B "$work/example" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix"
quietly cmake --build "$work/example"
quietly "$work/example/tesk_ast_example" --json "$work/example.json" --tesk "$work/module.tesk"
if [ "$mode" = shared ]; then
  runpath=$(readelf -d "$prefix/bin/tesk-ast" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  # shellcheck disable=SC2016 # the loader expands $ORIGIN, not the shell
  [ "$runpath" = '$ORIGIN/../lib' ] || fail "bin/tesk-ast has the run path '$runpath'"
fi
# Nothing but the prefix: no loader path, and the build tree out of reach.
mv "$work/build" "$work/build-moved"
run_installed() {
  env -u LD_LIBRARY_PATH "$prefix/bin/tesk-ast" "$@" >"$work/command.out" 2>"$work/command.err" ||
    fail "tesk-ast $* exited with status $?: $(cat "$work/command.err")"
}
run_installed --version
header_version=$(sed -n 's/^#define TESK_AST_VERSION_STRING "\(.*\)"$/\1/p' \
  "$prefix/include/tesk-ast/ast/Version.h")
[ "$(cat "$work/command.out")" = "$header_version" ] ||
  fail "tesk-ast --version printed '$(cat "$work/command.out")', not $header_version"
run_installed check --source "module.tesk=$work/module.tesk" "$work/example.json"
if [ -s "$work/command.out" ] || [ -s "$work/command.err" ]; then
  fail "tesk-ast check of the example's JSON printed: $(cat "$work/command.out" "$work/command.err")"
fi
run_installed dump --source "module.tesk=$work/module.tesk" "$work/example.json"
"$work/example/tesk_ast_example" | sed -n '/^== dump$/,/^$/p' | sed '1d;$d' >"$work/example-dump.txt"
# The addresses differ between the two processes; numbered in order of first appearance, the
# dumps, sharing included, must not.
number_addresses() { perl -pe 's/0x[0-9a-f]+/$label{$&} ||= "A" . ++$count/ge' "$1"; }
if ! diff -u <(number_addresses "$work/example-dump.txt") \
  <(number_addresses "$work/command.out"); then
  fail "tesk-ast dump of the example's JSON differs from the example's own dump"
fi
run_installed html --source "module.tesk=$work/module.tesk" -o "$work/example.html" \
  "$work/example.json"
grep -q 'id="tesk-tree"' "$work/example.html" ||
  fail "tesk-ast html of the example's JSON wrote no explorer page"
mv "$work/build-moved" "$work/build"
echo "ok: the installed tesk-ast runs: --version, check, dump and html of the example ($mode)"

echo "== consumer through find_package"
quietly cmake -S "$work/consumer" -B "$work/consumer-find-package" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix"
quietly cmake --build "$work/consumer-find-package"
check_output find_package "$work/consumer-find-package/consumer"

echo "== versions: the compatibility line and the soname"
# While the major version is 0 a minor release may break clients: a request for another minor
# version must be refused even when it is older than the installed one.
installed_version=$(sed -n 's/^#define TESK_AST_VERSION_STRING "\(.*\)"$/\1/p' \
  "$prefix/include/tesk-ast/ast/Version.h")
IFS=. read -r major minor _ <<<"$installed_version"
if [ "$major" = 0 ]; then
  line=$major.$minor
  refused=$major.$((minor == 0 ? minor + 1 : minor - 1))
else
  line=$major
  refused=$((major - 1)).0
fi
quietly cmake -S "$work/consumer" -B "$work/consumer-accepted" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" -DTESK_AST_REQUESTED_VERSION="$line"
if cmake -S "$work/consumer" -B "$work/consumer-refused" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DTESK_AST_REQUESTED_VERSION="$refused" >"$work/refused.log" 2>&1; then
  fail "find_package(TeskAST $refused) accepted the installed $installed_version"
fi
grep -q "$installed_version" "$work/refused.log" ||
  fail "refusing TeskAST $refused did not name the installed version: $(cat "$work/refused.log")"
if [ "$mode" = shared ]; then
  soname=$(readelf -d "$prefix/lib/libtesk-ast.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "libtesk-ast.so.$line" ] ||
    fail "the soname is '$soname', expected libtesk-ast.so.$line"
fi
mkdir -p "$work/rules"
quietly cmake -DSOURCE_DIR="$source_dir" -DWORK_DIR="$work/rules" \
  -P "$source_dir/test/consumer/CompatibilityRules.cmake"
echo "ok: $installed_version accepts $line, refuses $refused; rules for 0.x and 1.x ($mode)"

echo "== consumer through pkg-config"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
pc_version=$(pkg-config --modversion tesk-ast) || fail "pkg-config does not find tesk-ast"
header_version=$(sed -n 's/^#define TESK_AST_VERSION_STRING "\(.*\)"$/\1/p' \
  "$prefix/include/tesk-ast/ast/Version.h")
[ "$pc_version" = "$header_version" ] ||
  fail "tesk-ast.pc has version '$pc_version', the installed headers '$header_version'"
read -r -a cflags <<<"$(pkg-config --cflags tesk-ast)"
static=()
[ "$mode" = static ] && static=(--static)
read -r -a libs <<<"$(pkg-config "${static[@]}" --libs tesk-ast-html tesk-ast-json tesk-ast)"
rpath=()
[ "$mode" = shared ] && rpath=("-Wl,-rpath,$(pkg-config --variable=libdir tesk-ast)")
quietly "${CXX:-c++}" -std=c++17 "${cflags[@]}" "$work/consumer/main.cpp" -o "$work/consumer-pc" \
  "${libs[@]}" "${rpath[@]}"
check_output pkg-config "$work/consumer-pc"

echo "== consumer through add_subdirectory"
quietly cmake -S "$work/consumer" -B "$work/consumer-subdirectory" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS="$shared" -DTESK_AST_SOURCE_DIR="$source_dir"
quietly cmake --build "$work/consumer-subdirectory"
check_output add_subdirectory "$work/consumer-subdirectory/consumer"

echo "consumer-$mode: 5 passed, 0 failed"
