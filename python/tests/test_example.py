"""The example's module from Python: read, walked, dumped and written as the C++ side does."""
import re
import subprocess

import pytest

import tesk_ast
from conftest import kind_classes, numbered, tool


def test_dump_is_the_commands_dump(example, example_files):
    module, _ = example
    command = subprocess.run([tool("TESK_AST_COMMAND"), "dump", example_files["json_path"]],
                             capture_output=True, text=True, check=True)
    assert numbered(tesk_ast.dump(module)) == numbered(command.stdout)
    assert tesk_ast.dump(module).startswith("-Module 0x")


def test_written_back_to_the_same_bytes(example, example_files):
    module, sources = example
    assert tesk_ast.write_json(module, pretty=True, sources=sources) == example_files["json"]
    compact = tesk_ast.write_json(module)
    assert compact.count("\n") == 1 and compact != example_files["json"]
    # Without the sources no range is written, and the tree reads back without any.
    with tesk_ast.Context() as other:
        bare = tesk_ast.read_json(other, tesk_ast.write_json(module))
        assert tesk_ast.is_structurally_equal(module, bare)
        assert bare.children[0].range is None


def test_walk_visits_each_node_once_in_the_librarys_order(example, example_files):
    module, _ = example
    nodes = list(tesk_ast.walk(module))
    assert nodes[0] is module
    assert len(nodes) == len(set(nodes))
    # The example reports how far its traverse got: the first erase after so many nodes.
    found = re.search(r"first erase: .*, after (\d+) nodes", example_files["stdout"])
    first_erase = next(i for i, node in enumerate(nodes) if isinstance(node, tesk_ast.EraseStmt))
    assert first_erase == int(found.group(1))
    # Every kind appears in the example, and its classes are the ones the module defines.
    assert {type(node) for node in nodes} == set(kind_classes())


def test_traverse_stops_and_skips(example, example_files):
    module, _ = example
    seen = []

    def pre(node):
        seen.append(node)
        if isinstance(node, tesk_ast.LetStmt):
            return tesk_ast.WalkAction.SKIP_CHILDREN
        if isinstance(node, tesk_ast.EraseStmt):
            return tesk_ast.WalkAction.STOP
        return None

    assert tesk_ast.traverse(module, pre) == tesk_ast.WalkStatus.STOPPED
    assert isinstance(seen[-1], tesk_ast.EraseStmt)
    lets = [i for i, node in enumerate(seen) if isinstance(node, tesk_ast.LetStmt)]
    assert lets and all(seen[i + 1] is not seen[i].varDecl for i in lets)
    walked = list(tesk_ast.walk(module))
    assert len(seen) < walked.index(seen[-1]) + 1
    posts = []
    status = tesk_ast.traverse(module, lambda node: None, lambda node: posts.append(node))
    assert status == tesk_ast.WalkStatus.COMPLETED
    assert posts[-1] is module and sorted(map(id, posts)) == sorted(map(id, tesk_ast.walk(module)))


def test_visitor_counts_the_categories_the_example_counts(example, example_files):
    module, _ = example

    class Counter(tesk_ast.NodeVisitor):
        def __init__(self):
            self.counts = dict.fromkeys(
                ["statements", "expressions", "constraint declarations", "other declarations",
                 "modules"], 0)

        def visit_Stmt(self, node):
            self.counts["statements"] += 1

        def visit_Expr(self, node):
            self.counts["expressions"] += 1

        def visit_ConstraintDecl(self, node):
            self.counts["constraint declarations"] += 1

        def visit_Decl(self, node):
            self.counts["other declarations"] += 1

        def visit_Module(self, node):
            self.counts["modules"] += 1

    counter = Counter()
    for node in tesk_ast.walk(module):
        counter.visit(node)
    line = next(l for l in example_files["stdout"].splitlines() if l.startswith("statements:"))
    assert ", ".join("%s: %d" % item for item in counter.counts.items()) == line


def test_generic_visit_goes_into_the_children(example):
    module, _ = example

    class Names(tesk_ast.NodeVisitor):
        def __init__(self):
            self.names = []

        def visit_VariableDecl(self, node):
            self.names.append(node.name)
            self.generic_visit(node)

    names = Names()
    names.visit(module)
    # References repeat the declaration they name, as iter_child_nodes gives it.
    expected = [n.name for n in tesk_ast.walk(module) if isinstance(n, tesk_ast.VariableDecl)]
    assert set(names.names) == set(expected) and len(names.names) >= len(expected)


def test_fields_and_attributes(example):
    module, sources = example
    for node in tesk_ast.walk(module):
        assert node.kind == type(node).__name__
        values = [getattr(node, field) for field in node._fields]
        for field, value in zip(node._fields, values):
            if isinstance(value, tuple):
                assert all(isinstance(item, (tesk_ast.Node, str)) for item in value), field
    constraint = module.children[0]
    assert isinstance(constraint, tesk_ast.UserConstraintDecl)
    assert constraint._fields == ("name", "docComment", "resultType", "codeBlock", "inputs",
                                  "results", "nativeInputTypes", "body")
    assert constraint.name == "HasWidth"
    assert constraint.codeBlock == "return hasWidth(value, width);"
    assert constraint.body is None
    assert [var.name for var in constraint.inputs] == ["value", "width"]
    buffer, begin, end = constraint.range
    assert sources.buffer_name(buffer) == "module.tesk"
    assert sources.buffer_text(buffer)[begin:end] == "HasWidth"
    assert sources.line_column(buffer, begin)[0] >= 1
    patterns = [n for n in tesk_ast.walk(module) if isinstance(n, tesk_ast.PatternDecl)]
    assert any(p.benefit is not None for p in patterns)
    assert any(p.benefit is None or p.recursion for p in patterns)


@pytest.mark.parametrize("cls, bases", [
    (tesk_ast.Expr, (tesk_ast.Stmt,)),
    (tesk_ast.ConstraintDecl, (tesk_ast.Decl,)),
    (tesk_ast.CallExpr, (tesk_ast.Expr, tesk_ast.Stmt, tesk_ast.Node)),
    (tesk_ast.LetStmt, (tesk_ast.Stmt, tesk_ast.Node)),
    (tesk_ast.OpConstraintDecl, (tesk_ast.ConstraintDecl, tesk_ast.Decl)),
    (tesk_ast.VariableDecl, (tesk_ast.Decl, tesk_ast.Node)),
    (tesk_ast.Module, (tesk_ast.Node,)),
])
def test_categories_are_bases(cls, bases):
    assert all(issubclass(cls, base) for base in bases)
    assert not issubclass(tesk_ast.LetStmt, tesk_ast.Expr)
    assert not issubclass(tesk_ast.Module, (tesk_ast.Stmt, tesk_ast.Decl))


def test_nodes_and_types_are_one_object_each(example):
    module, _ = example
    first = list(tesk_ast.walk(module))
    again = list(tesk_ast.walk(module))
    assert all(a is b for a, b in zip(first, again))
    refs = [n for n in first if isinstance(n, tesk_ast.DeclRefExpr)]
    assert any(ref.decl in first for ref in refs)
    assert len({hash(n) for n in first}) == len(first)
    types = [n.type for n in first if isinstance(n, tesk_ast.Expr)]
    assert all(t is u for t in types for u in types if str(t) == str(u))


def test_iter_child_nodes(example):
    module, _ = example
    assert list(tesk_ast.iter_child_nodes(module)) == list(module.children)
    for node in tesk_ast.walk(module):
        if isinstance(node, tesk_ast.DeclRefExpr):
            assert list(tesk_ast.iter_child_nodes(node)) == [node.decl]
