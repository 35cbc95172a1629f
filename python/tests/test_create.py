"""Creates from Python: every kind, its arguments checked before the library sees them."""
import pytest

import tesk_ast
from conftest import kind_classes


def copy_type(ctx, ty, memo):
    """The same type obtained in `ctx` through the types' gets."""
    if ty is None:
        return None
    if ty not in memo:
        if isinstance(ty, tesk_ast.RangeType):
            memo[ty] = tesk_ast.RangeType.get(ctx, copy_type(ctx, ty.element, memo))
        elif isinstance(ty, tesk_ast.TupleType):
            memo[ty] = tesk_ast.TupleType.get(
                ctx, [copy_type(ctx, e, memo) for e in ty.elements], ty.names)
        elif isinstance(ty, tesk_ast.OperationType):
            memo[ty] = tesk_ast.OperationType.get(ctx, ty.name)
        else:
            memo[ty] = type(ty).get(ctx)
    return memo[ty]


def rebuild(ctx, node, memo):
    """The node made again in `ctx` through its kind's create, every field given by name."""
    if node is None or isinstance(node, str):
        return node
    if node not in memo:
        arguments = {}
        for field in node._fields:
            value = getattr(node, field)
            if isinstance(value, tuple):
                value = tuple(rebuild(ctx, item, memo) for item in value)
            elif isinstance(value, tesk_ast.Type):
                value = copy_type(ctx, value, memo)
            elif isinstance(value, tesk_ast.Node):
                value = rebuild(ctx, value, memo)
            arguments[field] = value
        memo[node] = type(node).create(ctx, **arguments)
    return memo[node]


def test_every_kind_created_equals_the_tree_read(example):
    module, _ = example
    with tesk_ast.Context() as ctx:
        memo = {}
        made = rebuild(ctx, module, memo)
        assert {type(node) for node in memo if isinstance(node, tesk_ast.Node)} == \
            set(kind_classes())
        assert tesk_ast.describe_first_difference(module, made) is None
        assert tesk_ast.is_structurally_equal(module, made)
        assert tesk_ast.structural_hash(module) == tesk_ast.structural_hash(made)
        assert tesk_ast.write_json(made) == tesk_ast.write_json(module)


def test_positional_arguments_follow_the_signature(context):
    value = tesk_ast.ValueType.get(context)
    attr = tesk_ast.AttributeExpr.create(context, "10 : i32")
    var = tesk_ast.VariableDecl.create(context, "width", value, attr)
    assert (var.name, var.type, var.initExpr, var.constraints, var.docComment) == \
        ("width", value, attr, (), None)
    assert str(attr.type) == "Attr"
    assert "create(context, name, type, initExpr=None, constraints=(), docComment=None)" in \
        tesk_ast.VariableDecl.create.__doc__
    documented = tesk_ast.OpNameDecl.create(context, "calc.mul", docComment="")
    assert documented.docComment == "" and documented.name == "calc.mul"
    assert tesk_ast.OpNameDecl.create(context).name is None
    pattern = tesk_ast.PatternDecl.create(context, tesk_ast.CompoundStmt.create(context),
                                          benefit=65535, recursion=True)
    assert (pattern.benefit, pattern.recursion, pattern.name) == (65535, True, None)


def test_derived_types_are_checked(context):
    value = tesk_ast.ValueType.get(context)
    attr_type = tesk_ast.AttributeType.get(context)
    elements = [tesk_ast.AttributeExpr.create(context, "1"), tesk_ast.TypeExpr.create(context, "i8")]
    pair = tesk_ast.TupleType.get(context, [attr_type, tesk_ast.TypeType.get(context)], ["a", "b"])
    tuple_expr = tesk_ast.TupleExpr.create(context, pair, elements)
    assert tuple_expr.type is pair and tuple_expr.elements == tuple(elements)
    unnamed = tesk_ast.TupleExpr.create(context, elements=elements)
    assert str(unnamed.type) == "Tuple<Attr, Type>"
    with pytest.raises(ValueError, match="type given differs"):
        tesk_ast.AttributeExpr.create(context, "1", type=value)
    with pytest.raises(ValueError, match="type given differs"):
        tesk_ast.TupleExpr.create(context, tesk_ast.TupleType.get(context, [value, value]),
                                  elements)
    with pytest.raises(ValueError, match="2 elements for 1"):
        tesk_ast.TupleExpr.create(context, pair, elements[:1])


def make_misuse_cases():
    """(what, call, exception, text the message holds): each call must raise, never crash."""
    def with_context(fn):
        return fn

    cases = [
        ("no context", lambda ctx, other: tesk_ast.LetStmt.create(None, None), TypeError,
         "must be a Context"),
        ("a required child missing", lambda ctx, other: tesk_ast.LetStmt.create(ctx), TypeError,
         "missing argument varDecl"),
        ("None for a required child", lambda ctx, other: tesk_ast.EraseStmt.create(ctx, None),
         TypeError, "rootOp must be a Expr"),
        ("a statement where an expression is required",
         lambda ctx, other: tesk_ast.EraseStmt.create(ctx, tesk_ast.CompoundStmt.create(ctx)),
         TypeError, "rootOp must be a Expr"),
        ("an expression where a VariableDecl is required",
         lambda ctx, other: tesk_ast.LetStmt.create(ctx, tesk_ast.TypeExpr.create(ctx, "i1")),
         TypeError, "varDecl must be a VariableDecl"),
        ("a declaration in a list of statements",
         lambda ctx, other: tesk_ast.CompoundStmt.create(ctx, [tesk_ast.OpNameDecl.create(ctx)]),
         TypeError, "children must be a Stmt"),
        ("an expression as a constraint use",
         lambda ctx, other: tesk_ast.VariableDecl.create(
             ctx, "v", None, constraints=[tesk_ast.TypeExpr.create(ctx, "i1")]),
         TypeError, "constraints must be a ConstraintDecl"),
        ("a str for a list",
         lambda ctx, other: tesk_ast.Module.create(ctx, "abc"), TypeError,
         "children must be a sequence"),
        ("an int for a text",
         lambda ctx, other: tesk_ast.TypeExpr.create(ctx, 3), TypeError, "value must be a str"),
        ("an int for a flag",
         lambda ctx, other: tesk_ast.PatternDecl.create(
             ctx, tesk_ast.CompoundStmt.create(ctx), recursion=1), TypeError,
         "recursion must be a bool"),
        ("a benefit out of range",
         lambda ctx, other: tesk_ast.PatternDecl.create(
             ctx, tesk_ast.CompoundStmt.create(ctx), benefit=65536), ValueError,
         "0 to 65535"),
        ("a huge benefit",
         lambda ctx, other: tesk_ast.PatternDecl.create(
             ctx, tesk_ast.CompoundStmt.create(ctx), benefit=2 ** 80), ValueError, "0 to 65535"),
        ("a str for a type",
         lambda ctx, other: tesk_ast.VariableDecl.create(ctx, "v", "Value"), TypeError,
         "type must be a type"),
        ("a node of another context",
         lambda ctx, other: tesk_ast.EraseStmt.create(ctx, tesk_ast.TypeExpr.create(other, "i1")),
         ValueError, "another context"),
        ("a type of another context",
         lambda ctx, other: tesk_ast.VariableDecl.create(ctx, "v", tesk_ast.ValueType.get(other)),
         ValueError, "another context"),
        ("a tuple element of another context",
         lambda ctx, other: tesk_ast.TupleType.get(ctx, [tesk_ast.ValueType.get(other)]),
         ValueError, "another context"),
        ("a range type that is not one",
         lambda ctx, other: tesk_ast.RangeExpr.create(ctx, tesk_ast.ValueType.get(ctx)),
         TypeError, "RangeType"),
        ("native input types for fewer inputs",
         lambda ctx, other: tesk_ast.UserConstraintDecl.create(
             ctx, "C", tesk_ast.TupleType.get(ctx), nativeInputTypes=["int"]),
         ValueError, "1 texts for 0 inputs"),
        ("an unknown argument",
         lambda ctx, other: tesk_ast.TypeExpr.create(ctx, "i1", colour="red"), TypeError,
         "no argument named 'colour'"),
        ("an argument given twice",
         lambda ctx, other: tesk_ast.TypeExpr.create(ctx, "i1", value="i2"), TypeError,
         "given twice"),
        ("too many arguments",
         lambda ctx, other: tesk_ast.TypeConstraintDecl.create(ctx, None, None), TypeError,
         "takes 1 arguments"),
        ("a range without an element",
         lambda ctx, other: tesk_ast.RangeType.get(ctx, None), TypeError, "not None"),
        ("names that do not fit the elements",
         lambda ctx, other: tesk_ast.TupleType.get(ctx, [tesk_ast.ValueType.get(ctx)], ["a", "b"]),
         ValueError, "2 names for 1"),
        ("a str for a node",
         lambda ctx, other: tesk_ast.dump("Module"), TypeError, "must be a node"),
        ("a walk of a type",
         lambda ctx, other: tesk_ast.walk(tesk_ast.ValueType.get(ctx)), TypeError,
         "must be a node"),
        ("a traverse callback returning a number",
         lambda ctx, other: tesk_ast.traverse(tesk_ast.Module.create(ctx), lambda node: 3),
         TypeError, "WalkAction"),
        ("a source range past the buffer",
         lambda ctx, other: tesk_ast.render_diagnostic(tesk_ast.SourceManager(), "m", (1, 0, 1)),
         IndexError, "no buffer 1"),
        ("an unknown severity",
         lambda ctx, other: tesk_ast.render_diagnostic(tesk_ast.SourceManager(), "m",
                                                       severity="fatal"),
         ValueError, "severity"),
    ]
    return [pytest.param(call, error, text, id=what) for what, call, error, text in cases]


@pytest.mark.parametrize("call, error, text", make_misuse_cases())
def test_misuse_raises(call, error, text):
    with tesk_ast.Context() as ctx, tesk_ast.Context() as other:
        with pytest.raises(error, match=text):
            call(ctx, other)


def test_a_callback_exception_reaches_the_caller(context):
    module = tesk_ast.Module.create(context, [tesk_ast.OpNameDecl.create(context)])

    def pre(node):
        raise KeyError("from the callback")

    with pytest.raises(KeyError, match="from the callback"):
        tesk_ast.traverse(module, pre)
    assert len(list(tesk_ast.walk(module))) == 2


def test_types(context):
    value = tesk_ast.ValueType.get(context)
    assert value is tesk_ast.ValueType.get(context)
    assert str(value) == "Value"
    values = tesk_ast.RangeType.get(context, value)
    assert values is tesk_ast.RangeType.get(context, value) and values.element is value
    assert str(values) == "ValueRange"
    pair = tesk_ast.TupleType.get(context, [value, value], ["lhs", "rhs"])
    assert str(pair) == "Tuple<lhs: Value, rhs: Value>"
    assert pair.elements == (value, value) and pair.names == ("lhs", "rhs")
    assert pair is tesk_ast.TupleType.get(context, (value, value), ("lhs", "rhs"))
    assert pair is not tesk_ast.TupleType.get(context, [value, value])
    add = tesk_ast.OperationType.get(context, "calc.add")
    assert str(add) == "Op<calc.add>" and add.name == "calc.add"
    assert tesk_ast.OperationType.get(context).refine_with(add) is add
    assert isinstance(add, tesk_ast.Type) and not isinstance(add, tesk_ast.RangeType)
    assert value.refine_with(add) is None
