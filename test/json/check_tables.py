#!/usr/bin/env python3
"""Reads JSON files written by writeTreeJSON with Python's json module and checks the tables:
every entry's id is its index, every reference resolves to an earlier entry (children first),
and the root is a node. Exits 1 with the first fault found."""
import json
import sys

NODE_REFS = {"rootOp", "varDecl", "resultExpr", "body", "callable", "decl", "parentExpr",
             "nameDecl", "typeExpr", "initExpr", "value"}
NODE_LISTS = {"children", "replValues", "arguments", "operands", "resultTypes", "attributes",
              "elements", "inputs", "results"}
TYPE_REFS = {"type", "resultType"}


def fault(path, message):
    print(f"FAILED: {path}: {message}")
    sys.exit(1)


def check(path):
    with open(path, encoding="utf-8") as file:
        tree = json.load(file)
    if tree.get("format") != "tesk-ast" or tree.get("version") != 1:
        fault(path, "not a version 1 tesk-ast file")
    types, nodes = tree["types"], tree["nodes"]
    for index, entry in enumerate(types):
        if entry["id"] != index:
            fault(path, f"types[{index}] has id {entry['id']}")
        refs = [entry["element"]] if "element" in entry else entry.get("elements", [])
        for ref in refs:
            if ref is not None and not 0 <= ref < index:
                fault(path, f"types[{index}] refers to type {ref}, not an earlier one")
    for index, entry in enumerate(nodes):
        if entry["id"] != index:
            fault(path, f"nodes[{index}] has id {entry['id']}")
        refs = []
        for key, value in entry.items():
            if key in NODE_REFS and entry["kind"] != "AttributeExpr" and entry["kind"] != "TypeExpr":
                refs.append(value)
            elif key in NODE_LISTS:
                refs.extend(value)
            elif key == "constraints":
                refs.extend(ref["constraint"] for ref in value)
            elif key in TYPE_REFS and value is not None and not 0 <= value < len(types):
                fault(path, f"nodes[{index}].{key} is type {value} of {len(types)}")
        for ref in refs:
            if ref is not None and not 0 <= ref < index:
                fault(path, f"nodes[{index}] refers to node {ref}, not an earlier one")
    if not 0 <= tree["root"] < len(nodes):
        fault(path, f"root {tree['root']} is not a node")
    print(f"ok: {path}: {len(nodes)} nodes, {len(types)} types")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print("usage: check_tables.py FILE...")
        sys.exit(2)
    for argument in sys.argv[1:]:
        check(argument)
