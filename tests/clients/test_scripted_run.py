#!/usr/bin/env python3
"""The independent RMonitor client follows a scripted run over loopback.

The driver program feeds the run through the server's producers, one batch and one
heartbeat a second, and afterwards prints what it fed. The client, connected before the
run starts, must rebuild from "$G", "$H" and "$A" exactly the classification, the
best-lap order and the names that were fed, see every passing ("$J", and the program's own
extended passing "$JX") once and in order, and one "$F" for each heartbeat. A second
client that connects in the middle of the run must end with the same board.

Where the program's records step outside the published ranges by design, the step is
listed in ALLOWED below with its reason; any other step fails the test.

Usage: test_scripted_run.py --driver PATH [unittest options]
"""

import argparse
import json
import os
import queue
import socket
import subprocess
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rmonitor_client as rm  # noqa: E402

DRIVER = None
GUARD_SECONDS = 60


def quoted_text(text):
    """The program replaces a double quote in a quoted field by an apostrophe (and CR or LF
    by a blank), so the field cannot end early."""
    return text.replace('"', "'").replace("\r", " ").replace("\n", " ")


# (command, field) -> (reason, test of the value): the program's documented choices.
ALLOWED = {
    ("$F", "laps_to_go"): ("a run not limited by laps sends laps to go -1, written as the unsigned 4294967295",
                           lambda v: v == "4294967295"),
    ("$F", "time_to_go"): ("a run not limited by time sends 99:99:99", lambda v: v == "99:99:99"),
    ("$A", "class"): ("the program sends no class number: 0", lambda v: v == "0"),
    ("$A", "first_name"): ("first and last names are kept up to 31 characters", lambda v: len(v) <= 31),
    ("$A", "last_name"): ("first and last names are kept up to 31 characters", lambda v: len(v) <= 31),
    ("$B", "number"): ("run numbers are the program's run ids; before the first run the greeting has 0",
                       lambda v: v.isdigit()),
}
# Records the public protocol does not have; a client skips them.
PROGRAM_RECORDS = {"$JX": "extended passing: registration, lap time, total time, text (sector, PITIN, PITOUT)"}

FLAG_TEXT = {0: "Green ", 1: "Yellow", 2: "Red   ", 3: "Finish"}


def clock_text(value):
    if value == -1:
        return "99:99:99"
    return "%02d:%02d:%02d" % (value // 3600, value % 3600 // 60, value % 60)


def follow_until_end(board, lines):
    for line in lines:
        board.feed_bytes(line)
        last = board.records[-1]
        if last.command == "$B" and last["description"] == "END":
            return
    raise AssertionError("the feed ended before the end run")


class ScriptedRun(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.board = rm.Scoreboard("cp1251")
        # A second client that joins in the middle of the run, when the driver says so.
        cls.late_board = rm.Scoreboard("cp1251")
        cls.late_error = None
        proc = subprocess.Popen([DRIVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            first = proc.stdout.readline().decode()
            if not first.startswith("PORT "):
                raise AssertionError("driver did not start: %r" % first)
            port = int(first.split()[1])
            sock = socket.create_connection(("127.0.0.1", port), timeout=GUARD_SECONDS)
            lines = rm.read_lines(sock)
            for _ in range(2):  # the greeting
                cls.board.feed_bytes(next(lines))
            answers = queue.Queue()

            def driver_output():
                try:
                    for raw in proc.stdout:
                        if raw.startswith(b"HALF"):
                            late = socket.create_connection(("127.0.0.1", port), timeout=GUARD_SECONDS)
                            proc.stdin.write(b"LATE\n")
                            proc.stdin.flush()
                            follow_until_end(cls.late_board, rm.read_lines(late))
                            late.close()
                        else:
                            answers.put(raw.decode("utf-8"))
                except BaseException as error:  # noqa: B902 - reported by the test
                    cls.late_error = error
                    answers.put("")

            reader = threading.Thread(target=driver_output, daemon=True)
            reader.start()
            proc.stdin.write(b"GO\n")
            proc.stdin.flush()
            follow_until_end(cls.board, lines)
            answer = answers.get(timeout=GUARD_SECONDS)
            if not answer.startswith("EXPECT "):
                raise AssertionError("driver gave no expectation: %r" % answer)
            cls.expected = json.loads(answer[len("EXPECT "):])
            proc.stdin.write(b"QUIT\n")
            proc.stdin.flush()
            for line in lines:  # the server closes the connection when it stops
                cls.board.feed_bytes(line)
            sock.close()
            cls.driver_status = proc.wait(timeout=GUARD_SECONDS)
            reader.join(GUARD_SECONDS)
        except BaseException:
            proc.kill()
            proc.wait()
            raise
        finally:
            proc.stdin.close()
            proc.stdout.close()
        # "$I" closes a session: the greeting's, the one before the run, the run itself.
        cls.fed_run = cls.board.closed_sessions[-1]

    def test_greeting_and_driver(self):
        records = self.board.records
        self.assertEqual(records[0].command, "$I")
        self.assertEqual((records[1].command, records[1]["number"], records[1]["description"]), ("$B", "0", ""))
        self.assertEqual(self.driver_status, 0)

    def test_a_client_joining_mid_run_ends_with_the_same_board(self):
        # Its greeting brings it up to the run so far, the records after it do the rest.
        self.assertIsNone(self.late_error)
        late_run = self.late_board.closed_sessions[-1]
        self.assertEqual(late_run.run["number"], str(self.expected["run"]["number"]))
        for got, want in ((late_run.standings(), self.fed_run.standings()),
                          (late_run.best_laps(), self.fed_run.best_laps())):
            self.assertEqual(got, want)
            for r in got:
                self.assertEqual((r["first_name"], r["last_name"]), self.names(r))

    def test_every_line_ends_in_cr_lf(self):
        self.assertEqual(self.board.lines_without_cr, 0)

    def test_run_record(self):
        self.assertEqual(self.fed_run.run["number"], str(self.expected["run"]["number"]))
        self.assertEqual(self.fed_run.run["description"], quoted_text(self.expected["run"]["description"]))

    def names(self, row):
        who = self.expected["competitors"][row["registration"]]
        return (quoted_text(who["first"]), quoted_text(who["last"]))

    def test_classification(self):
        rows = self.fed_run.standings()
        self.assertEqual([(r["registration"], r["laps"], rm.milliseconds(r["total_time"])) for r in rows],
                         [(e["registration"], e["laps"], e["total_ms"]) for e in self.expected["classification"]])
        self.assertEqual([r["position"] for r in rows], list(range(1, len(rows) + 1)))
        for r in rows:
            self.assertEqual((r["first_name"], r["last_name"]), self.names(r))

    def test_best_lap_order(self):
        rows = self.fed_run.best_laps()
        self.assertEqual([(r["registration"], r["best_lap"], rm.milliseconds(r["best_lap_time"])) for r in rows],
                         [(e["registration"], e["lap"], e["ms"]) for e in self.expected["best_laps"]])
        for r in rows:
            self.assertEqual((r["first_name"], r["last_name"]), self.names(r))

    def test_every_passing_once_and_in_order(self):
        got = []
        for r in self.board.records:
            if r.command == "$J":
                got.append(("$J", r["registration"], rm.milliseconds(r["lap_time"]),
                            rm.milliseconds(r["total_time"]), ""))
            elif r.command == "$JX":
                f = [x.text for x in r.fields]
                self.assertTrue(all(x.quoted for x in r.fields) and len(f) == 4, r)
                got.append(("$JX", f[0], rm.milliseconds(f[1]), rm.milliseconds(f[2]), f[3]))
        expected = [(p["record"], p["registration"], p["lap_ms"], p["total_ms"], quoted_text(p["text"]))
                    for p in self.expected["passings"]]
        self.assertEqual(len(got), len(expected))
        self.assertEqual(got, expected)
        self.assertIn("PITIN", [p[4] for p in got])

    def test_a_competitor_is_announced_before_its_first_passing(self):
        announced = set()
        for r in self.board.records:
            if r.command == "$A":
                announced.add(r["registration"])
            elif r.command in ("$J", "$JX"):
                self.assertIn(r.fields[0].text, announced, r)

    def test_one_heartbeat_record_per_heartbeat(self):
        # The driver hands a heartbeat over once a second; none may be lost or merged.
        beats = [r for r in self.board.records if r.command == "$F"]
        expected = [("4294967295" if h["laps_to_go"] == -1 else str(h["laps_to_go"]), clock_text(h["time_to_go"]),
                     clock_text(h["race_time"]), FLAG_TEXT.get(h["flag"], ""))
                    for h in self.expected["heartbeats"]]
        self.assertEqual([(b["laps_to_go"], b["time_to_go"], b["race_time"], b["flag"]) for b in beats], expected)
        # The time of day moves forward (a wrap past midnight aside).
        times = [rm.seconds(b["time_of_day"]) for b in beats]
        self.assertTrue(all(t is not None for t in times))
        for a, b in zip(times, times[1:]):
            self.assertTrue(a <= b or a - b > 12 * 3600, (a, b))

    def test_values_outside_the_published_ranges_are_the_documented_ones(self):
        unexpected = []
        seen = set()
        for command, field, value, rule in self.board.issues:
            allowed = ALLOWED.get((command, field))
            if allowed and allowed[1](value):
                seen.add((command, field, allowed[0]))
            else:
                unexpected.append((command, field, value, rule))
        self.assertEqual(unexpected, [])
        self.assertEqual(set(self.board.skipped), set(PROGRAM_RECORDS))
        # Shown with -v: the program's steps outside the public ranges in this run.
        for command, field, reason in sorted(seen):
            print("documented: %s %s: %s" % (command, field, reason), file=sys.stderr)
        self.assertIn(("$F", "laps_to_go", ALLOWED[("$F", "laps_to_go")][0]), seen)
        self.assertIn(("$A", "first_name", ALLOWED[("$A", "first_name")][0]), seen)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    args, rest = parser.parse_known_args()
    DRIVER = args.driver
    unittest.main(argv=[sys.argv[0]] + rest)
