#!/usr/bin/env python3
"""The Python module's speed against Python's own, medians of interleaved rounds:

- read_json of the benchmarks' 10^5-node module's JSON vs json.loads of the same text;
- iterating walk over that module vs ast.walk over a Python module of as many nodes
  (ast.parse of generated code).

    bench_python.py MODULE_JSON [--rounds N]

Run it with Debian's python3 and the built package on PYTHONPATH (scripts/run-benchmarks.sh
does); MODULE_JSON comes from build/bench/bench/tesk_ast_module_json 100000 FILE.
"""
import argparse
import ast
import gc
import json
import statistics
import time

import tesk_ast


def python_module_of(nodes):
    """Python source whose ast.walk meets at least `nodes` nodes, and the count it meets."""
    line = "x{0} = a{0} + b * (c - d) if e else f(g, h)\n"
    per_line = sum(1 for _ in ast.walk(ast.parse(line.format(0)))) - 1  # the Module
    lines = (nodes + per_line - 1) // per_line
    tree = ast.parse("".join(line.format(i) for i in range(lines)))
    return tree, sum(1 for _ in ast.walk(tree))


def timed(fn):
    gc.collect()
    gc.disable()
    try:
        start = time.perf_counter()
        fn()
        return time.perf_counter() - start
    finally:
        gc.enable()


def compare(name, ours, theirs, rounds, goal):
    """Runs both `rounds` times, interleaved, and prints the ratio of the medians."""
    ours_times, theirs_times = [], []
    ours(), theirs()  # warm up
    for _ in range(rounds):
        ours_times.append(timed(ours))
        theirs_times.append(timed(theirs))
    ratios = sorted(o / t for o, t in zip(ours_times, theirs_times))
    ratio = statistics.median(ours_times) / statistics.median(theirs_times)
    print("%s: %.3f ms vs %.3f ms, ratio %.2fx (per round %.2f-%.2f; goal <= %.1fx: %s)" % (
        name, 1e3 * statistics.median(ours_times), 1e3 * statistics.median(theirs_times), ratio,
        ratios[0], ratios[-1], goal, "met" if ratio <= goal else "not met"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("module_json")
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()
    text = open(args.module_json, encoding="utf-8").read()

    contexts = []

    def read():
        ctx = tesk_ast.Context()
        tesk_ast.read_json(ctx, text)
        contexts.append(ctx)

    def loads():
        json.loads(text)

    compare("read_json vs json.loads (%d bytes)" % len(text.encode()), read, loads, args.rounds,
            0.5)
    for ctx in contexts:
        ctx.close()

    with tesk_ast.Context() as ctx:
        root = tesk_ast.read_json(ctx, text)
        nodes = sum(1 for _ in tesk_ast.walk(root))
        tree, python_nodes = python_module_of(nodes)

        def walk():
            for _ in tesk_ast.walk(root):
                pass

        def python_walk():
            for _ in ast.walk(tree):
                pass

        compare("walk (%d nodes) vs ast.walk (%d nodes)" % (nodes, python_nodes), walk,
                python_walk, args.rounds, 0.5)


if __name__ == "__main__":
    main()
