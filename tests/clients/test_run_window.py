#!/usr/bin/env python3
"""The independent clients follow a race timed by the run window itself.

The driver runs the window offscreen with the timing-controller simulator playing a race on
a fake clock. An RMonitor client and a results client are connected before the race; a
second results client connects after it. The RMonitor client must see the run announced
("$I", "$B", then every competitor's "$A") when the start box activates it, every passing
once and in order (a lap passing after sector loops as "$JX" "S<n>" first; a passing
delivered twice and the start-time record are no passings of their own), the final "$G"
and "$H" tables equal to the window's classification and best laps, and a heartbeat for
every second of the race. The results clients must get REFRESH and UPDATE frames, the late
one its rows at once.

Usage: test_run_window.py --driver PATH [unittest options]
"""

import argparse
import json
import os
import socket
import subprocess
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import results_feed_client as feed  # noqa: E402
import rmonitor_client as rm  # noqa: E402

DRIVER = None
GUARD_SECONDS = 60
KEYS = ["pos", "num", "name", "laps_count", "best_lap_time", "gap"]


class RunWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.board = rm.Scoreboard("cp1251")
        proc = subprocess.Popen([DRIVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            first = proc.stdout.readline().decode()
            if not first.startswith("PORTS "):
                raise AssertionError("driver did not start: %r" % first)
            rm_port, results_port = (int(x) for x in first.split()[1:3])
            sock = socket.create_connection(("127.0.0.1", rm_port), timeout=GUARD_SECONDS)
            early = feed.FeedConnection(results_port)
            early.send(json.dumps(KEYS))
            lines = []
            reader = threading.Thread(target=lambda: lines.extend(rm.read_lines(sock)))
            reader.start()
            cls.early_kinds = []

            def read_early():
                try:
                    while True:
                        kind, _, _, text = early.read_frame()
                        cls.early_kinds.append((kind, text))
                except Exception:  # the connection ends with the driver
                    pass

            early_reader = threading.Thread(target=read_early)
            early_reader.start()
            proc.stdin.write(b"GO\n")
            proc.stdin.flush()
            answer = proc.stdout.readline().decode("utf-8")
            if not answer.startswith("EXPECT "):
                raise AssertionError("driver gave no expectation: %r" % answer)
            cls.expected = json.loads(answer[len("EXPECT "):])
            late = feed.FeedConnection(results_port)
            late.send(json.dumps(KEYS))
            _, _, update = late.read_until("UPDATE", lambda m: any(row for row in dict(m)["results"]))
            cls.late_rows = dict(update)["results"]
            late.close()
            proc.stdin.write(b"QUIT\n")
            proc.stdin.flush()
            cls.driver_status = proc.wait(timeout=GUARD_SECONDS)
            reader.join(GUARD_SECONDS)
            early_reader.join(GUARD_SECONDS)
            sock.close()
            early.close()
            for line in lines:
                cls.board.feed_bytes(line)
        except BaseException:
            proc.kill()
            proc.wait()
            raise
        finally:
            proc.stdin.close()
            proc.stdout.close()
        cls.timed = cls.board.closed_sessions[-1] if cls.board.session.run is None else cls.board.session

    def test_driver_ended_well(self):
        self.assertEqual(self.driver_status, 0)

    def test_activation_announces_the_run_and_every_competitor(self):
        records = self.board.records
        commands = [r.command for r in records]
        # The greeting, then the activation by the start box.
        start = commands.index("$I", 1)
        self.assertEqual(records[start + 1].command, "$B")
        self.assertEqual(records[start + 1]["number"], str(self.expected["run"]["number"]))
        self.assertEqual(records[start + 1]["description"], self.expected["run"]["description"])
        # Each competitor is announced with its "$A" and a "$J" of its times so far.
        block = records[start + 2:start + 2 + 2 * self.expected["competitors"]]
        self.assertEqual([r.command for r in block], ["$A", "$J"] * self.expected["competitors"])
        self.assertEqual(sorted(int(r["registration"]) for r in block if r.command == "$A"),
                         list(range(1, self.expected["competitors"] + 1)))

    def passings(self):
        """The passing records after the activation's announcements."""
        records = self.board.records
        start = [r.command for r in records].index("$I", 1)
        return records[start + 2 + 2 * self.expected["competitors"]:]

    def test_every_passing_once_and_in_order(self):
        got = []
        for r in self.passings():
            if r.command == "$J":
                got.append(["$J", r["registration"], ""])
            elif r.command == "$JX":
                got.append(["$JX", r.fields[0].text, r.fields[3].text])
        self.assertEqual(got, self.expected["passings"])
        self.assertIn("S1", [g[2] for g in got])

    def test_standings_equal_the_classification(self):
        rows = self.timed.standings()
        self.assertEqual([(r["registration"], r["laps"], rm.milliseconds(r["total_time"])) for r in rows],
                         [(e["number"], e["laps"], e["total_ms"]) for e in self.expected["classification"]])
        best = self.timed.best_laps()
        self.assertEqual([(r["registration"], r["best_lap"], rm.milliseconds(r["best_lap_time"])) for r in best],
                         [(e["number"], e["lap"], e["ms"]) for e in self.expected["best_laps"]])

    def test_a_heartbeat_for_every_second_of_the_race(self):
        seconds = [rm.seconds(r["race_time"]) for r in self.board.records if r.command == "$F"]
        last = self.expected["last_second"]
        self.assertTrue(set(range(1, last + 1)) <= set(seconds), sorted(set(range(1, last + 1)) - set(seconds)))
        self.assertEqual(seconds, sorted(seconds))

    def test_results_clients_get_frames(self):
        kinds = {k for k, _ in self.early_kinds}
        self.assertEqual(kinds, {"REFRESH", "UPDATE"})
        self.assertEqual(len(self.late_rows), self.expected["competitors"])
        # In the order of the window's result list.
        self.assertEqual([dict(dict(row)["num"])["0"] for row in self.late_rows], self.expected["results"])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    args, rest = parser.parse_known_args()
    DRIVER = args.driver
    unittest.main(argv=[sys.argv[0]] + rest)
