"""Checks an SVG that Graphviz drew from a tree's digraph.

  check_svg.py SVG NODES EDGES [--expected FILE] [--title FILE] [--shows TEXT] [--same-texts SVG2]

NODES and EDGES are the tree's distinct nodes and child references; the drawing must have one
node group per node (plus one for the left-out nodes when --shows names it) and one edge group
per reference. FILE holds hex lines: each must be the text of one line of some node's label
(--expected), or the graph's title (--title). Only elements Graphviz draws may appear, so a label
read as markup fails. With --same-texts, SVG2 (a committed drawing) must show the same texts in its
nodes and edges, however it is laid out.
"""
import argparse
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
DRAWN = {"svg", "g", "title", "polygon", "polyline", "path", "ellipse", "text"}


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def read_hex_lines(path):
    with open(path) as file:
        return [bytes.fromhex(line.strip()).decode("utf-8") for line in file if line.strip()]


def drawn_texts(root):
    """The texts of each node and edge group, in a sorted list."""
    texts = []
    for group in root.iter(SVG + "g"):
        if group.get("class") in ("node", "edge"):
            lines = ["".join(text.itertext()) for text in group.iter(SVG + "text")]
            texts.append(group.get("class") + ": " + "\n".join(lines))
    return sorted(texts)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("svg")
    parser.add_argument("nodes", type=int)
    parser.add_argument("edges", type=int)
    parser.add_argument("--expected")
    parser.add_argument("--title")
    parser.add_argument("--shows")
    parser.add_argument("--same-texts")
    args = parser.parse_args()

    root = ET.parse(args.svg).getroot()
    for element in root.iter():
        tag = element.tag.replace(SVG, "")
        if tag not in DRAWN:
            fail("an element Graphviz does not draw: <%s>" % tag)
    groups = {"node": [], "edge": [], "graph": []}
    for group in root.iter(SVG + "g"):
        if group.get("class") in groups:
            groups[group.get("class")].append(group)

    node_texts = set()
    for group in groups["node"]:
        for text in group.iter(SVG + "text"):
            node_texts.add("".join(text.itertext()))
    nodes = args.nodes + (1 if args.shows else 0)
    if len(groups["node"]) != nodes:
        fail("%d node groups for %d vertices" % (len(groups["node"]), nodes))
    if len(groups["edge"]) != args.edges:
        fail("%d edge groups for %d child references" % (len(groups["edge"]), args.edges))
    if args.shows and args.shows not in node_texts:
        fail("no node shows %r" % args.shows)
    if args.expected:
        for line in read_hex_lines(args.expected):
            if line not in node_texts:
                fail("no label line reads %r" % line)
    if args.title:
        (title,) = read_hex_lines(args.title)
        shown = [t.text for g in groups["graph"] for t in g.findall(SVG + "title")]
        if shown != [title]:
            fail("the graph's title is %r, not %r" % (shown, title))
    if args.same_texts:
        other = drawn_texts(ET.parse(args.same_texts).getroot())
        if other != drawn_texts(root):
            fail("%s does not show what %s shows: draw it again" % (args.same_texts, args.svg))
    print("ok: %s: %d nodes, %d edges" % (args.svg, len(groups["node"]), len(groups["edge"])))


main()
