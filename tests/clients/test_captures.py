#!/usr/bin/env python3
"""The independent RMonitor client on two public captures of other timing software: every
line parses, and the standings it rebuilds are the ones read off the captures by hand.

Usage: test_captures.py --captures DIR [unittest options]
"""

import argparse
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rmonitor_client as rm  # noqa: E402

CAPTURES = None


def load(name):
    board = rm.Scoreboard("ascii")
    lines = 0
    with open(os.path.join(CAPTURES, name), "rb") as f:
        for line in rm.read_lines(f):
            lines += 1
            board.feed_bytes(line)
    return board, lines


def table(rows, value_fields):
    return [tuple([r["position"], r["registration"]] + [r[f] for f in value_fields]) for r in rows]


class MockSession(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.board, cls.lines = load("mock_session.txt")

    def test_every_line_is_a_record_the_client_knows(self):
        self.assertEqual(len(self.board.records), self.lines)
        self.assertEqual(self.board.skipped, {})
        self.assertEqual(self.board.lines_without_cr, self.lines)  # the capture was stored with LF

    def test_final_standings(self):
        s = self.board.session
        self.assertEqual(self.board.closed_sessions, [])  # no "$I" in this capture
        self.assertEqual(table(s.standings(), ["laps", "total_time"]), [
            (1, "3", 8, "00:05:14.808"),
            (2, "4", 8, "00:05:16.121"),
            (3, "1", 8, "00:05:38.871"),
            (4, "5", 8, "00:05:42.891"),
            (5, "6", 7, "00:05:05.674"),
            (6, "2", 7, "00:05:07.770"),
        ])
        self.assertEqual([(r["first_name"], r["last_name"]) for r in s.standings()[:3]],
                         [("Morgan", "Freeman"), ("Nikki", "Lauda"), ("John", "Smith")])
        self.assertEqual(table(s.best_laps(), ["best_lap", "best_lap_time"]), [
            (1, "3", 1, "00:00:33.271"),
            (2, "4", 1, "00:00:33.572"),
            (3, "5", 1, "00:00:35.849"),
            (4, "2", 1, "00:00:36.898"),
            (5, "1", 1, "00:00:37.054"),
            (6, "6", 1, "00:00:37.724"),
        ])
        self.assertEqual((s.run["number"], s.run["description"]), ("95", "Test Race"))
        self.assertEqual(s.settings, {"TRACKNAME": "Brands Hatch", "TRACKLENGTH": "2.760"})
        self.assertEqual(s.classes, {1: "Formula Vee"})

    def test_flags_and_passings(self):
        flags = [r["flag"] for r in self.board.records if r.command == "$F"]
        self.assertEqual(set(flags), {"      ", "Green ", "Yellow", "Finish"})
        passings = [r for r in self.board.records if r.command == "$J"]
        self.assertEqual(len(passings), 52)
        self.assertEqual(rm.milliseconds(passings[-1]["total_time"]), 5 * 60000 + 42891)


class SebringSession(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.board, cls.lines = load("sebring_2009_session_4.txt")

    def test_every_line_parses_and_only_the_extended_records_are_skipped(self):
        self.assertEqual(len(self.board.records), self.lines)
        self.assertEqual(set(self.board.skipped), {"$L"})
        self.assertEqual(self.board.skipped["$L"], 529)

    def test_standings_when_the_session_ended(self):
        # Three "$I" in a row end the session; the first closed it.
        self.assertEqual(len(self.board.closed_sessions), 3)
        s = self.board.closed_sessions[0]
        self.assertEqual(table(s.standings(), ["laps", "total_time"]), [
            (1, "40", 47, "02:00:03.686"),
            (2, "92", 43, "02:00:04.520"),
            (3, "15", 41, "01:53:37.482"),
            (4, "45", 38, "01:59:09.698"),
            (5, "87", 34, "02:00:41.894"),
            (6, "46", 33, "01:56:54.426"),
            (7, "44", 32, "02:00:44.998"),
            (8, "21", 32, "02:01:09.541"),
            (9, "28", 28, "01:59:59.486"),
            (10, "66", 21, "00:45:59.610"),
            (11, "9", 11, "02:00:24.745"),
        ])
        self.assertEqual(table(s.best_laps(), ["best_lap", "best_lap_time"]), [
            (1, "66", 19, "00:01:44.811"),
            (2, "15", 14, "00:01:46.542"),
            (3, "9", 11, "00:01:47.925"),
            (4, "45", 21, "00:02:01.866"),
            (5, "87", 13, "00:02:02.083"),
            (6, "44", 3, "00:02:02.720"),
            (7, "46", 18, "00:02:02.796"),
            (8, "21", 12, "00:02:03.242"),
            (9, "28", 20, "00:02:03.551"),
            (10, "92", 26, "00:02:03.654"),
            (11, "40", 3, "00:02:04.540"),
        ])
        leader = s.standings()[0]
        self.assertEqual((leader["first_name"], leader["last_name"]), ("D. Robertson/ Murry/", "A.Robertson"))
        self.assertEqual(s.run["description"], "Test Session 4")

    def test_final_standings_are_the_next_sessions_grid(self):
        s = self.board.session
        rows = s.standings()
        self.assertEqual([r["registration"] for r in rows],
                         ["00", "7", "8", "9", "13", "14", "17", "21", "24", "34", "42", "77", "79", "88", "22"])
        self.assertTrue(all(r["laps"] is None and r["total_time"] == "00:59:59.999" for r in rows))
        self.assertEqual(len(s.best_laps()), 15)
        self.assertEqual((rows[0]["first_name"], rows[0]["last_name"]), ("Owen", "Kratz"))
        self.assertEqual((rows[-1]["first_name"], rows[-1]["last_name"]), ("Sean", "Wagner"))
        self.assertEqual(s.classes, {1: "L1", 2: "L3"})
        self.assertEqual(s.settings["TRACKNAME"], "Sebring International Raceway")


class Parser(unittest.TestCase):
    def test_fields(self):
        r = rm.parse_line('$A,"12","12",52474,"John","Johnson","USA",5\r\n')
        self.assertEqual(r.values["last_name"], "Johnson")
        self.assertEqual([f.quoted for f in r.fields], [True, True, False, True, True, True, False])
        self.assertEqual(rm.parse_line('$E,"TRACKNAME","Indianapolis, Motor Speedway"')["value"],
                         "Indianapolis, Motor Speedway")
        self.assertEqual(rm.parse_line('$G,3,"1234BE",,"00:00:00.000"')["laps"], "")
        self.assertFalse(rm.parse_line("$XYZ,1,2").known)

    def test_malformed_lines(self):
        for line in ["", "F,1", '$A,"12', '$J,"1"x,"a","b"', '$B,1"2,"x"', "$G,1,2", '"$F",1', "$f,1"]:
            with self.assertRaises(rm.ParseError, msg=line):
                rm.parse_line(line)

    def test_ranges(self):
        self.assertEqual(rm.range_issues(rm.parse_line('$F,14,"00:12:45","13:34:23","00:09:47","Green "')), [])
        self.assertEqual(rm.range_issues(rm.parse_line('$F,100000,"00:12:45","25:61:00","1:00:00","Blue"')), [
            ("$F", "laps_to_go", "100000", "0-99999"),
            ("$F", "time_of_day", "25:61:00", "HH:MM:SS"),
            ("$F", "race_time", "1:00:00", "HH:MM:SS"),
            ("$F", "flag", "Blue", "Green/Yellow/Red/Finish or blank"),
        ])
        self.assertEqual(rm.range_issues(rm.parse_line('$H,2,"1",3,"00:02:03.004"')), [])
        self.assertEqual([i[1] for i in rm.range_issues(rm.parse_line('$A,"123456789","1",0,"Ten chars!","L","",0'))],
                         ["registration", "transponder", "first_name", "class"])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--captures", required=True)
    args, rest = parser.parse_known_args()
    CAPTURES = args.captures
    unittest.main(argv=[sys.argv[0]] + rest)
