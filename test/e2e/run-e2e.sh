#!/usr/bin/env bash
# The project as a user meets it: configures, builds and installs it into a temporary prefix,
# removes the build tree, and then, with the prefix alone (no build tree on any path, no loader
# path), runs the installed tesk-ast on the example's module, renders an error in a terminal, and
# builds and runs the README's tour against the installed package. Each step is named, and a
# failure says which one.
#
#   test/e2e/run-e2e.sh [WORK_DIR]   (default: a temporary directory, removed afterwards)
#
# Needs python3 for the pseudo-terminal; without it the script says so and exits 77 (skipped).
# The goldens are test/e2e/*.txt; after a deliberate change of what they show, regenerate one
# with TESK_AST_E2E_UPDATE=1 and review the difference.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
e2e=$source_dir/test/e2e

if ! command -v python3 >/dev/null 2>&1; then
  echo "SKIPPED: python3 is not installed, so the command cannot be run in a pseudo-terminal"
  exit 77
fi

if [ $# -ge 1 ]; then
  work=$1
  rm -rf "$work"
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/tesk-ast-e2e.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
work=$(cd "$work" && pwd)
prefix=$work/prefix
current=""

fail() {
  echo "FAILED at step '$current': $*" >&2
  exit 1
}

# Runs a command quietly as step NAME; its output is shown only when it fails.
step() {
  current=$1
  shift
  echo "== $current"
  if ! "$@" >"$work/step.log" 2>&1; then
    cat "$work/step.log" >&2
    fail "$* exited with a failure"
  fi
}

# The installed command as a user's shell finds it: the prefix's bin and the system's, and an
# environment with nothing of the build in it.
installed() {
  env -i HOME="$HOME" PATH="$prefix/bin:/usr/bin:/bin" LANG=C.UTF-8 "$@"
}

# Compares a text with a golden file of the test, or rewrites the golden when asked to.
golden() {
  local name=$1 actual=$2
  if [ "${TESK_AST_E2E_UPDATE:-}" = 1 ]; then
    cp "$actual" "$e2e/$name"
    echo "updated test/e2e/$name"
  elif ! diff -u "$e2e/$name" "$actual"; then
    fail "the output differs from test/e2e/$name (TESK_AST_E2E_UPDATE=1 rewrites it)"
  fi
}

# Addresses as A1, A2, ... in order of first appearance, so that dumps compare as whole texts.
number_addresses() { perl -pe 's/0x[0-9a-f]+/$label{$&} ||= "A" . ++$count/ge' "$1"; }

# --- the package: built and installed the way the README says, then the build tree removed.
step "configure" cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTESK_AST_BUILD_TESTS=OFF -DTESK_AST_BUILD_EXAMPLES=OFF
step "build" cmake --build "$work/build"
step "install" cmake --install "$work/build" --prefix "$prefix"
rm -rf "$work/build"

current="the installed command is the one found"
[ "$(installed sh -c 'command -v tesk-ast')" = "$prefix/bin/tesk-ast" ] ||
  fail "tesk-ast resolves to '$(installed sh -c 'command -v tesk-ast')'"

# --- the example, built against the installed package, writes its module and its source.
step "build the example against the installed package" cmake -S "$source_dir/examples" \
  -B "$work/example" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix"
step "build the example" cmake --build "$work/example"
cd "$work"
step "write the example's module" "$work/example/tesk_ast_example" --json example.json \
  --tesk module.tesk

step "tesk-ast --version" installed tesk-ast --version
grep -qxE '[0-9]+\.[0-9]+\.[0-9]+' "$work/step.log" || fail "no version: $(cat "$work/step.log")"

step "tesk-ast check of the example" installed tesk-ast check --source module.tesk example.json
[ ! -s "$work/step.log" ] || fail "check printed: $(cat "$work/step.log")"

step "tesk-ast check without the source warns of the dropped ranges" installed tesk-ast check \
  example.json
grep -q "ranges into buffer 'module.tesk' are dropped" "$work/step.log" ||
  fail "no warning of the dropped ranges: $(cat "$work/step.log")"

# The same ranges through each way of naming the source: NAME=PATH from another directory, and
# a directory holding the buffers under their names.
mkdir -p elsewhere sources
cp module.tesk elsewhere/renamed.tesk
cp module.tesk sources/module.tesk
installed tesk-ast json --pretty --source module.tesk example.json >by-path.json
for way in "--source module.tesk=elsewhere/renamed.tesk" "--source-dir sources"; do
  current="tesk-ast json $way"
  # shellcheck disable=SC2086
  installed tesk-ast json --pretty $way example.json >by-way.json 2>by-way.err ||
    fail "exit status $?: $(cat by-way.err)"
  [ ! -s by-way.err ] || fail "it wrote to standard error: $(cat by-way.err)"
  cmp by-path.json by-way.json || fail "the ranges differ from those read through --source PATH"
done

step "tesk-ast json round trip" installed tesk-ast json --pretty --source module.tesk example.json
# The command's own output, not the log of both streams, is what must come back unchanged.
installed tesk-ast json --pretty --source module.tesk example.json >round-trip.json
cmp example.json round-trip.json || fail "the rewrite of the example's JSON is not the same bytes"

current="tesk-ast dump of the example"
installed tesk-ast dump --source module.tesk example.json >dump.txt 2>dump.err || fail "exit status $?: $(cat dump.err)"
[ ! -s dump.err ] || fail "dump wrote to standard error: $(cat dump.err)"
number_addresses dump.txt >dump-numbered.txt
golden example-dump.txt dump-numbered.txt

current="tesk-ast dot of the example"
installed tesk-ast dot --source module.tesk example.json >example.dot 2>dot.err ||
  fail "exit status $?: $(cat dot.err)"
[ ! -s dot.err ] || fail "dot wrote to standard error: $(cat dot.err)"
golden example-dot.txt example.dot
# Drawn the way the README draws it, when Graphviz is there (test/dot checks the drawings).
if command -v dot >/dev/null 2>&1; then
  current="Graphviz draws the example's digraph as the README does"
  dot -Tsvg -Grankdir=LR -o example.svg example.dot 2>dot.err || fail "$(cat dot.err)"
  [ ! -s dot.err ] || fail "Graphviz warned: $(cat dot.err)"
fi

# --- an error as a user sees it in a terminal: a reference to a node that does not exist.
current="tesk-ast check of a broken copy in a terminal"
sed '0,/"initExpr": [0-9][0-9]*/s//"initExpr": 6001/' example.json >broken.json
grep -q '"initExpr": 6001' broken.json || fail "the example's JSON has no initExpr to break"
installed TERM=xterm-256color python3 "$e2e/run-in-pty.py" 80 24 tesk-ast check \
  --source module.tesk broken.json >check-broken.txt
golden check-broken.txt check-broken.txt

# The same error without colour where it is not wanted, and with it where asked for.
current="check --color=never in a terminal"
installed TERM=xterm-256color python3 "$e2e/run-in-pty.py" 80 24 tesk-ast check --color=never \
  --source module.tesk broken.json >never.txt
# The terminal's text shows the escape character as the two characters \e.
! grep -qF '\e' never.txt || fail "colour escapes although --color=never"
sed 's/\\e\[[0-9;]*m//g' check-broken.txt >plain-expected.txt
diff -u plain-expected.txt never.txt || fail "the uncoloured text is not the coloured one's"
current="check under TERM=dumb in a terminal"
installed TERM=dumb python3 "$e2e/run-in-pty.py" 80 24 tesk-ast check --source module.tesk \
  broken.json >dumb.txt
diff -u plain-expected.txt dumb.txt || fail "colour or another text under TERM=dumb"
current="check --color=always into a pipe"
installed tesk-ast check --color=always --source module.tesk broken.json 2>pipe.txt && :
grep -q "$(printf '\033')\[1;31merror:" pipe.txt || fail "no colour in a pipe with --color=always"

# --- dump --ids: the same text on every run, each node named by its index in the file.
current="tesk-ast dump --ids of the example"
installed tesk-ast dump --ids --source module.tesk example.json >ids.txt 2>ids.err ||
  fail "exit status $?: $(cat ids.err)"
diff -u "$source_dir/test/command/example-ids.txt" ids.txt ||
  fail "the --ids dump differs from test/command/example-ids.txt"

# --- the README's tour, built against the installed package as a client would.
step "extract the README's tour" python3 "$e2e/extract-tour.py" "$source_dir/README.md" tour.cpp
step "configure the tour against the installed package" cmake -S "$e2e/tour" -B tour-build \
  -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DTOUR_SOURCE="$work/tour.cpp"
step "build the tour" cmake --build tour-build
current="run the tour"
installed "$work/tour-build/tour" >tour.out 2>tour.err || fail "exit status $?: $(cat tour.err)"
{
  echo "== standard output"
  number_addresses tour.out
  echo
  echo "== standard error"
  cat tour.err
} >tour.txt
golden tour.txt tour.txt
current="the README shows the tour's dump"
# The dump the README prints, with its addresses elided, is how the tour's output begins.
awk '/^The dump of `pattern` reads:$/ {found = 1; next}
  found && /^```/ {if (inside) exit; inside = 1; next}
  inside' "$source_dir/README.md" >readme-dump.txt
[ -s readme-dump.txt ] || fail "no dump after 'The dump of \`pattern\` reads:' in the README"
sed -E 's/0x[0-9a-f]+/0x.../g' tour.out | head -n "$(wc -l <readme-dump.txt)" >tour-dump.txt
diff -u readme-dump.txt tour-dump.txt || fail "the README's dump differs from the tour's"

# --- the Python module from the installed prefix, found through PYTHONPATH alone; the README's
# Python block runs against it. Built only where pybind11 and Debian's Python headers are.
python_dir=$prefix/lib/python3/dist-packages
if [ -d "$python_dir/tesk_ast" ]; then
  step "extract the README's Python block" /usr/bin/python3 -c '
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
start = text.index("\n## From Python\n")
section = text[start:text.index("\n## ", start + 1)]
open(sys.argv[2], "w").write(re.findall(r"^```python\n(.*?)^```$", section, re.M | re.S)[0])
' "$source_dir/README.md" readme.py
  current="the README's Python block against the installed module"
  installed PYTHONPATH="$python_dir" /usr/bin/python3 readme.py >readme-python.out 2>&1 ||
    fail "exit status $?: $(cat readme-python.out)"
  installed PYTHONPATH="$python_dir" /usr/bin/python3 -c \
    'import tesk_ast, sys; sys.exit(not tesk_ast.__file__.startswith(sys.argv[1]))' "$python_dir" ||
    fail "tesk_ast is not imported from $python_dir"
  sed -E 's/0x[0-9a-f]+/0x.../g' readme-python.out >readme-python-dump.txt
  diff -u readme-dump.txt readme-python-dump.txt || fail "the Python block's dump is not the tour's"
else
  echo "== the Python module is not installed (no pybind11 or python3-dev): its step is skipped"
fi

echo "e2e: every step passed"
