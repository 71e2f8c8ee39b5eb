#!/usr/bin/env python3
"""Prints the include graph between the source folders and checks that it follows the layers.

The layers are the folders of ZELVORIN_LAYERS in CMakeLists.txt, from the bottom up; app/ (the
programs' main files) sits above them all. A file may include headers of its own folder and of
folders below it. The build already refuses an upward include in the layer libraries (their
include path holds only the folders below); this check also covers the windows, which the GUI
library compiles with the whole tree in view, and it looks for cycles in the folder graph.

It also checks that the per-format choices stay in their tables: outside the files named in
FORMAT_TABLES, no code names a volume-format partition type (TypeFat16, TypeNtfs, ...) or
indexes by a VolumeFamily; it asks the facts of formats/PartitionTypes.h or calls its layer's
table of procedures.

    tools/check_layers.py            # the graph, then "layers: ok" or each fault; status 1 on a fault
    tools/check_layers.py --quiet    # only the faults
"""
import collections
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/[^"]+"', re.M)


# The one place per layer that chooses by volume format.
FORMAT_TABLES = {
    "formats/PartitionTypes.h",    # the facts of each partition type
    "platform/VolumeFiles.cpp",    # the volume files of each format
    "disk/VolumeGeometry.cpp",     # boot-sector geometry and copy layout of each format
    "imaging/FileSystems.cpp",     # the engines' procedures, looked up by format
    "operations/FileSystemTables.cpp",
}
FORMAT_TEST = re.compile(
    r"\b(TypeFat12|TypeFat16Small|TypeFat16|TypeNtfs|TypeFat32|TypeFat32Lba|VolumeFamily::\w+)\b")


def format_tests(folders):
    """Lines outside FORMAT_TABLES that choose by volume format."""
    found = []
    for folder in folders:
        path = os.path.join(ROOT, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            relative = f"{folder}/{name}"
            if not name.endswith((".h", ".cpp")) or relative in FORMAT_TABLES:
                continue
            lines = open(os.path.join(path, name), encoding="utf-8", errors="replace").read().splitlines()
            for number, line in enumerate(lines, 1):
                code = line.split("//", 1)[0]
                if FORMAT_TEST.search(code):
                    found.append(f"format test outside the tables: {relative}:{number}: {line.strip()}")
    return found


def layer_order():
    text = open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8").read()
    m = re.search(r"set\(ZELVORIN_LAYERS\s+([^)]*)\)", text)
    if not m:
        sys.exit("check_layers: no set(ZELVORIN_LAYERS ...) in CMakeLists.txt")
    return m.group(1).split() + ["app"]


def folder_edges(folders):
    edges = collections.defaultdict(list)  # (from, to) -> [file, ...]
    for folder in folders:
        path = os.path.join(ROOT, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            if not name.endswith((".h", ".cpp")):
                continue
            text = open(os.path.join(path, name), encoding="utf-8", errors="replace").read()
            for target in sorted(set(INCLUDE.findall(text))):
                if target != folder and target in folders:
                    edges[(folder, target)].append(f"{folder}/{name}")
    return edges


def cycles(folders, edges):
    """Strongly connected components with more than one folder (Tarjan)."""
    graph = collections.defaultdict(set)
    for a, b in edges:
        graph[a].add(b)
    index, low, on_stack, stack, found = {}, {}, set(), [], []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in graph[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for v in folders:
        if v not in index:
            visit(v)
    return found


def main():
    quiet = "--quiet" in sys.argv[1:]
    order = layer_order()
    rank = {folder: i for i, folder in enumerate(order)}
    edges = folder_edges(order)
    faults = []
    for (a, b), files in sorted(edges.items()):
        if rank[b] > rank[a]:
            faults.append(f"upward include {a}/ -> {b}/ in {', '.join(files)}")
    for component in cycles(order, edges):
        faults.append("cycle between folders: " + " ".join(component))
    faults += format_tests(order)
    if not quiet:
        for folder in reversed(order):
            below = sorted((b for (a, b) in edges if a == folder), key=lambda f: -rank[f])
            counts = ", ".join(f"{b} {len(edges[(folder, b)])}" for b in below)
            print(f"{folder:>10}/ -> {counts if counts else '(nothing)'}")
    for fault in faults:
        print(fault)
    if faults:
        return 1
    if not quiet:
        print("layers: ok (" + " < ".join(order) + ")")
    return 0


if __name__ == "__main__":
    sys.exit(main())
