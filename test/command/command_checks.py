#!/usr/bin/env python3
"""The tesk-ast command as a user meets it, for what it prints (dump --ids, --max-bytes, at):

  - `dump --ids` of the example's module against its golden text, and every id in it against
    the file's nodes table;
  - `--max-bytes`: the bound, its message and exit status, and the default bound;
  - diagnostics in a pseudo-terminal and through a pipe: colour under --color and TERM=dumb,
    and source lines fitted to COLUMNS or to the terminal's own size.

usage: command_checks.py TOOL EXAMPLE WORK_DIR GOLDEN_DIR
Exits 77 (skipped) when the machine has no pseudo-terminals.
"""
import fcntl
import json
import os
import re
import struct
import subprocess
import sys
import termios
import tty

TOOL, EXAMPLE, WORK, GOLDEN = sys.argv[1:5]
os.makedirs(WORK, exist_ok=True)
ESCAPE = re.compile(r"\x1b\[[0-9;]*m")


def fail(step, detail=""):
    print(f"FAILED: {step}" + (f"\n{detail}" if detail else ""))
    sys.exit(1)


def environment(**changes):
    """A plain environment for the command: no colour or width settings unless given."""
    env = {key: value for key, value in os.environ.items()
           if key not in ("COLUMNS", "NO_COLOR", "TERM")}
    env["TERM"] = "xterm"
    for key, value in changes.items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    return env


def run(args, env=None):
    return subprocess.run([TOOL] + args, capture_output=True, env=env or environment(), cwd=WORK)


def run_in_terminal(args, env, columns=0):
    """Runs the command with all three standard streams on a pseudo-terminal in raw mode (so
    newlines arrive as written) of `columns` columns (0: size unset); returns status and text."""
    master, slave = os.openpty()
    tty.setraw(slave)
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    process = subprocess.Popen([TOOL] + args, stdin=slave, stdout=slave, stderr=slave, env=env,
                               cwd=WORK)
    os.close(slave)
    output = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the last writer is gone
            break
        if not chunk:
            break
        output += chunk
    os.close(master)
    return process.wait(), output.decode()


# The --source option that gives the example's module its source text, once it is written.
SOURCE = []


def read_golden(name):
    with open(os.path.join(GOLDEN, name), encoding="utf-8") as file:
        return file.read()


def check_ids_dump():
    example_json = os.path.join(WORK, "example.json")
    example_source = os.path.join(WORK, "module.tesk")
    subprocess.run([EXAMPLE, "--json", example_json, "--tesk", example_source], check=True,
                   capture_output=True)
    SOURCE[:] = ["--source", "module.tesk=" + example_source]
    result = run(["dump", "--ids", *SOURCE, example_json])
    if result.returncode != 0:
        fail("dump --ids of the example", result.stderr.decode())
    text = result.stdout.decode()
    if text != read_golden("example-ids.txt"):
        fail("dump --ids of the example against test/command/example-ids.txt", text)

    # Every node of the table is shown in full exactly once, under its own kind, and every
    # other mention of it is one line naming it.
    with open(example_json, encoding="utf-8") as file:
        nodes = json.load(file)["nodes"]
    shown = {}
    for line in text.splitlines():
        match = re.search(r"-(\w+) #(\d+)( \(shown above\))?", line)
        if not match and line.strip().endswith("`"):
            continue  # a list's label
        if not match:
            fail("dump --ids: a line without an id", line)
        kind, id, repeat = match.group(1), int(match.group(2)), bool(match.group(3))
        if nodes[id]["kind"] != kind:
            fail("dump --ids: an id that names another kind's entry", line)
        if repeat and id not in shown:
            fail("dump --ids: a repeat before the node's own line", line)
        if not repeat:
            if id in shown:
                fail("dump --ids: a node shown in full twice", line)
            shown[id] = line
    if sorted(shown) != list(range(len(nodes))):
        fail("dump --ids: not every node of the table is shown", str(sorted(shown)))

    # The same file read from standard input, and the canonical rewrite, dump the same.
    canonical = run(["json", *SOURCE, example_json]).stdout
    again = subprocess.run([TOOL, "dump", "--ids", *SOURCE, "-"], input=canonical,
                           capture_output=True)
    if again.stdout.decode() != text:
        fail("dump --ids of the canonical rewrite differs")
    return example_json, text


def check_max_bytes(example_json, ids_text):
    # With ids the text is the same on every run, addresses differ.
    whole = ids_text.encode()
    for bound, status in ((100, 1), (len(whole), 0), (len(whole) - 1, 1), (0, 0)):
        result = run(["dump", "--ids", *SOURCE, "--max-bytes", str(bound), example_json])
        expected = whole if bound == 0 else whole[:bound]
        if result.returncode != status or result.stdout != expected:
            fail(f"dump --max-bytes {bound}: exit {result.returncode}, "
                 f"{len(result.stdout)} bytes of {len(whole)}")
        message = result.stderr.decode()
        if status == 1 and f"longer than {bound} bytes" not in message:
            fail(f"dump --max-bytes {bound}: no message", message)
        if status == 0 and message:
            fail(f"dump --max-bytes {bound}: a message although it fits", message)
    if run(["dump", "--max-bytes", "-1", example_json]).returncode != 2:
        fail("dump --max-bytes -1 is not a usage error")

    # A chain of 40000 member accesses dumps to about 1.6 GB: the default bound stops it.
    depth = 40000
    entries = ['{"id":0,"kind":"AttributeExpr","type":0,"value":"v"}']
    entries += [f'{{"id":{i},"kind":"MemberAccessExpr","type":0,"parentExpr":{i - 1},'
                f'"memberName":"m"}}' for i in range(1, depth + 1)]
    chain = os.path.join(WORK, "chain.json")
    with open(chain, "w", encoding="utf-8") as file:
        file.write('{"format":"tesk-ast","version":1,"buffers":[],'
                   '"types":[{"id":0,"kind":"Attribute"}],"nodes":[' + ",".join(entries) +
                   f'],"root":{depth}}}\n')
    with open(os.devnull, "wb") as sink:
        result = subprocess.run([TOOL, "dump", chain], stdout=sink, stderr=subprocess.PIPE)
    if result.returncode != 1 or b"longer than 1073741824 bytes" not in result.stderr:
        fail("dump of a 1.6 GB dump under the default bound", result.stderr.decode())


# A file whose one line is far wider than a terminal, with its fault in the middle.
NAME = "calc." + "x" * 120
BROKEN = ('{"format":"tesk-ast","version":1,"buffers":[],"types":[{"id":0,"kind":"Operation",'
          f'"name":"{NAME}"}}],"nodes":[{{"id":0,"kind":"OpNameDecl","name":{{"text":"{NAME}"}}}},'
          '{"id":1,"kind":"OperationExpr","type":0,"nameDecl":7,"operands":[],"resultTypes":[],'
          '"attributes":[]}],"root":1}\n')
HEADER = "broken.json:1:453: error: nodes[1].nameDecl: node 7 is not defined before it is used\n"
COLOURED_HEADER = ("\x1b[1mbroken.json:1:453: \x1b[0m\x1b[1;31merror:\x1b[0m\x1b[1m nodes[1]."
                   "nameDecl: node 7 is not defined before it is used\x1b[0m\n")
CARET = "\x1b[1;32m^\x1b[0m"
AT_80 = ('    1 | ...rationExpr","type":0,"nameDecl":7,"operands":[],"resultTypes":[],"...\n'
         "      |" + " " * 36 + "{caret}\n")
AT_60 = ('    1 | ...","type":0,"nameDecl":7,"operands":[],"resultT...\n'
         "      |" + " " * 26 + "{caret}\n")
UNFITTED = ("    1 | ..." + "x" * 84 + '"}},{"id":1,"kind":"OperationExpr","type":0,"nameDecl":7,'
            '"operands":[],"resultTypes":[],"attributes":[]}],"root":1}\n'
            "      |" + " " * 143 + "{caret}\n")


def check_terminal():
    path = "broken.json"  # as named in the messages; the command runs in WORK
    with open(os.path.join(WORK, path), "w", encoding="utf-8") as file:
        file.write(BROKEN)
    coloured = lambda rows: COLOURED_HEADER + rows.replace("{caret}", CARET)
    plain = lambda rows: HEADER + rows.replace("{caret}", "^")
    cases = [
        ("a terminal, COLUMNS=80", [], environment(COLUMNS="80"), 0, coloured(AT_80)),
        ("a terminal of 60 columns", [], environment(), 60, coloured(AT_60)),
        ("COLUMNS before the terminal's size", [], environment(COLUMNS="80"), 60,
         coloured(AT_80)),
        ("a terminal of no known size", [], environment(), 0, coloured(UNFITTED)),
        ("TERM=dumb", [], environment(COLUMNS="80", TERM="dumb"), 0, plain(AT_80)),
        ("NO_COLOR=1", [], environment(COLUMNS="80", NO_COLOR="1"), 0, plain(AT_80)),
        ("--color=never", ["--color=never"], environment(COLUMNS="80"), 0, plain(AT_80)),
        ("--color=always with TERM=dumb", ["--color", "always"],
         environment(COLUMNS="80", TERM="dumb"), 0, coloured(AT_80)),
    ]
    for name, options, env, columns, expected in cases:
        status, text = run_in_terminal(["check", *options, path], env, columns)
        if status != 1 or text != expected:
            fail(f"check in a terminal, {name}: exit {status}", repr(text))
        width = columns if "COLUMNS" not in env else int(env["COLUMNS"])
        for row in ESCAPE.sub("", text).splitlines()[1:]:
            if width and len(row) > width:
                fail(f"check in a terminal, {name}: a row wider than {width}", row)

    # Through a pipe: no terminal, so no colour under auto and the fixed width, COLUMNS or not.
    for name, options, expected in (("auto", [], plain(UNFITTED)),
                                    ("always", ["--color=always"], coloured(UNFITTED))):
        result = run(["check", *options, path], environment(COLUMNS="80"))
        if result.returncode != 1 or result.stderr.decode() != expected:
            fail(f"check through a pipe, --color {name}", repr(result.stderr.decode()))
    if run(["check", "--color=sometimes", path]).returncode != 2:
        fail("--color=sometimes is not a usage error")


def check_at(example_json):
    # A position inside a let statement's variable: the path from the module down to the name's
    # declaration, whichever way the buffer is named.
    expected = None
    for position in ("21:7", "module.tesk:21:7"):
        result = run(["at", *SOURCE, example_json, position])
        text = result.stdout.decode()
        if result.returncode != 0 or result.stderr:
            fail(f"at {position}: exit {result.returncode}", result.stderr.decode())
        lines = text.splitlines()
        if lines[0].split()[0] != "Module" or lines[-1] != "VariableDecl a 21:7-21:8":
            fail(f"at {position}: not the path from the module to the variable", text)
        if expected is not None and text != expected:
            fail(f"at {position}: another path than by the plain position", text)
        expected = text
    for args, status, message in (
            (["at", *SOURCE, example_json, "1:1"], 1, "no node holds 1:1"),
            (["at", *SOURCE, example_json, "999:1"], 1, "has no line 999 with a column 1"),
            (["at", *SOURCE, example_json, "other.tesk:2:1"], 1, "no source named 'other.tesk'"),
            (["at", example_json, "2:1"], 1, "name the buffer as NAME:2:1"),
            (["at", *SOURCE, example_json, "2:x"], 2, "'2:x' is no position"),
            (["at", *SOURCE, example_json, "0:1"], 2, "'0:1' is no position"),
            (["at", *SOURCE, example_json], 2, "POSITION is required")):
        result = run(args)
        if result.returncode != status or message not in result.stderr.decode():
            fail(f"{' '.join(args[-2:])}: exit {result.returncode}", result.stderr.decode())


def main():
    try:
        os.close(os.openpty()[0])
    except OSError:
        print("no pseudo-terminal on this machine")
        sys.exit(77)
    example_json, ids_text = check_ids_dump()
    check_max_bytes(example_json, ids_text)
    check_at(example_json)
    check_terminal()
    print("ok: dump --ids, --max-bytes, at, and diagnostics in terminals and pipes")


main()
