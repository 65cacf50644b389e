#!/usr/bin/env python3
"""Keeps the layer list of docs/design.md equal to the folders of src/: the
folders in the order of CMakeLists.txt's ZVORN_LAYERS (keycomp beside them,
last), and under each folder every module of it (the stem of each .cpp and
.h file) once, and nothing that is not there.

usage: check_layer_list.py <source dir>
"""
import os
import re
import sys


def main():
    root = sys.argv[1]
    text = open(os.path.join(root, "docs", "design.md")).read()
    start = text.find("### The layer list")
    if start < 0:
        print("design.md has no layer list")
        return 1
    body = text[start:]
    end = body.find("\n## ")
    body = body[: end if end >= 0 else len(body)]
    listed = {}
    order = []
    folder = None
    for line in body.splitlines():
        m = re.match(r"\s*\d+\. \*\*(\w+)\*\*", line)
        if m:
            folder = m.group(1)
            order.append(folder)
            listed[folder] = []
            continue
        m = re.match(r"\s*- `(\w+)`", line)
        if m and folder is not None:
            listed[folder].append(m.group(1))
    m = re.search(r"Beside them, \*\*keycomp\*\*[^:]*:(.*?)(?:\n\n|$)", body, re.S)
    if m:
        order.append("keycomp")
        listed["keycomp"] = re.findall(r"`(\w+)`", m.group(1))
    cmake = open(os.path.join(root, "CMakeLists.txt")).read()
    layers = re.search(r"set\(ZVORN_LAYERS ([^)]*)\)", cmake).group(1).split()
    faults = []
    if order != layers + ["keycomp"]:
        faults.append(f"folders listed {order}, built {layers} and keycomp")
    src = os.path.join(root, "src")
    folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    for d in folders:
        if d not in listed:
            faults.append(f"folder src/{d} is not in the layer list")
            continue
        stems = sorted({os.path.splitext(f)[0] for f in os.listdir(os.path.join(src, d))
                        if f.endswith((".cpp", ".h"))})
        names = listed[d]
        for stem in stems:
            if names.count(stem) != 1:
                faults.append(f"src/{d}/{stem} is listed {names.count(stem)} times")
        for name in names:
            if name not in stems:
                faults.append(f"{d}/{name} is listed but not in src/{d}")
    for d in listed:
        if d not in folders:
            faults.append(f"{d} is listed but src/{d} does not exist")
    if len(folders) < 5:
        faults.append(f"only {len(folders)} folders under src/")
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
