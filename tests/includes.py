#!/usr/bin/env python3
"""Checks every quoted include of the program's folders against the README's include table.

The table lies between the lines "<!-- includes -->" and "<!-- /includes -->" of README.md,
one row a folder: | `folder/` | `other/`, `another/` |. A folder may include its own headers
and those of the folders its row names; a name ending in "*.h" (such as
`additions/*/*addition.h`) allows those headers alone. A header is found by its file name
among the folders of the table, so two headers of one name in two folders are a fault too.
Exit status 0 when every include keeps to the table, 1 with one line a fault otherwise.
"""
import fnmatch
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCES = (".h", ".cpp", ".inc")


def table(readme):
    text = open(readme, encoding="utf-8").read()
    try:
        body = text.split("<!-- includes -->", 1)[1].split("<!-- /includes -->", 1)[0]
    except IndexError:
        sys.exit("README.md has no include table")
    rows = {}
    for line in body.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 2 or not cells[0].startswith("`"):
            continue
        folder = cells[0].strip("`").rstrip("/")
        allowed = [a.strip().strip("`").rstrip("/") for a in cells[1].split(",") if "`" in a]
        rows[folder] = allowed
    if not rows:
        sys.exit("the include table has no rows")
    return rows


def folderof(path, folders):
    """The deepest folder of the table that holds path (relative to the root), or None."""
    best = None
    for f in folders:
        if path == f or path.startswith(f + "/"):
            if best is None or len(f) > len(best):
                best = f
    return best


def main(root):
    rows = table(os.path.join(root, "README.md"))
    folders = list(rows)
    headers = {}  # file name -> [relative paths]
    sources = []
    for folder in folders:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if not name.endswith(SOURCES):
                    continue
                rel = os.path.relpath(os.path.join(dirpath, name), root)
                if folderof(rel, folders) != folder:
                    continue  # a subfolder with a row of its own
                sources.append(rel)
                if name.endswith((".h", ".inc")):
                    headers.setdefault(name, []).append(rel)
    faults = []
    for name, paths in sorted(headers.items()):
        if len(paths) > 1:
            faults.append("two headers named %s: %s" % (name, ", ".join(sorted(paths))))
    for rel in sorted(sources):
        here = folderof(rel, folders)
        text = open(os.path.join(root, rel), encoding="utf-8", errors="replace").read()
        for included in INCLUDE.findall(text):
            name = os.path.basename(included)
            found = headers.get(name)
            if not found:
                continue  # generated (moc, resources) or outside the program's folders
            target = found[0]
            there = folderof(target, folders)
            if there == here:
                continue
            ok = False
            for allowed in rows[here]:
                if allowed.endswith(".h"):
                    ok = fnmatch.fnmatch(target, allowed)
                else:
                    ok = there == allowed
                if ok:
                    break
            if not ok:
                faults.append("%s includes %s (%s may not include from %s)" %
                              (rel, included, here + "/", there + "/"))
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
