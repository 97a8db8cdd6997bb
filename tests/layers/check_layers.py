#!/usr/bin/env python3
"""Checks the include structure of src/: every include runs from a layer to one below it (or within
its own folder), and no circle of files includes itself (a file is a header with its .cpp). The
command line's jobs (--capture, --vcd: every file of app/ but main.cpp) stand on the capture layer
alone: they include nothing of the emulated PC (pc/, dos/), the analyser or the host.

Usage: check_layers.py SRC_DIR. Prints every offending include or circle; exit 1 when there is one."""
import re
import sys
from pathlib import Path

BELOW = {
    "core": set(),
    "host": {"core"},
    "ports": {"core"},
    "signals": {"core"},
    "files": {"core", "signals"},
    "capture": {"core", "ports", "signals", "files"},
    "pc": {"core", "host", "ports", "signals", "files", "capture"},
    "dos": {"core", "host", "ports", "signals", "files", "capture", "pc"},
}
BELOW["analyzer"] = BELOW["dos"] | {"dos"}
for subsystem in ("acquisition", "display", "recording"):
    BELOW[subsystem] = BELOW["analyzer"] | {"analyzer"}
BELOW["shell"] = BELOW["analyzer"] | {"analyzer", "acquisition", "display", "recording"}
BELOW["app"] = BELOW["shell"] | {"shell"}
# The files of app/ that the command line's library (lpt_cli) is made of: all but the program's main.
COMMAND_LINE_BELOW = BELOW["capture"] | {"capture"}
WINDOW_MAIN = "app/main.cpp"

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def main(src: Path) -> int:
    problems = []
    edges = {}  # unit -> units it includes
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        rel = path.relative_to(src)
        folder = rel.parts[0]
        if folder not in BELOW:
            problems.append(f"{rel}: folder '{folder}' has no place in the layering")
            continue
        unit = str(rel.with_suffix(""))
        command_line = folder == "app" and str(rel) != WINDOW_MAIN
        for target in INCLUDE.findall(path.read_text(encoding="utf-8")):
            target_folder = target.split("/")[0]
            if target_folder != folder and target_folder not in BELOW[folder]:
                problems.append(f"{rel}: includes {target}, which is not below {folder}/")
            elif command_line and target_folder != folder and target_folder not in COMMAND_LINE_BELOW:
                problems.append(f"{rel}: includes {target}; the command line stands on capture/ and below")
            target_unit = str(Path(target).with_suffix(""))
            if target_unit != unit:
                edges.setdefault(unit, set()).add(target_unit)

    # Circles of files: depth-first search over the units.
    state = {}
    stack = []

    def visit(unit):
        state[unit] = "open"
        stack.append(unit)
        for nxt in sorted(edges.get(unit, ())):
            if state.get(nxt) == "open":
                circle = stack[stack.index(nxt):] + [nxt]
                problems.append("circle of files: " + " -> ".join(circle))
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[unit] = "done"

    for unit in sorted(edges):
        if unit not in state:
            visit(unit)

    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(Path(sys.argv[1])))
