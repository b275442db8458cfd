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
    that no "cycle" line of one layer declares;
  - a library that links a library none of whose modules any of its own
    modules may include (the link graph is read from the CMakeLists.txt files).
It reads only the files git tracks (all files when the root is no git
checkout) and resolves an include against the root and the "include-dir"
folders of Layers.txt; includes that resolve to nothing (system headers) are
not modules and are skipped.

The link graph: a library is made by add_library() or orrery_module_library();
its modules are those of its production sources (add_library, target_sources,
orrery_module_library's folder globs and SOURCES; file(GLOB), set() and
list(REMOVE_ITEM) variables of the same CMakeLists.txt are expanded); its links
are target_link_libraries(), orrery_link_engine() and orrery_module_library's
LINKS. Links to targets without modules (packages, test executables) and the
links of executables (which assemble a whole program) are not checked, nor
commands inside function() bodies.
"""
import argparse
import fnmatch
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


CMAKE_COMMAND = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)[ \t]*\(")
CMAKE_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "STATIC", "SHARED", "OBJECT", "MODULE", "EXCLUDE_FROM_ALL"}
CMAKE_VARIABLE = re.compile(r"\$\{([A-Za-z0-9_]+)\}")


def cmake_commands(text):
    """Yields (line number, lower-case command name, [arguments]) of a CMake file."""
    # Drops comments, keeping quoted text (which may hold '#').
    cleaned = []
    for line in text.split("\n"):
        out, quoted = [], False
        for i, c in enumerate(line):
            if c == '"' and (i == 0 or line[i - 1] != "\\"):
                quoted = not quoted
            if c == "#" and not quoted:
                break
            out.append(c)
        cleaned.append("".join(out))
    text = "\n".join(cleaned)
    pos = 0
    while True:
        match = CMAKE_COMMAND.search(text, pos)
        if not match:
            return
        depth, i, quoted = 1, match.end(), False
        while i < len(text) and depth:
            c = text[i]
            if c == '"' and text[i - 1] != "\\":
                quoted = not quoted
            elif not quoted and c == "(":
                depth += 1
            elif not quoted and c == ")":
                depth -= 1
            i += 1
        body = text[match.end() : i - 1]
        args = [a[1:-1] if a.startswith('"') else a for a in re.findall(r'"(?:[^"\\]|\\.)*"|[^\s"]+', body)]
        yield text.count("\n", 0, match.start()) + 1, match.group(1).lower(), args
        pos = i


class Target:
    def __init__(self, name, kind, where):
        self.name, self.kind, self.where = name, kind, where
        self.sources = set()
        self.links = []  # (name, "file:line")


def read_link_graph(root, files):
    """Returns {target name: Target} from every tracked CMakeLists.txt."""
    targets = {}
    tracked = sorted(files)

    def target(name, kind=None, where=None):
        t = targets.setdefault(name, Target(name, kind, where))
        if kind is not None:
            t.kind, t.where = kind, where
        return t

    for cmake_file in (f for f in tracked if os.path.basename(f) == "CMakeLists.txt"):
        folder = os.path.dirname(cmake_file)
        try:
            with open(os.path.join(root, cmake_file), encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:
            continue
        # Paths from the root variables start with "/": they are relative to the root, not to the folder.
        variables = {"CMAKE_CURRENT_SOURCE_DIR": ["/" + folder], "CMAKE_SOURCE_DIR": ["/"]}

        def expand(arg):
            """The paths or words an argument stands for; none when it holds an unknown variable."""
            unknown = False

            def one(word):
                nonlocal unknown
                names = CMAKE_VARIABLE.findall(word)
                if not names:
                    return [word]
                name = names[0]
                if name not in variables:
                    unknown = True
                    return []
                whole = "${" + name + "}"
                if word == whole:
                    return list(variables[name])
                return [v for value in variables[name] for v in one(word.replace(whole, value, 1))]

            values = one(arg)
            if unknown or any("$<" in v for v in values):
                return []
            return values

        def path(word):
            if word.startswith("/"):
                return os.path.normpath(word.lstrip("/") or ".")
            return os.path.normpath(os.path.join(folder, word))

        def glob(patterns):
            found = []
            for pattern in patterns:
                regex = re.compile(fnmatch.translate(pattern).replace(".*", "[^/]*"))
                found.extend("/" + p for p in tracked if regex.match(p))
            return found

        def sources(args):
            return {path(v) for a in args for v in expand(a) if v not in CMAKE_KEYWORDS}

        in_function = 0
        for line, command, args in cmake_commands(text):
            where = f"{cmake_file}:{line}"
            if command in ("function", "macro"):
                in_function += 1
                continue
            if command in ("endfunction", "endmacro"):
                in_function -= 1
                continue
            if in_function or not args:
                continue
            if command == "file" and args[0] == "GLOB" and len(args) > 1:
                patterns = [path(v) for a in args[2:] if a not in ("CONFIGURE_DEPENDS",) for v in expand(a)]
                variables[args[1]] = glob(patterns)
            elif command == "set":
                variables[args[0]] = [v for a in args[1:] for v in expand(a)]
            elif command == "list" and args[0] == "REMOVE_ITEM" and len(args) > 1:
                drop = sources(args[2:])
                variables[args[1]] = [v for v in variables.get(args[1], []) if path(v) not in drop]
            elif command == "add_library":
                kind = "imported" if "IMPORTED" in args or "ALIAS" in args else "library"
                target(args[0], kind, where).sources |= sources(args[1:])
            elif command == "add_executable":
                target(args[0], "executable", where).sources |= sources(args[1:])
            elif command == "orrery_test_executable":
                t = target(args[0], "executable", where)
                t.links += [(n, where) for a in args[1:] for n in expand(a)]
            elif command == "orrery_module_library":
                t = target(args[0], "library", where)
                section, folders = None, [""]
                for a in args[1:]:
                    if a in ("LINKS", "FOLDERS", "SOURCES", "PACKAGES"):
                        section = a
                    elif section == "LINKS":
                        t.links += [(n, where) for n in expand(a)]
                    elif section == "FOLDERS":
                        folders += expand(a)
                    elif section == "SOURCES":
                        t.sources |= sources([a])
                t.sources |= {path(p) for p in glob([os.path.join(path(f), "*.cpp") for f in folders])}
            elif command == "target_sources":
                target(args[0]).sources |= sources(args[1:])
            elif command in ("target_link_libraries", "orrery_link_engine"):
                target(args[0]).links += [(n, where) for a in args[1:] for n in expand(a) if n not in CMAKE_KEYWORDS]
    return targets


def check_links(root, files, layers, modules):
    """Faults of the link graph: a library linking one none of whose modules it may include."""
    faults = []
    targets = read_link_graph(root, files)
    modules_of = {}
    for name, t in targets.items():
        owned = set()
        for source in t.sources:
            if not source.endswith(SOURCE_SUFFIXES) or source.split("/", 1)[0] not in layers.roots:
                continue
            module = module_of(source, modules)
            if module is not None and not source[len(module) :].startswith("/Tests/"):
                owned.add(module)
        modules_of[name] = owned
    for name in sorted(targets):
        t = targets[name]
        if t.kind != "library" or not modules_of[name]:
            continue
        mine = modules_of[name]
        for linked, where in t.links:
            theirs = modules_of.get(linked)
            if not theirs or linked == name:
                continue
            if any(n == m or n in layers.allowed.get(m, set()) for m in mine for n in theirs):
                continue
            faults.append(
                f"{where}: {name} may not link {linked}; Layers.txt lets none of its modules "
                f"({' '.join(sorted(mine))}) include one of {linked}'s ({' '.join(sorted(theirs))})"
            )
    return faults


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
    faults += check_links(root, files, layers, modules)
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
    print("layer check: every include and every library link is allowed by Layers.txt")
    return 0


if __name__ == "__main__":
    sys.exit(main())
