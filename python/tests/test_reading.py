"""read_json's faults and the deep chain: everything raises, nothing crashes."""
import json

import pytest

import tesk_ast


def document(nodes, types=(), root=None, buffers=()):
    return json.dumps({"format": "tesk-ast", "version": 1, "buffers": list(buffers),
                       "types": list(types),
                       "nodes": nodes, "root": len(nodes) - 1 if root is None else root},
                      indent=1)


FAULTS = [
    ("not JSON", "{\n  \"format\": [1,\n", "ends before its JSON value does", 2, 16),
    ("empty text", "", "the text is empty", 1, 1),
    ("a newer version", '{"format": "tesk-ast",\n "version": 2}', "version 2 is newer", 2, 13),
    ("an unknown kind",
     document([{"id": 0, "kind": "Spaceship"}]), "unknown kind 'Spaceship'", None, None),
    ("a reference forward",
     document([{"id": 0, "kind": "EraseStmt", "rootOp": 1}]),
     "node 1 is not defined before it is used", None, None),
    ("a wrong category",
     document([{"id": 0, "kind": "CompoundStmt", "children": []},
               {"id": 1, "kind": "EraseStmt", "rootOp": 0}]),
     "node 0 is CompoundStmt, not an expression", None, None),
    ("a benefit too large",
     document([{"id": 0, "kind": "CompoundStmt", "children": []},
               {"id": 1, "kind": "PatternDecl", "name": None, "benefit": 70000,
                "recursion": False, "body": 0}]),
     "benefit 70000 is above 65535", None, None),
    ("deep nesting", "[" * 100000 + "]" * 100000, "deeper than 1024 levels", 1, 1025),
]


def located(text, needle):
    """The 1-based line and byte column where `needle` first stands in `text`."""
    offset = text.encode().index(needle.encode())
    before = text.encode()[:offset]
    return before.count(b"\n") + 1, offset - (before.rfind(b"\n") + 1) + 1


@pytest.mark.parametrize("text, message, line, column",
                         [pytest.param(*case[1:], id=case[0]) for case in FAULTS])
def test_faults_raise_with_their_place(context, text, message, line, column):
    with pytest.raises(tesk_ast.Error) as caught:
        tesk_ast.read_json(context, text)
    error = caught.value
    assert isinstance(error, ValueError) and error.message == str(error)
    if message:
        assert message in error.message
    if line is not None:
        assert (error.line, error.column) == (line, column)


def test_a_fault_is_located_at_its_value(context):
    text = document([{"id": 0, "kind": "CompoundStmt", "children": []},
                     {"id": 1, "kind": "EraseStmt", "rootOp": 0}])
    with pytest.raises(tesk_ast.Error) as caught:
        tesk_ast.read_json(context, text)
    line, column = located(text, '"rootOp": 0')
    assert (caught.value.line, caught.value.column) == (line, column + len('"rootOp": '))
    assert caught.value.message.startswith("nodes[1].rootOp: ")
    # The context stays usable, and its handler is the one it had.
    assert tesk_ast.read_json(context, document([{"id": 0, "kind": "Module", "children": []}]))


def test_ranges_into_the_json_text_itself(context):
    # The text names itself as the buffer its ranges point into. Without sources it is the
    # read's alone and the range reads as None; with them, a copy they own holds it.
    text = document([{"id": 0, "kind": "Module", "children": [],
                      "range": {"buffer": 0, "begin": 2, "end": 2, "line": 2, "column": 1}}],
                    buffers=["<json>"])
    assert tesk_ast.read_json(context, "".join(list(text))).range is None
    sources = tesk_ast.SourceManager()
    module = tesk_ast.read_json(context, "".join(list(text)), sources=sources)
    assert module.range == (1, 2, 2) and sources.buffer_name(1) == "<json>"
    assert sources.buffer_text(1) == text


def test_wrong_argument_types(context):
    with pytest.raises(TypeError):
        tesk_ast.read_json(context, 42)
    with pytest.raises(TypeError):
        tesk_ast.read_json(None, "{}")
    assert tesk_ast.read_json(context, document([{"id": 0, "kind": "Module", "children": []}])
                              .encode()).kind == "Module"
    with pytest.raises(tesk_ast.Error):
        tesk_ast.read_json(context, b"\xff\xfe{")


def test_a_million_deep_chain(context):
    value = tesk_ast.ValueType.get(context)
    node = tesk_ast.AttributeExpr.create(context, "0")
    depth = 10 ** 6
    for _ in range(depth):
        node = tesk_ast.MemberAccessExpr.create(context, value, "m", node)
    count = 0
    for count, _ in enumerate(tesk_ast.walk(node), 1):
        pass
    assert count == depth + 1
    assert tesk_ast.traverse(node, lambda n: None) == tesk_ast.WalkStatus.COMPLETED
    with tesk_ast.Context() as other:
        copy = tesk_ast.clone(other, node)
        assert tesk_ast.is_structurally_equal(node, copy)
        assert tesk_ast.structural_hash(node) == tesk_ast.structural_hash(copy)
        text = tesk_ast.write_json(node)
        again = tesk_ast.read_json(other, text)
        assert tesk_ast.describe_first_difference(node, again) is None
    # Each line of the dump is indented by its depth: far past any memory, so it raises.
    with pytest.raises(ValueError, match="max_bytes"):
        tesk_ast.dump(node)
    with pytest.raises(ValueError, match="max_bytes"):
        tesk_ast.dump(node, max_bytes=1000)


def test_types_whose_text_outgrows_memory_raise(context):
    shared = tesk_ast.ValueType.get(context)
    for _ in range(80):
        shared = tesk_ast.TupleType.get(context, [shared, shared])
    with pytest.raises(ValueError, match="longer than"):
        str(shared)
    deep = tesk_ast.ValueType.get(context)
    for _ in range(10 ** 5):
        deep = tesk_ast.RangeType.get(context, deep)
    assert str(deep) == "Value" + "Range" * 10 ** 5
