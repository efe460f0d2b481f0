#!/usr/bin/env python3
"""Fails when two paths tracked by git differ only by case (a file, or a folder above one):
a clone on a file system that ignores case (macOS, Windows) keeps only one of them, and the
build there breaks or takes the wrong file. Outside a git checkout (a source archive) there is
nothing to check, and it says so.

Usage: case_clash.py [SOURCE_DIR]   (exit 0: no clash or nothing to check; 1: clashes, listed)
"""

import subprocess
import sys

NOTHING_TO_CHECK = "nothing to check"


def git(source, *args):
    return subprocess.run(["git", "-C", source, *args], capture_output=True)


def tracked_paths(source):
    """The tracked paths, or None outside a git checkout or without git."""
    try:
        inside = git(source, "rev-parse", "--is-inside-work-tree")
    except FileNotFoundError:
        return None
    if inside.returncode != 0 or inside.stdout.strip() != b"true":
        return None
    listed = git(source, "ls-files", "-z", "--full-name")
    if listed.returncode != 0:
        sys.stderr.write(listed.stderr.decode("utf-8", "replace"))
        raise SystemExit(2)
    return [p.decode("utf-8", "surrogateescape") for p in listed.stdout.split(b"\0") if p]


def clashes(paths):
    """Groups of names (paths and the folders above them) equal but for case, sorted."""
    names = set()
    for path in paths:
        parts = path.split("/")
        for end in range(1, len(parts) + 1):
            names.add("/".join(parts[:end]))
    folded = {}
    for name in names:
        folded.setdefault(name.casefold(), set()).add(name)
    return sorted(sorted(group) for group in folded.values() if len(group) > 1)


def main(argv):
    source = argv[1] if len(argv) > 1 else "."
    paths = tracked_paths(source)
    if paths is None:
        print(f"{source} is not a git checkout: {NOTHING_TO_CHECK}")
        return 0
    found = clashes(paths)
    for group in found:
        print("differ only by case: " + ", ".join(group))
    if found:
        print(f"{len(found)} clash(es) among {len(paths)} tracked paths: rename one path of each")
        return 1
    print(f"{len(paths)} tracked paths, none differing from another only by case")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
