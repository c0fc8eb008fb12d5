#!/usr/bin/env python3
"""Keeps the folders of the product code layered.

Every #include of a file of the tree is resolved as the compiler resolves it
(the including file's folder first, then the include roots the CMake lists
hand to the targets) and becomes an edge between two folders: the top folders,
with console/ split into its subfolders. The check fails when

  - the folders' edges form a cycle, or
  - a folder includes one on a higher floor than its own, or one on its own
    floor (the folders of one floor know nothing of each other), or
  - a folder of the product code is on no floor (a new folder takes its place
    here first).

Tests, benchmarks and fuzz targets may include anything and are not read.

    python3 scripts/check-layers.py [--root DIR] [--verbose]

Exit code 0 when the tree keeps its layers, 1 with every offending include
(file:line, the folders and why) otherwise.
"""

import argparse
import os
import re
import sys
from collections import defaultdict

# The floors, lowest first. A folder may include folders of lower floors only.
FLOORS = [
    # Header-only: the base types every deliverable shares (the identifier
    # K_GUID, the result code KRESULT, the IKUnknown base) and the pure
    # interfaces between the deliverables. It stands on nothing of ours, so
    # that every other folder can speak in its types.
    ["interfaces"],
    # Our stand-ins for the operating system's services: plug-in factories,
    # bundles, the host's timer, the MIDI layer (platform/midi, with its own
    # export header and the one MIDI framer). It serves everything above and
    # may use only the base types.
    ["platform"],
    # The COM footing (reference counts, plug-in instances, UTF-16 strings)
    # and small helpers over the platform.
    ["utilities"],
    # The application server (GUI-thread marshalling, foreign windows) and
    # the MIDI transport (ports with persistent identities over the MIDI
    # layer): two libraries that know nothing of each other.
    ["appserver", "transport"],
    # Parameter memory access: proxies, notifiers and observers of the memory
    # interface, marshalled through the application server.
    ["memapi"],
    # The core library's export header, which every console folder takes.
    ["console"],
    # The memory map model: definition files, the block map, messages, the
    # bulk engine. It knows the remote surface only through IRemoteSurface.
    ["console/model"],
    # Library files and the remote control surface: both work on the model;
    # the surface reaches the service's bank table through IRemoteVoiceBanks.
    ["console/files", "console/remote"],
    # The parameter memory service: owns the maps, gives the multi map its
    # surface, reads and writes documents, talks to the ports.
    ["console/service"],
    # The control widgets (bound through memapi) and the editor component
    # (which starts the service): neither knows the other.
    ["widgets", "genericeditor"],
    # The add-ons: pages and dialogs made of widgets over the service.
    ["addons"],
    # The virtual instrument, the widget gallery and the artwork generator:
    # programs and test peers that may use any library.
    ["tools"],
    # The host program: loads the component and offers the virtual
    # instrument's ports.
    ["host"],
]

# Folders outside the product code.
NOT_PRODUCT = {"tests", "fuzz", "bench", "data", "scripts", "cmake", ".ci", ".git"}

# Include roots besides the including file's own folder, as the CMake lists
# set them: the top of the tree, the core library's folder and the virtual
# instrument's (both public include folders of their targets).
INCLUDE_ROOTS = ["", "console", "tools/virtual-instrument"]

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')


def folder_of(path):
    """The folder a file of the tree counts in."""
    parts = path.split("/")
    if parts[0] == "console" and len(parts) > 2:
        return "console/" + parts[1]
    return parts[0]


def product_files(root):
    for top in sorted(os.listdir(root)):
        full = os.path.join(root, top)
        if top in NOT_PRODUCT or top.startswith("build") or not os.path.isdir(full):
            continue
        for dirpath, dirnames, filenames in os.walk(full):
            dirnames[:] = sorted(d for d in dirnames if not d.startswith("build") and not d.endswith("_autogen"))
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")


def resolve(root, including, target):
    """The tree path an include names, or None for a file outside the tree."""
    here = os.path.dirname(including)
    for base in [here] + INCLUDE_ROOTS:
        candidate = os.path.normpath(os.path.join(base, target)).replace(os.sep, "/")
        if candidate.startswith("../"):
            continue
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def edges_of(root):
    """{(from folder, to folder): [(file, line, include text)]} between different folders."""
    edges = defaultdict(list)
    for path in product_files(root):
        with open(os.path.join(root, path), encoding="latin-1") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = resolve(root, path, m.group(1))
                if target is None:
                    continue
                a, b = folder_of(path), folder_of(target)
                if a != b:
                    edges[(a, b)].append((path, number, m.group(1)))
    return edges


def find_cycles(nodes, edges):
    """The strongly connected components with more than one folder (Tarjan)."""
    graph = defaultdict(set)
    for a, b in edges:
        graph[a].add(b)
    index, low, stack, on_stack, result = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph[v]):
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
                result.append(sorted(component))

    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--verbose", action="store_true", help="list every edge between folders")
    args = parser.parse_args()
    root = os.path.abspath(args.root)

    floor_of = {}
    for level, folders in enumerate(FLOORS):
        for folder in folders:
            floor_of[folder] = level

    edges = edges_of(root)
    nodes = {folder_of(p) for p in product_files(root)}
    problems = []

    for folder in sorted(nodes - floor_of.keys()):
        problems.append(f"{folder}/: on no floor; give it one in {os.path.relpath(__file__, root)}")

    for (a, b), sites in sorted(edges.items()):
        if a not in floor_of or b not in floor_of:
            continue
        if floor_of[b] < floor_of[a]:
            continue
        why = "a higher floor" if floor_of[b] > floor_of[a] else "the same floor"
        for path, number, text in sites:
            problems.append(f'{path}:{number}: #include "{text}": {a} may not include {b} ({why})')

    for component in find_cycles(nodes, edges.keys()):
        inside = [f"{a} -> {b}" for (a, b) in sorted(edges) if a in component and b in component]
        problems.append("include cycle between " + ", ".join(component) + ": " + "; ".join(inside))

    if args.verbose:
        for (a, b), sites in sorted(edges.items()):
            print(f"{a} -> {b} ({len(sites)})")

    if problems:
        print("Layering check failed:", file=sys.stderr)
        for p in problems:
            print("  " + p, file=sys.stderr)
        return 1
    print(f"Layering check: {len(nodes)} folders, {len(edges)} edges between them, no cycle, none climbs.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
