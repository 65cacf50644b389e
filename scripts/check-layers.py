#!/usr/bin/env python3
"""Checks the layers of the linked pager, reading the object files of a build
with nm: which module uses a symbol that which module defines.

A module is a source file of src/ (src/display/scroll.cpp is display/scroll);
its folder is its layer, and the layers' order, bottom first, is the
ZVORN_LAYERS list of CMakeLists.txt. The check fails when
- a module uses a symbol defined in a folder above its own,
- a file includes a header of a folder above its own, or
- modules call each other round in a circle (a strongly connected group of
  the call graph) of more than MAX_CIRCLE files, or one that spans folders.
Registered function pointers are the way for a lower layer to reach a higher
one: taking no symbol of the higher layer, they make no arrow here.

usage: scripts/check-layers.py <build dir>
"""
import os
import re
import subprocess
import sys

MAX_CIRCLE = 4


def layer_order(root):
    text = open(os.path.join(root, "CMakeLists.txt")).read()
    m = re.search(r"set\(ZVORN_LAYERS ([^)]*)\)", text)
    if not m:
        sys.exit("check-layers: no ZVORN_LAYERS list in CMakeLists.txt")
    return m.group(1).split()


def object_files(build, layers):
    found = {}
    cmake = os.path.join(build, "CMakeFiles")
    # Only the layers' own libraries and the program: a build folder may
    # still hold the objects of targets that no longer exist.
    targets = {f"zvorn_{layer}.dir" for layer in layers} | {"zvorn.dir"}
    for target in os.listdir(cmake) if os.path.isdir(cmake) else []:
        if target not in targets:
            continue
        for dirpath, _, files in os.walk(os.path.join(cmake, target)):
            for f in files:
                if not f.endswith(".cpp.o"):
                    continue
                path = os.path.join(dirpath, f)
                rel = path.split(os.sep + "src" + os.sep, 1)
                if len(rel) != 2:
                    continue
                module = rel[1][: -len(".cpp.o")]
                if module.split("/")[0] in layers:
                    found[module] = path
    return found


def symbols(path, defined):
    args = ["nm", "-P", "--defined-only" if defined else "--undefined-only", path]
    out = subprocess.run(args, capture_output=True, text=True, check=True).stdout
    result = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2:
            continue
        name, kind = parts[0], parts[1]
        # Weak and inline definitions (W, V, u) belong to every file that
        # uses them; only a file's own strong definitions count.
        if defined and kind not in "TDBRCG":
            continue
        result.add(name)
    return result


def circles(graph):
    """The strongly connected groups of more than one module (Tarjan)."""
    index, low, stack, on, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in graph.get(v, ()):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return groups


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    layers = layer_order(root)
    objects = object_files(sys.argv[1], layers)
    if len(objects) < len(layers):
        print(f"check-layers: only {len(objects)} object files found under {sys.argv[1]}")
        return 2
    owner = {}
    for module, path in objects.items():
        for name in symbols(path, True):
            owner[name] = module
    graph, uses, faults = {}, {}, []
    for module, path in sorted(objects.items()):
        for name in symbols(path, False):
            target = owner.get(name)
            if target is None or target == module:
                continue
            graph.setdefault(module, set()).add(target)
            uses.setdefault((module, target), []).append(name)
    rank = {layer: i for i, layer in enumerate(layers)}
    arrows = 0
    for (a, b), names in sorted(uses.items()):
        arrows += 1
        if rank[b.split("/")[0]] > rank[a.split("/")[0]]:
            shown = ", ".join(sorted(demangle(names))[:6])
            faults.append(f"{a} calls up into {b}: {shown}")
    faults += upward_includes(root, rank)
    for group in circles(graph):
        folders = {m.split("/")[0] for m in group}
        if len(group) > MAX_CIRCLE or len(folders) > 1:
            faults.append(f"circle of {len(group)} modules: {' '.join(group)}")
    for f in faults:
        print("check-layers: " + f)
    if faults:
        return 1
    print(f"check-layers: {len(objects)} modules, {arrows} arrows, all pointing down the layers")
    return 0


def upward_includes(root, rank):
    faults = []
    src = os.path.join(root, "src")
    for folder in sorted(rank):
        path = os.path.join(src, folder)
        for name in sorted(os.listdir(path)) if os.path.isdir(path) else []:
            if not name.endswith((".cpp", ".h")):
                continue
            for line in open(os.path.join(path, name), errors="replace"):
                m = re.match(r'\s*#\s*include\s*"(([a-z_]+)/[^"]*)"', line)
                if m and m.group(2) in rank and rank[m.group(2)] > rank[folder]:
                    faults.append(f"{folder}/{name} includes {m.group(1)}")
    return faults


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True)
    return [n.split("(")[0] for n in out.stdout.splitlines()] if out.returncode == 0 else names


if __name__ == "__main__":
    sys.exit(main())
