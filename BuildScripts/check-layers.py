#!/usr/bin/env python3
"""Checks every `#include "..."` of the repository against Layers.txt.

    python3 BuildScripts/check-layers.py            # the checkout this script lies in
    python3 BuildScripts/check-layers.py --root DIR [--layers FILE]
    python3 BuildScripts/check-layers.py --cycles   # also print the module graph's cycles

A module is a folder named in Layers.txt; a file belongs to the longest module
path that prefixes it, its Tests/ folder included. The check fails (exit 1,
one line per fault) on:
  - a source file under a layered root (Runtime/, Platform/, ...) that belongs
    to no module;
  - an include of another module that the including module's line does not
    allow (a module's Tests/ folder may also include what its "<module>/Tests"
    line allows);
  - a module that allows a module of a higher layer;
  - a cycle between modules (production code only: Tests/ folders are leaves)
    that no "cycle" line of one layer declares.
It reads only the files git tracks (all files when the root is no git
checkout) and resolves an include against the root and the "include-dir"
folders of Layers.txt; includes that resolve to nothing (system headers) are
not modules and are skipped.
"""
import argparse
import os
import re
import subprocess
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".inl", ".def", ".c", ".cc", ".cpp", ".mm")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


class LayerList:
    def __init__(self):
        self.roots = []  # folders whose every source belongs to a module
        self.include_dirs = []
        self.layers = []  # [(name, [module...])]
        self.layer_of = {}  # module -> layer index
        self.allowed = {}  # module (or module/Tests) -> set of modules
        self.cycles = []  # [set of modules]
        self.errors = []


def parse_layers(path):
    """Reads Layers.txt (format described at its top)."""
    result = LayerList()
    pending = []  # (line number, module, [dependency names])
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            if words[0] == "root":
                result.roots.extend(w.rstrip("/") for w in words[1:])
            elif words[0] == "include-dir":
                result.include_dirs.extend(w.rstrip("/") for w in words[1:])
            elif words[0] == "layer":
                if len(words) != 2:
                    result.errors.append(f"{path}:{number}: 'layer' takes one name")
                    continue
                result.layers.append((words[1], []))
            elif words[0] == "cycle":
                if not result.layers:
                    result.errors.append(f"{path}:{number}: 'cycle' before any layer")
                    continue
                result.cycles.append((number, len(result.layers) - 1, set(words[1:])))
            elif ":" in line:
                module, deps = line.split(":", 1)
                module = module.strip().rstrip("/")
                if not result.layers:
                    result.errors.append(f"{path}:{number}: module {module} before any layer")
                    continue
                if module.endswith("/Tests"):
                    pending.append((number, module, deps.split()))
                    continue
                if module in result.layer_of:
                    result.errors.append(f"{path}:{number}: module {module} listed twice")
                    continue
                result.layers[-1][1].append(module)
                result.layer_of[module] = len(result.layers) - 1
                pending.append((number, module, deps.split()))
            else:
                result.errors.append(f"{path}:{number}: cannot read '{line}'")

    layer_index = {name: i for i, (name, _) in enumerate(result.layers)}
    for number, module, deps in pending:
        owner = module[: -len("/Tests")] if module.endswith("/Tests") else module
        if owner not in result.layer_of:
            result.errors.append(f"{path}:{number}: {module} names no listed module")
            continue
        allowed = set()
        for dep in deps:
            dep = dep.rstrip("/")
            if dep.startswith("@"):
                if dep[1:] not in layer_index:
                    result.errors.append(f"{path}:{number}: {module}: no layer {dep[1:]}")
                    continue
                allowed.update(result.layers[layer_index[dep[1:]]][1])
            elif dep in result.layer_of:
                allowed.add(dep)
            else:
                result.errors.append(f"{path}:{number}: {module}: {dep} is not a listed module")
        allowed.discard(owner)
        if not module.endswith("/Tests"):
            for dep in sorted(allowed):
                if result.layer_of[dep] > result.layer_of[module]:
                    result.errors.append(
                        f"{path}:{number}: {module} (layer {result.layers[result.layer_of[module]][0]}) "
                        f"may not include {dep} of the higher layer {result.layers[result.layer_of[dep]][0]}"
                    )
        result.allowed.setdefault(module, set()).update(allowed)

    cycles = []
    for number, layer, members in result.cycles:
        for member in sorted(members):
            if result.layer_of.get(member) != layer:
                result.errors.append(f"{path}:{number}: cycle member {member} is not a module of this layer")
        cycles.append(members)
    result.cycles = cycles
    return result


def tracked_files(root):
    try:
        out = subprocess.run(
            ["git", "-C", root, "ls-files", "-z"], check=True, capture_output=True, text=True
        ).stdout
        return [p for p in out.split("\0") if p]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for folder, dirs, names in os.walk(root):
            dirs[:] = [d for d in dirs if not d.startswith(".") and d != "build"]
            for name in names:
                files.append(os.path.relpath(os.path.join(folder, name), root))
        return files


def module_of(path, modules):
    best = None
    for module in modules:
        if path.startswith(module + "/") and (best is None or len(module) > len(best)):
            best = module
    return best


def strongly_connected(graph):
    """Tarjan's algorithm, iterative; returns the components of more than one node."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    result.append(sorted(component))
    return result


def check(root, layers_path):
    """Returns (fault lines, cycles of the production include graph)."""
    layers = parse_layers(layers_path)
    faults = list(layers.errors)
    modules = list(layers.layer_of)
    files = tracked_files(root)
    existing = set(files)
    graph = {m: set() for m in modules}
    for path in files:
        if not path.endswith(SOURCE_SUFFIXES):
            continue
        top = path.split("/", 1)[0]
        if top not in layers.roots:
            continue
        module = module_of(path, modules)
        if module is None:
            faults.append(f"{path}: belongs to no module of Layers.txt")
            continue
        in_tests = path[len(module) :].startswith("/Tests/")
        allowed = layers.allowed.get(module, set())
        if in_tests:
            allowed = allowed | layers.allowed.get(module + "/Tests", set())
        try:
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                lines = f.readlines()
        except OSError as error:
            faults.append(f"{path}: {error}")
            continue
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            name = os.path.normpath(match.group(1))
            candidates = [name, os.path.normpath(os.path.join(os.path.dirname(path), name))]
            candidates += [os.path.normpath(os.path.join(d, name)) for d in layers.include_dirs]
            target = next((c for c in candidates if c in existing), None)
            if target is None:
                continue
            target_module = module_of(target, modules)
            if target_module is None or target_module == module:
                continue
            if target_module not in allowed:
                faults.append(
                    f"{path}:{number}: {module} may not include {target} ({target_module}); "
                    f"Layers.txt does not allow it"
                )
            if not in_tests:
                graph[module].add(target_module)
    cycles = strongly_connected(graph)
    for component in cycles:
        if not any(set(component) <= declared for declared in layers.cycles):
            faults.append("undeclared include cycle between modules: " + " ".join(component))
    return faults, cycles


def main():
    parser = argparse.ArgumentParser(description="Checks the includes against Layers.txt.")
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--root", default=here)
    parser.add_argument("--layers", default=None, help="default: <root>/Layers.txt")
    parser.add_argument("--cycles", action="store_true", help="print the include cycles between modules")
    args = parser.parse_args()
    faults, cycles = check(args.root, args.layers or os.path.join(args.root, "Layers.txt"))
    if args.cycles:
        print(f"{len(cycles)} include cycle(s) between modules")
        for component in cycles:
            print(f"  {len(component)} modules: " + " ".join(component))
    for fault in faults:
        print(fault)
    if faults:
        print(f"layer check: {len(faults)} fault(s)")
        return 1
    print("layer check: every include is allowed by Layers.txt")
    return 0


if __name__ == "__main__":
    sys.exit(main())
