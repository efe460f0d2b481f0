#!/usr/bin/env python3
"""The case-clash check on probes made here, none of them committed: a repository whose index
holds two files, or two folders, that differ only by case fails it and names them; the same
repository without the pair passes; a folder that is no git checkout is skipped with a word.

Usage: case_clash_probe.py CHECKER [unittest options]
"""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = None


def run(*args, cwd=None):
    return subprocess.run(list(args), cwd=cwd, capture_output=True, text=True)


def check(folder):
    return run(sys.executable, CHECKER, folder)


class Probe(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.repo = self.folder.name

    def tearDown(self):
        self.folder.cleanup()

    def init(self):
        self.assertEqual(run("git", "init", "-q", self.repo).returncode, 0)

    def track(self, *paths):
        """Puts each path into the index as an empty file; the work tree is not needed."""
        blob = run("git", "hash-object", "-w", "--stdin", cwd=self.repo).stdout.strip()
        for path in paths:
            added = run("git", "update-index", "--add", "--cacheinfo", f"100644,{blob},{path}", cwd=self.repo)
            self.assertEqual(added.returncode, 0, added.stderr)

    def test_two_files_differing_by_case_fail_and_are_named(self):
        self.init()
        self.track("reports/TPrintPreview.h", "reports/TprintPreview.h", "reports/TPageView.h")
        result = check(self.repo)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("differ only by case: reports/TPrintPreview.h, reports/TprintPreview.h", result.stdout)
        self.assertNotIn("TPageView", result.stdout)

    def test_two_folders_differing_by_case_fail(self):
        self.init()
        self.track("Reports/a.cpp", "reports/b.cpp")
        result = check(self.repo)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("differ only by case: Reports, reports", result.stdout)

    def test_paths_differing_otherwise_pass(self):
        self.init()
        self.track("reports/TPageView.h", "reports/TprintPreview.h", "Reports.md", "reports/a.cpp")
        result = check(self.repo)
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_a_folder_that_is_no_checkout_is_skipped(self):
        with open(os.path.join(self.repo, "TPrintPreview.h"), "w"):
            pass
        with open(os.path.join(self.repo, "TprintPreview.h.txt"), "w"):
            pass
        env = dict(os.environ, GIT_CEILING_DIRECTORIES=os.path.dirname(self.repo))
        result = subprocess.run([sys.executable, CHECKER, self.repo], capture_output=True, text=True, env=env)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("not a git checkout: nothing to check", result.stdout)


if __name__ == "__main__":
    CHECKER = os.path.abspath(sys.argv.pop(1))
    unittest.main()
