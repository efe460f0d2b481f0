#!/usr/bin/env python3
"""The demo as scripts/demo.sh starts it, checked through the program's own binary.

The demo writer fills a temporary data root; the program starts offscreen there with the
simulators playing the demo's race script (the environment demo.sh sets) and the driver
plugin (tests/whole/, key "kestrovadriver") waits in the run window for the first passing.
Nothing here reads the live feeds, so their fixed ports need not be free: a program elsewhere
on the machine holding them only keeps this one's feeds waiting. Within one ctest run the
resource lock keeps it apart from the tests that do read them.

Usage: test_demo.py --program PATH --writer PATH --plugins DIR --controllers DIR --out DIR
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest


# The driver waits 90 s at most for the passing; the program needs time to open and close.
PROGRAM_SECONDS = 150

ARGS = None


class DemoFirstPassing(unittest.TestCase):
    def test_the_first_passing_reaches_the_run_log(self):
        temp = tempfile.mkdtemp(prefix="kestrova-demo-")
        self.addCleanup(shutil.rmtree, temp, True)
        root = os.path.join(temp, "demo")
        subprocess.run([ARGS.writer, root], check=True)
        shutil.rmtree(ARGS.out, ignore_errors=True)
        os.makedirs(ARGS.out)
        env = dict(os.environ)
        for quiet in ("KESTROVA_SIM_RACE", "KESTROVA_SIM_SEED"):
            env.pop(quiet, None)
        env.update({
            "QT_QPA_PLATFORM": "offscreen",
            "QT_PLUGIN_PATH": ARGS.plugins,
            "KESTROVA_DATA_ROOT": root,
            "KESTROVA_CONTROLLER_DIR": ARGS.controllers,
            "KESTROVA_SIM_SCRIPT": os.path.join(root, "race.script"),
            "KESTROVA_SIM_BOARD": "99",
            "KESTROVA_DRIVER_SCENARIO": "demo-first-passing",
            "KESTROVA_DRIVER_OUT": ARGS.out,
        })
        log_path = os.path.join(ARGS.out, "stderr.txt")
        with open(log_path, "wb") as log:
            process = subprocess.Popen([ARGS.program, "-plugin", "kestrovadriver"], env=env,
                                       stdout=log, stderr=subprocess.STDOUT)
            try:
                status = process.wait(timeout=PROGRAM_SECONDS)
            except BaseException:
                process.kill()
                process.wait()
                raise
        with open(log_path, "rb") as f:
            output = f.read().decode("utf-8", "replace")
        report = []
        report_path = os.path.join(ARGS.out, "report.jsonl")
        if os.path.exists(report_path):
            with open(report_path, encoding="utf-8") as f:
                report = [json.loads(line) for line in f if line.strip()]
        ends = [line for line in report if "end" in line]
        self.assertTrue(ends, "the driver wrote no end; program status %s\n%s" % (status, output[-4000:]))
        self.assertEqual(ends[-1].get("end"), "passed", ends[-1].get("why"))
        self.assertEqual(status, 0, output[-4000:])
        self.assertNotIn("AddressSanitizer", output)
        self.assertNotIn("runtime error", output)
        passing = [line for line in report if line.get("step") == "first_passing"]
        self.assertEqual(len(passing), 1)
        self.assertIn(int(passing[0]["transponder"]), range(101, 121))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for name in ("--program", "--writer", "--plugins", "--controllers", "--out"):
        parser.add_argument(name, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
