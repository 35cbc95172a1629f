"""Trees of Tesk rewrite patterns from Python, on the tesk-ast library.

The classes of the node kinds, their fields and their creates come from the library's own
description of the kinds; this file adds what is written in Python: NodeVisitor.
"""

from ._core import *  # noqa: F401,F403
from ._core import Node, iter_child_nodes


class NodeVisitor:
    """Dispatches visit(node) to visit_<Kind>, falling back to the kind's categories in the
    order of its classes (visit_Expr, then visit_Stmt, ...; visit_Node last) and then to
    generic_visit, which visits the node's children."""

    def visit(self, node):
        return self._method_for(type(node))(node)

    def generic_visit(self, node):
        for child in iter_child_nodes(node):
            self.visit(child)

    def _method_for(self, cls):
        cache = self.__dict__.setdefault("_visit_methods", {})
        method = cache.get(cls)
        if method is None:
            method = self.generic_visit
            for base in cls.__mro__:
                found = getattr(self, "visit_" + base.__name__, None)
                if found is not None:
                    method = found
                    break
                if base is Node:
                    break
            cache[cls] = method
        return method
