"""Fixtures of the suite: the example's module (its JSON, its source and what the C++ example
prints about it), made by running the example the build gives (TESK_AST_EXAMPLE) once."""
import os
import re
import subprocess

import pytest

import tesk_ast


def tool(variable):
    path = os.environ.get(variable)
    if not path or not os.path.exists(path):
        pytest.fail(variable + " must name the built program (ctest sets it)")
    return path


@pytest.fixture(scope="session")
def example_files(tmp_path_factory):
    work = tmp_path_factory.mktemp("example")
    result = subprocess.run(
        [tool("TESK_AST_EXAMPLE"), "--json", str(work / "module.json"), "--tesk",
         str(work / "module.tesk")],
        capture_output=True, text=True, check=True)
    return {
        "json": (work / "module.json").read_text(encoding="utf-8"),
        "tesk": (work / "module.tesk").read_text(encoding="utf-8"),
        "json_path": str(work / "module.json"),
        "stdout": result.stdout,
    }


@pytest.fixture
def context():
    with tesk_ast.Context() as ctx:
        yield ctx


@pytest.fixture
def example(example_files, context):
    """The example's module read with its source, in a fresh context."""
    sources = tesk_ast.SourceManager()
    sources.add_buffer("module.tesk", example_files["tesk"])
    module = tesk_ast.read_json(context, example_files["json"], sources=sources)
    return module, sources


def kind_classes():
    """Every kind's class the module defines: the classes of Node with a create."""
    return sorted((cls for cls in vars(tesk_ast).values()
                   if isinstance(cls, type) and issubclass(cls, tesk_ast.Node)
                   and "create" in vars(cls)), key=lambda cls: cls.__name__)


def numbered(text):
    """Addresses as A1, A2, ... in order of first appearance."""
    labels = {}
    return re.sub(r"0x[0-9a-f]+", lambda m: labels.setdefault(m.group(), "A%d" % (len(labels) + 1)),
                  text)
