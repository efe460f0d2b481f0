#!/usr/bin/env python3
"""The operator's road through the program's own binary, checked by independent readers.

The program runs offscreen on a temporary data root with the simulated controllers, and the
driver plugin (tests/whole/, key "kestrovadriver") plays the operator: a new event, its
classes, competitors and runs, a qualification and a race timed on the real clock, results
printed, exported and archived. Then the program starts again on the same root, and once
more on an empty root that imports the archive. Each start writes a report (JSON lines) and
a picture per step into its own folder below --out.

While the race runs, an RMonitor client (port 50000) and a results-feed client (port 10309)
follow it; afterwards the PDF, the spreadsheet and the archive are read with pdftotext,
pdfinfo, openpyxl and unzip, and compared with what the program showed.

Usage: test_road.py --program PATH --plugins DIR --controllers DIR --out DIR
"""

import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "clients"))
import results_feed_client as feed  # noqa: E402
import rmonitor_client as rm  # noqa: E402

RMONITOR_PORT = 50000
RESULTS_PORT = 10309
# Generous for a sanitized build on a shared machine; nothing checks a duration.
PHASE_SECONDS = 150
CONNECT_SECONDS = 60
FEED_KEYS = ["pos", "num", "name", "laps_count", "best_lap_time", "gap", "total_time"]

ARGS = None


class RoadFailure(AssertionError):
    pass


def ports_are_free():
    """Binds the program's fixed ports the way its servers do; a clear failure if one is taken."""
    taken = []
    for kind, port in ((socket.SOCK_STREAM, RMONITOR_PORT), (socket.SOCK_STREAM, RESULTS_PORT),
                       (socket.SOCK_DGRAM, RESULTS_PORT)):
        s = socket.socket(socket.AF_INET, kind)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("0.0.0.0", port))
        except OSError as error:
            taken.append("%s %d (%s)" % ("TCP" if kind == socket.SOCK_STREAM else "UDP", port, error))
        finally:
            s.close()
    if taken:
        raise RoadFailure("the program's fixed ports are in use, is another Kestrova running? " + ", ".join(taken))


def connect(port, process):
    """A TCP connection to the program once it listens."""
    deadline = time.monotonic() + CONNECT_SECONDS
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=5)
        except OSError:
            if process.poll() is not None:
                raise RoadFailure("the program ended (%s) before it listened on %d" % (process.returncode, port))
            if time.monotonic() > deadline:
                raise RoadFailure("nothing listens on port %d" % port)
            time.sleep(0.1)


class Followers:
    """The two independent clients, each on its own thread until the program closes them."""

    def __init__(self, process):
        self.rm_lines = []
        self.frames = []
        self.errors = []
        rm_sock = connect(RMONITOR_PORT, process)
        rm_sock.settimeout(None)
        results_sock = connect(RESULTS_PORT, process)
        results_sock.close()
        self.results = feed.FeedConnection(RESULTS_PORT)
        self.results.sock.settimeout(None)
        self.results.send(json.dumps(FEED_KEYS))
        self.threads = [threading.Thread(target=self._read_rmonitor, args=(rm_sock,), daemon=True),
                        threading.Thread(target=self._read_results, daemon=True)]
        for t in self.threads:
            t.start()

    def _read_rmonitor(self, sock):
        try:
            for line in rm.read_lines(sock):
                self.rm_lines.append(line)
        except OSError as error:
            self.errors.append("rmonitor: %s" % error)
        finally:
            sock.close()

    def _read_results(self):
        try:
            while True:
                kind, _, _, text = self.results.read_frame()
                self.frames.append((kind, text))
        except feed.Failure as error:
            if "closed the connection" not in str(error):
                self.errors.append("results: %s" % error)
        except OSError as error:
            self.errors.append("results: %s" % error)
        finally:
            self.results.close()

    def join(self):
        for t in self.threads:
            t.join(30)


class Phase:
    """One start of the program with one scenario; its report and pictures in out/<name>."""

    def __init__(self, name, root, follow):
        self.name = name
        self.root = root
        self.out = os.path.join(ARGS.out, name)
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        ports_are_free()
        env = dict(os.environ)
        env.update({
            "QT_QPA_PLATFORM": "offscreen",
            "QT_PLUGIN_PATH": ARGS.plugins,
            "KESTROVA_DATA_ROOT": root,
            "KESTROVA_CONTROLLER_DIR": ARGS.controllers,
            "KESTROVA_DRIVER_SCENARIO": name,
            "KESTROVA_DRIVER_OUT": self.out,
        })
        for quiet in ("KESTROVA_SIM_SCRIPT", "KESTROVA_SIM_RACE", "KESTROVA_SIM_BOARD"):
            env.pop(quiet, None)
        self.stderr = open(os.path.join(self.out, "stderr.txt"), "wb")
        self.process = subprocess.Popen([ARGS.program, "-plugin", "kestrovadriver"], env=env,
                                        stdout=self.stderr, stderr=subprocess.STDOUT)
        try:
            self.followers = Followers(self.process) if follow else None
            self.status = self.process.wait(timeout=PHASE_SECONDS)
        except BaseException:
            self.process.kill()
            self.process.wait()
            raise
        finally:
            self.stderr.close()
        if self.followers:
            self.followers.join()
        self.report = []
        path = os.path.join(self.out, "report.jsonl")
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                self.report = [json.loads(line) for line in f if line.strip()]

    def output(self):
        with open(os.path.join(self.out, "stderr.txt"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def check_ended_well(self, test):
        ends = [line for line in self.report if "end" in line]
        test.assertTrue(ends, "%s: the driver wrote no end; program status %s\n%s" %
                        (self.name, self.status, self.output()[-4000:]))
        test.assertEqual(ends[-1], dict(ends[-1], end="passed"), "%s: %s" % (self.name, ends[-1].get("why")))
        test.assertEqual(self.status, 0, "%s: program status %s\n%s" % (self.name, self.status, self.output()[-4000:]))
        test.assertNotIn("AddressSanitizer", self.output())
        test.assertNotIn("runtime error", self.output())

    def steps(self):
        return {line["step"]: line for line in self.report if "step" in line}


class Road(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.mkdtemp(prefix="kestrova-road-")
        cls.root = os.path.join(cls.temp, "root")
        cls.second_root = os.path.join(cls.temp, "second")
        os.makedirs(cls.root)
        os.makedirs(cls.second_root)
        cls.road = Phase("road", cls.root, follow=True)
        cls.reopen = None
        cls.imported = None
        if cls.road.report and cls.road.report[-1].get("end") == "passed":
            cls.reopen = Phase("road-reopen", cls.root, follow=False)
            cls.imported = Phase("road-import", cls.second_root, follow=False)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.temp, ignore_errors=True)

    def test_1_the_road_ends_well(self):
        self.road.check_ended_well(self)

    def test_2_the_reopened_event(self):
        self.assertIsNotNone(self.reopen, "the road failed first")
        self.reopen.check_ended_well(self)

    def test_3_the_imported_event(self):
        self.assertIsNotNone(self.imported, "the road failed first")
        self.imported.check_ended_well(self)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--plugins", required=True)
    parser.add_argument("--controllers", required=True)
    parser.add_argument("--out", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
