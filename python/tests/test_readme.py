"""The README's Python block runs as it stands and prints the dump the tour shows."""
import contextlib
import io
import os
import re

from conftest import numbered

README = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")


def readme_block():
    text = open(README, encoding="utf-8").read()
    start = text.index("\n## From Python\n")
    end = text.index("\n## ", start + 1)
    blocks = re.findall(r"^```python\n(.*?)^```$", text[start:end], re.MULTILINE | re.DOTALL)
    assert len(blocks) == 1
    return blocks[0]


def tour_dump():
    text = open(README, encoding="utf-8").read()
    after = text[text.index("The dump of `pattern` reads:"):]
    return re.search(r"```\n(.*?)```", after, re.DOTALL).group(1)


def test_the_readme_block_runs_and_prints_the_tours_dump():
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        exec(compile(readme_block(), "README.md", "exec"), {})
    printed = re.sub(r"0x[0-9a-f]+", "0x...", out.getvalue())
    assert printed == tour_dump()
    assert numbered(out.getvalue()).count("A1") == 1
