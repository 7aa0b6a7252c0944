#!/usr/bin/env python3
"""The include graph between the driver's folders, from the #include lines of driver/.

    scripts/include-graph.py [driver-folder]

Prints one line per folder with the folders it includes, then every cycle between folders; the exit
status is 1 when there is one.
"""
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "driver")
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
edges = {}
for folder, _, files in os.walk(root):
    for name in files:
        if not name.endswith((".h", ".c", ".cpp")):
            continue
        path = os.path.join(folder, name)
        source = os.path.relpath(folder, root)
        for line in open(path, encoding="utf-8"):
            m = include.match(line)
            if not m:
                continue
            target = os.path.dirname(m.group(1)) or source
            if target != source:
                edges.setdefault(source, set()).add(target)
            edges.setdefault(source, set())

for folder in sorted(edges):
    print(f"{folder} -> {' '.join(sorted(edges[folder])) or '(none)'}")

# Cycles: strongly connected components of more than one folder (Tarjan).
index, low, stack, on, cycles = {}, {}, [], set(), []


def visit(v):
    index[v] = low[v] = len(index)
    stack.append(v)
    on.add(v)
    for w in edges.get(v, ()):
        if w not in index:
            visit(w)
            low[v] = min(low[v], low[w])
        elif w in on:
            low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        component = []
        while True:
            w = stack.pop()
            on.discard(w)
            component.append(w)
            if w == v:
                break
        if len(component) > 1:
            cycles.append(sorted(component))


for v in sorted(edges):
    if v not in index:
        visit(v)
for c in cycles:
    print("cycle: " + " <-> ".join(c))
print(f"{len(edges)} folders, {sum(len(e) for e in edges.values())} edges, {len(cycles)} cycles")
sys.exit(1 if cycles else 0)
