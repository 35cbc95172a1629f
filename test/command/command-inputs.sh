#!/usr/bin/env bash
# The tesk-ast command on the inputs a user hands it, as ctest runs it:
#
#   command-inputs.sh WORK WRITER TOOL
#
# WRITER writes the sample files (a JSON file with ranges and the source text they point into)
# into WORK. Each case runs TOOL and compares its exit status, its standard error line by line
# and, where it matters, its output with what a user should see.
set -uo pipefail

command -v python3 >/dev/null || { echo "skipped: python3 is not installed"; exit 77; }

work=$1 writer=$2 tool=$3
rm -rf "$work"
mkdir -p "$work"
"$writer" "$work" || exit 1
cd "$work" || exit 1
mkdir -p src empty src/sub eq
cp sample.tesk src/sample.tesk
cp sample.tesk src/sub/sample.tesk
cp sample.tesk src/a..b.tesk
cp sample.tesk eq/a=b.tesk
head -c 40 sample.tesk >short.tesk
echo '{}' >locked.json
chmod 000 locked.json

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# run ARGS...: the command's status in $status, its output in out.txt and its errors in err.txt.
run() {
  status=0
  "$tool" "$@" >out.txt 2>err.txt || status=$?
}

# expect STATUS LINE ARGS...: the status, and standard error holding exactly the one line LINE
# (an extended regular expression matched against the whole line).
expect() {
  local expected=$1 line=$2
  shift 2
  run "$@"
  [ "$status" -eq "$expected" ] || fail "tesk-ast $* exited $status, not $expected: $(cat err.txt)"
  [ "$(wc -l <err.txt)" -eq 1 ] && grep -qxE "$line" err.txt ||
    fail "tesk-ast $*: standard error is not the one line /$line/ but: $(cat err.txt)"
}

# expect_same FILE ARGS...: exit 0, nothing on standard error and the output equal to FILE.
expect_same() {
  local file=$1
  shift
  run "$@"
  [ "$status" -eq 0 ] && [ ! -s err.txt ] ||
    fail "tesk-ast $* exited $status with: $(cat err.txt)"
  cmp -s out.txt "$file" || fail "tesk-ast $*: the output differs from $file"
}

# A copy of sample.json whose one buffer is named by the JSON string STRING; prints its path.
renamed_json() {
  local file=renamed-$RANDOM.json
  STRING=$1 python3 -c '
import os, sys
text = open("sample.json", encoding="utf-8").read()
sys.stdout.write(text.replace("\"buffers\":[\"sample.tesk\"]",
                              "\"buffers\":[" + os.environ["STRING"] + "]", 1))' >"$file"
  echo "$file"
}
renamed() { renamed_json "$(NAME=$1 python3 -c 'import json, os; print(json.dumps(os.environ["NAME"]))')"; }

#-- Files that cannot be read: the system's reason, exit 1.
is_root=0
[ "$(id -u)" -eq 0 ] && is_root=1
expect 1 "tesk-ast: cannot read '$work': Is a directory" check "$work"
expect 1 "tesk-ast: cannot read 'missing.json': No such file or directory" check missing.json
expect 1 "tesk-ast: cannot read 'sample.json/x': Not a directory" check sample.json/x
expect 1 "tesk-ast: cannot read source file 'src': Is a directory" check sample.json --source src
expect 1 "tesk-ast: cannot read source file 'gone.tesk': No such file or directory" \
  check sample.json --source sample.tesk=gone.tesk
expect 1 "tesk-ast: cannot read source directory 'sample.tesk': Not a directory" \
  check sample.json --source-dir sample.tesk
expect 1 "tesk-ast: cannot read source directory 'nowhere': No such file or directory" \
  check sample.json --source-dir nowhere
if [ "$is_root" -eq 0 ]; then
  expect 1 "tesk-ast: cannot read 'locked.json': Permission denied" check locked.json
  expect 1 "tesk-ast: cannot read source file 'locked.json': Permission denied" \
    check sample.json --source sample.tesk=locked.json
else
  echo "skipped: 'Permission denied' cannot be seen as root"
fi

#-- Ranges are kept when the source is given, and dropped with one warning per buffer otherwise.
dropped="tesk-ast: warning: the ranges into buffer 'sample.tesk' are dropped: no source of that name is given \(keep them with --source NAME=PATH or --source-dir DIR\)"
expect 0 "$dropped" json sample.json
grep -q '"range"' out.txt && fail "ranges are written although no source is given"
# The name must match exactly: a path to the same file is another name.
expect 0 "$dropped" json sample.json --source "$work/sample.tesk"
expect_same sample.json json sample.json --source sample.tesk
expect_same sample.json json sample.json --source sample.tesk=src/sample.tesk
expect_same sample.json json sample.json --source-dir src
expect_same sample.json json sample.json --source-dir src/
expect_same sample.json json - --source-dir src <sample.json
# --source wins over --source-dir, which would find nothing here.
expect_same sample.json json sample.json --source-dir empty --source sample.tesk=src/sample.tesk
for name in sub/sample.tesk a..b.tesk; do
  file=$(renamed "$name")
  expect_same "$file" json "$file" --source-dir src
done
# A name given by a whole path holding '=' is that path, not NAME=PATH.
file=$(renamed a=b.tesk)
(cd eq && "$tool" json "../$file" --source a=b.tesk >../out.txt 2>../err.txt) &&
  cmp -s out.txt "$file" && [ ! -s err.txt ] ||
  fail "--source a=b.tesk does not read the file of that name: $(cat err.txt)"

# Each buffer is warned about once however many ranges point into it; the command opens no path
# named in the JSON, not even an existing one, without --source-dir.
sed "s|\"buffers\":\[\"sample.tesk\"\]|\"buffers\":[\"$work/sample.tesk\",\"other.tesk\"]|" \
  sample.json >two-buffers.json
run json two-buffers.json
[ "$status" -eq 0 ] || fail "two-buffers.json exited $status: $(cat err.txt)"
grep -q '"range"' out.txt && fail "ranges into a buffer named by an existing path are written"
grep -c "warning: the ranges into buffer '$work/sample.tesk' are dropped" err.txt | grep -qx 1 &&
  grep -c "warning: the ranges into buffer 'other.tesk' are dropped" err.txt | grep -qx 1 &&
  [ "$(wc -l <err.txt)" -eq 2 ] || fail "not one warning per buffer: $(cat err.txt)"

# A source that does not match the ranges is one located error, shown with its line and caret.
run check sample.json --source sample.tesk=short.tesk
[ "$status" -eq 1 ] && [ "$(grep -c 'error:' err.txt)" -eq 1 ] &&
  head -1 err.txt | grep -qxE "sample.json:1:[0-9]+: error: nodes\[[0-9]+\]\.range\.end: offset [0-9]+ is out of range for buffer 'sample.tesk' of 40 bytes" ||
  fail "a short source is not one located error: $status, $(cat err.txt)"

#-- --source-dir reads only names inside its directory, whatever exists outside.
refused() {
  local name=$1 why=$2 shown=${3:-$1} file
  if [ "${name:0:1}" = '"' ]; then file=$(renamed_json "$name"); else file=$(renamed "$name"); fi
  expect 1 "tesk-ast: --source-dir: the buffer name '$shown' $why; only names inside the directory are read" \
    check "$file" --source-dir src
}
refused "$work/src/sample.tesk" "is absolute"
refused ../sample.tesk "has a '..' component"
refused sub/../../sample.tesk "has a '..' component"
refused .. "has a '..' component"
refused "sample.tesk/.." "has a '..' component"
refused '"sample.tesk\u0000"' "holds a NUL byte" 'sample.tesk\\x00'
expect 1 "tesk-ast: cannot read the source of buffer 'sample.tesk' from 'empty/sample.tesk': No such file or directory" \
  check sample.json --source-dir empty

#-- Arguments that cannot be meant: exit 2.
expect 2 "tesk-ast: --source '=src/sample.tesk': NAME=PATH needs both a name and a path" \
  check sample.json --source =src/sample.tesk
expect 2 "tesk-ast: --source 'sample.tesk=': NAME=PATH needs both a name and a path" \
  check sample.json --source sample.tesk=
expect 2 "tesk-ast: --source gives the buffer 'sample.tesk' twice" \
  check sample.json --source sample.tesk --source sample.tesk=src/sample.tesk
run check - --source sample.tesk=- <sample.json
[ "$status" -eq 2 ] && grep -qx "tesk-ast: standard input is given twice" err.txt ||
  fail "standard input as both the file and a source: $status, $(cat err.txt)"

#-- A word that is no subcommand is named, and the subcommands listed.
subcommand_list=$'The commands are:\n  dump   write the indented dump of the tree\n  check  check the file; errors show line and column\n  stats  count nodes per kind, types and arena bytes\n  json   write the tree again in the canonical form\n  at     list the nodes that hold a source position, outermost first\n  dot    write the tree as a Graphviz digraph (dot -Tsvg draws it)\n  html   write the tree\'s explorer page, linked to its source\nRun \'tesk-ast COMMAND --help\' for a command\'s options.'
for words in "" "frob x" "help" "--frob" "frob dump sample.json"; do
  # shellcheck disable=SC2086 # the words are split on purpose
  run $words
  first=${words%% *}
  case "$first" in
    "") heading="tesk-ast: no command given" ;;
    -*) heading="tesk-ast: unknown option '$first'" ;;
    *) heading="tesk-ast: unknown command '$first'" ;;
  esac
  [ "$status" -eq 2 ] || fail "tesk-ast $words exited $status, not 2"
  [ "$(cat err.txt)" = "$heading"$'\n'"$subcommand_list" ] ||
    fail "tesk-ast $words says: $(cat err.txt)"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "ok: the command's files, sources and subcommands"
