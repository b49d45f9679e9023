#!/usr/bin/env python3
"""The include graph between top-level folders, drawn from the sources' own #include lines.

Prints, for each folder, the folders it includes and how many files it includes from each. Exits
with 1 when two folders include each other's files, apart from the pairs the design allows: the
plug-in owns the preset controller and creates the editor, and each of those reads the plug-in
back. Tests count like the code they test: a test that includes a folder above its own is a
dependency of its folder too.
"""
import pathlib
import re
import sys

ALLOWED = {frozenset(("plugin", "presets")), frozenset(("plugin", "editor"))}
SKIP = {"build", ".git", "docs", "resources", "scripts", "cmake"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def graph(root):
    folders = sorted(p.name for p in root.iterdir()
                     if p.is_dir() and not p.name.startswith(".") and p.name not in SKIP)
    edges = {}
    for folder in folders:
        for source in (root / folder).rglob("*"):
            if source.suffix not in (".h", ".cpp", ".hpp", ".inl") or "build" in source.parts:
                continue
            for target in INCLUDE.findall(source.read_text(errors="replace")):
                top = target.split("/", 1)[0]
                if top != folder and top in folders and "/" in target:
                    edges.setdefault((folder, top), set()).add(target)
    return folders, edges


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    folders, edges = graph(root)
    for folder in folders:
        uses = sorted((to, len(files)) for (frm, to), files in edges.items() if frm == folder)
        print(f"{folder:12} -> " + ", ".join(f"{to} ({n})" for to, n in uses))
    bad = sorted({frozenset(pair) for pair in edges if (pair[1], pair[0]) in edges} - ALLOWED,
                 key=sorted)
    for pair in bad:
        a, b = sorted(pair)
        print(f"\n{a} and {b} include each other:")
        for frm, to in ((a, b), (b, a)):
            for target in sorted(edges[(frm, to)])[:8]:
                print(f"  {frm} includes {target}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
