#!/usr/bin/env python3
"""Writes the C++ blocks of the README's tour (the section '## A short tour', up to the next
section of that level) as one program: their #include lines first, then their
using-directives, every other line in order
inside main(). Lines using GoogleTest's EXPECT_ macros are left out: they show how a test would
use a function, and belong in one.

    extract-tour.py README.md OUTPUT.cpp
"""
import re
import sys


def main():
    readme, output = sys.argv[1], sys.argv[2]
    text = open(readme, encoding="utf-8").read()
    start = text.index("\n## A short tour\n")
    end = text.find("\n## ", start + 1)
    section = text[start:end if end != -1 else len(text)]
    blocks = re.findall(r"^```cpp\n(.*?)^```$", section, re.MULTILINE | re.DOTALL)
    if not blocks:
        sys.stderr.write("no C++ blocks in the README's tour\n")
        return 1
    includes, usings, body = [], [], []
    for block in blocks:
        for line in block.splitlines():
            if line.startswith("#include"):
                if line not in includes:
                    includes.append(line)
            elif line.startswith("using namespace"):
                usings.append(line)
            elif "EXPECT_" not in line:
                body.append(line)
    with open(output, "w", encoding="utf-8") as out:
        out.write("\n".join(includes + [""] + usings) + "\n\nint main() {\n")
        out.write("\n".join("  " + line if line else "" for line in body))
        out.write("\n  return 0;\n}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
