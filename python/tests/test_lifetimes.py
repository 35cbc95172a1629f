"""Contexts, the objects that keep them alive, closing, and copies into other contexts."""
import gc

import pytest

import tesk_ast
from conftest import numbered

SMALL_TREE_DUMP = '''\
-PatternDecl A1 Name<P> Benefit<2>
 `-CompoundStmt A2
   |-LetStmt A3
   | `-VariableDecl A4 Name<v> Type<Value>
   |   `-AttributeExpr A5 Value<"1">
   `-EraseStmt A6
     `-DeclRefExpr A7 Type<Value>
       `-VariableDecl A4 Name<v> Type<Value>
         `-AttributeExpr A5 Value<"1">
'''

def small_tree(ctx):
    value = tesk_ast.ValueType.get(ctx)
    var = tesk_ast.VariableDecl.create(ctx, "v", value, tesk_ast.AttributeExpr.create(ctx, "1"))
    ref = tesk_ast.DeclRefExpr.create(ctx, value, var)
    body = tesk_ast.CompoundStmt.create(ctx, [tesk_ast.LetStmt.create(ctx, var),
                                              tesk_ast.EraseStmt.create(ctx, ref)])
    return tesk_ast.PatternDecl.create(ctx, body, name="P", benefit=2)


def test_nodes_keep_their_context_alive():
    pattern = small_tree(tesk_ast.Context())
    value = pattern.body.children[0].varDecl.type
    gc.collect()
    assert numbered(tesk_ast.dump(pattern)) == SMALL_TREE_DUMP
    assert str(value) == "Value" and pattern.name == "P"


def test_a_clone_outlives_the_first_context(example):
    module, sources = example
    text = tesk_ast.write_json(module, sources=sources)
    second = tesk_ast.Context()
    copy = tesk_ast.clone(second, module)
    bare = tesk_ast.clone(second, module, keep_locations=False)
    first_dump = tesk_ast.dump(module)
    del module
    gc.collect()
    # The copy holds nothing of the first context: close it and read everything of the copy.
    for ctx in [c for c in gc.get_objects() if isinstance(c, tesk_ast.Context)]:
        if ctx is not second:
            ctx.close()
    assert tesk_ast.write_json(copy, sources=sources) == text
    assert len(tesk_ast.dump(copy)) == len(first_dump)
    assert copy.children[0].range is not None and bare.children[0].range is None
    assert tesk_ast.is_structurally_equal(copy, bare)
    assert not tesk_ast.is_structurally_equal(copy, bare, compare_locations=True)


@pytest.mark.parametrize("use", [
    lambda tree, value: tree.body,
    lambda tree, value: tree.kind,
    lambda tree, value: tree.range,
    lambda tree, value: tesk_ast.dump(tree),
    lambda tree, value: list(tesk_ast.walk(tree)),
    lambda tree, value: tesk_ast.write_json(tree),
    lambda tree, value: tesk_ast.structural_hash(tree),
    lambda tree, value: tesk_ast.clone(tesk_ast.Context(), tree),
    lambda tree, value: str(value),
    lambda tree, value: value.refine_with(value),
    lambda tree, value: repr(tree),
], ids=["field", "kind", "range", "dump", "walk", "json", "hash", "clone", "type text",
        "refine", "repr"])
def test_a_closed_context_raises(use):
    ctx = tesk_ast.Context()
    tree = small_tree(ctx)
    value = tesk_ast.ValueType.get(ctx)
    walk = tesk_ast.walk(tree)
    next(walk)
    ctx.close()
    assert ctx.closed
    with pytest.raises(tesk_ast.ClosedContextError):
        use(tree, value)
    with pytest.raises(tesk_ast.ClosedContextError):
        next(walk)
    with pytest.raises(tesk_ast.ClosedContextError):
        tesk_ast.Module.create(ctx)
    with pytest.raises(tesk_ast.ClosedContextError):
        tesk_ast.ValueType.get(ctx)
    assert issubclass(tesk_ast.ClosedContextError, ValueError)


def test_a_callback_that_closes_the_context_stops_the_traversal():
    ctx = tesk_ast.Context()
    tree = small_tree(ctx)
    seen = []

    def pre(node):
        seen.append(node.kind)
        ctx.close()

    with pytest.raises(tesk_ast.ClosedContextError):
        tesk_ast.traverse(tree, pre)
    assert seen == ["PatternDecl"]


def test_a_with_block_closes_the_context():
    with tesk_ast.Context() as ctx:
        tree = small_tree(ctx)
        assert tree.benefit == 2
    assert ctx.closed
    with pytest.raises(tesk_ast.ClosedContextError):
        tree.benefit


def test_objects_are_shared_while_they_live_and_made_again_after():
    with tesk_ast.Context() as ctx:
        tree = small_tree(ctx)
        let = tree.body.children[0]
        assert let is tree.body.children[0]
        assert let.varDecl is tree.body.children[1].rootOp.decl
        address = repr(let)
        del let
        gc.collect()
        again = tree.body.children[0]
        assert repr(again) == address and isinstance(again, tesk_ast.LetStmt)
        assert hash(again) == hash(tree.body.children[0])


def test_source_ranges_and_rendered_diagnostics():
    sources = tesk_ast.SourceManager()
    text = "Pattern {\n  let a = op<calc.const>;\n}\n"
    buffer = sources.add_buffer("module.tesk", text)
    assert (buffer, len(sources)) == (1, 1)
    assert sources.line_column(buffer, 16) == (2, 7)
    rendered = tesk_ast.render_diagnostic(
        sources, "redefinition of 'a'", (buffer, 16, 17),
        notes=[("previously defined here", (buffer, 16, 17))])
    assert rendered.splitlines()[:3] == [
        "module.tesk:2:7: error: redefinition of 'a'",
        "    2 |   let a = op<calc.const>;",
        "      |       ^",
    ]
    assert "module.tesk:2:7: note: previously defined here" in rendered
    assert "\x1b[" in tesk_ast.render_diagnostic(sources, "m", (buffer, 0, 1), color=True)
    with pytest.raises(IndexError):
        sources.line_column(buffer, len(text) + 1)
    with pytest.raises(ValueError):
        tesk_ast.render_diagnostic(sources, "m", (buffer, 5, 4))
