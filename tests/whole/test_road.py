#!/usr/bin/env python3
"""The operator's road through the program's own binary, checked by independent readers.

The program runs offscreen under a Russian locale (the operator's desktop, decimal comma) on a
temporary data root with the simulated controllers, and the driver plugin (tests/whole/, key
"kestrovadriver") plays the operator: a new event, its classes, competitors and runs, a
qualification and a race timed on the real clock, results printed, exported and archived.
Then the program starts again on the same root, and once more on an empty root that imports
the archive. Each start writes a report (JSON lines) and a picture per step into its own
folder below --out.

While the race runs, an RMonitor client (port 50000) and a results-feed client (port 10309)
follow it; afterwards the PDF, the spreadsheet and the archive are read with pdftotext,
pdfinfo, openpyxl and unzip, and compared with what the program showed.

Usage: test_road.py --program PATH --plugins DIR --controllers DIR --out DIR
"""

import argparse
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "clients"))
import results_feed_client as feed  # noqa: E402
import rmonitor_client as rm  # noqa: E402

RMONITOR_PORT = 50000
RESULTS_PORT = 10309
# Generous for a sanitized build on a shared machine; nothing checks a duration.
PHASE_SECONDS = 150
CONNECT_SECONDS = 60
FEED_KEYS = ["pos", "num", "name", "laps_count", "best_lap_time", "gap"]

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
            # The operator's desktop: a Russian locale, whose decimal mark is a comma. What the
            # program writes must read the same as under the C locale.
            "LANG": "ru_RU.UTF-8",
            "LC_ALL": "ru_RU.UTF-8",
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
            # Kept beside the pictures, for a failure to be read later.
            with open(os.path.join(self.out, "rmonitor.txt"), "wb") as f:
                f.write(b"".join(self.followers.rm_lines))
            with open(os.path.join(self.out, "results-feed.jsonl"), "w", encoding="utf-8") as f:
                for kind, text in self.followers.frames:
                    f.write(json.dumps({"kind": kind, "text": text}, ensure_ascii=False) + "\n")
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


LOOP_RECORDS = {1: "S1", 4: "PITIN", 5: "PITOUT"}


def column(table, caption):
    return table["columns"].index(caption)


def rows_of(table, *captions):
    """The rows of a reported list as tuples of the named columns."""
    at = [column(table, c) for c in captions]
    return [tuple(row[i] for i in at) for row in table["rows"]]


def seconds_text(text):
    """"22.595", "1:02.500" or "00:00:22.595" as ms."""
    parts = text.split(":")
    ms = round(float(parts[-1]) * 1000)
    for i, part in enumerate(reversed(parts[:-1])):
        ms += int(part) * (60 if i == 0 else 3600) * 1000
    return ms


def classification(results):
    """The race's order by laps, then total time, worked out from the shown columns."""
    rows = rows_of(results, "№", "Круги", "Время")
    ranked = sorted(rows, key=lambda r: (-int(r[1]), seconds_text(r[2])))
    return [r[0] for r in ranked]


def expected_passings(race, numbers):
    """Every controller passing of the race's script, in the order the program got them:
    ("$J", number) for a line crossing, ("$JX", number, text) for a loop."""
    events = []
    for order, line in enumerate(race["script"].splitlines()):
        words = line.split()
        if len(words) < 3 or words[1] != "pass":
            continue
        loop = int(words[4]) if len(words) >= 5 and words[3] == "loop" else 0
        events.append((int(words[0]), order, int(words[2]), loop))
    for late in race["late"]:
        events.append((int(late["deliver_at"]), 1 << 30, late["transponder"], 0))
    events.sort()
    out = []
    for _, _, transponder, loop in events:
        number = numbers[transponder]
        out.append(("$J", number) if loop == 0 else ("$JX", number, LOOP_RECORDS[loop]))
    return out


def sessions(records):
    """The records split at each "$I"."""
    chunks = [[]]
    for r in records:
        if r.command == "$I":
            chunks.append([])
        chunks[-1].append(r)
    return chunks


class Road(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.mkdtemp(prefix="kestrova-road-")
        cls.addClassCleanup(shutil.rmtree, cls.temp, ignore_errors=True)
        cls.root = os.path.join(cls.temp, "root")
        cls.second_root = os.path.join(cls.temp, "second")
        os.makedirs(cls.root)
        os.makedirs(cls.second_root)
        cls.road = Phase("road", cls.root, follow=True)
        # The event's files as the export left them, before the next starts change them.
        cls.disk_after_road = {}
        events = os.path.join(cls.root, "Data", "Events")
        for folder in os.listdir(events) if os.path.isdir(events) else []:
            for name in os.listdir(os.path.join(events, folder)):
                with open(os.path.join(events, folder, name), "rb") as f:
                    cls.disk_after_road[folder + "\\" + name] = f.read()
        cls.reopen = None
        cls.imported = None
        if cls.road.report and cls.road.report[-1].get("end") == "passed":
            cls.reopen = Phase("road-reopen", cls.root, follow=False)
            cls.imported = Phase("road-import", cls.second_root, follow=False)

    def test_1_the_road_ends_well(self):
        self.road.check_ended_well(self)

    def test_2_the_reopened_event(self):
        self.assertIsNotNone(self.reopen, "the road failed first")
        self.reopen.check_ended_well(self)

    def test_3_the_imported_event(self):
        self.assertIsNotNone(self.imported, "the road failed first")
        self.imported.check_ended_well(self)

    # ---- What the program showed, for the readers to compare ----

    def step(self, name, phase=None):
        steps = (phase or self.road).steps()
        self.assertTrue(name in steps, "the driver reported no step %s (only %s)" % (name, ", ".join(steps)))
        return steps[name]

    def race_numbers(self):
        """Transponder -> start number, from the registration list the program showed."""
        competitors = self.step("event")["competitors"]
        return {int(t): n for n, t in rows_of(competitors, "Номер", "Датчик")}

    def final_results(self):
        return self.step("race")["run"]["results"]

    # ---- RMonitor ----

    def race_session(self):
        board = rm.Scoreboard("cp1251")
        for line in self.road.followers.rm_lines:
            board.feed_bytes(line)
        chunks = [c for c in sessions(board.records)
                  if any(r.command == "$B" and r["description"] == "Гонка" for r in c)]
        self.assertEqual(len(chunks), 1, "one RMonitor session announces the race")
        return chunks[0]

    def test_rmonitor_announces_the_race_and_each_competitor_once(self):
        session = self.race_session()
        self.assertEqual([r.command for r in session[:2]], ["$I", "$B"])
        numbers = sorted(self.race_numbers().values(), key=int)
        announced = [r["registration"] for r in session if r.command == "$A"]
        self.assertEqual(sorted(announced, key=int), numbers)

    def test_rmonitor_has_every_controller_passing_once_in_order(self):
        session = self.race_session()
        got = []
        for before, r in zip(session, session[1:]):
            if r.command == "$J":
                # A competitor's announcement: "$A" and its times so far, none yet.
                if before.command == "$A" and r["total_time"] == "00:00:00.000":
                    continue
                got.append(("$J", r["registration"]))
            elif r.command == "$JX" and not re.fullmatch(r"S[2-9]", r.fields[3].text):
                # A line crossing after loops first gives its last sector ("S2"): part of it.
                got.append(("$JX", r.fields[0].text, r.fields[3].text))
        expected = expected_passings(self.step("race"), self.race_numbers())
        # The manual passing (F10) is no controller passing: equality shows it sent no "$J".
        self.assertEqual(got, expected)
        self.assertIn("PITIN", [g[2] for g in got if len(g) == 3])
        self.assertIn("PITOUT", [g[2] for g in got if len(g) == 3])

    def test_the_manual_passing_gives_back_the_missed_lap(self):
        race = self.step("race")
        missed = self.race_numbers()[race["missed_transponder"]]
        laps = dict(rows_of(self.final_results(), "№", "Круги"))
        self.assertEqual(laps[missed], max(laps.values(), key=int))
        # In the log with the whole second it was entered at, and no transponder reading.
        log = self.step("race")["run"]["log"]
        manual = [r for r in rows_of(log, "№", "Время", "Бат.") if r[0] == missed and r[1].endswith(".000")]
        self.assertEqual(len(manual), 1, manual)

    def test_rmonitor_heartbeat_about_once_a_second(self):
        session = self.race_session()
        seconds = [rm.seconds(r["race_time"]) for r in session if r.command == "$F"]
        running = sorted(set(s for s in seconds if s > 0))
        self.assertGreater(len(running), 10)
        gaps = [b - a for a, b in zip(running, running[1:])]
        self.assertLessEqual(max(gaps), 3, running)

    def test_rmonitor_last_standings_are_the_classification(self):
        standings = {}
        for r in self.race_session():
            if r.command == "$G":
                standings[int(r["position"])] = r["registration"]
        self.assertEqual([standings[p] for p in sorted(standings)], classification(self.final_results()))

    # ---- Results feed ----

    def test_results_feed_last_update_is_the_final_results_list(self):
        updates = [text for kind, text in self.road.followers.frames if kind == "UPDATE"]
        self.assertTrue(updates)
        rows = [dict(feed.row_as_pairs(row)) for row in dict(feed.parse(updates[-1]))["results"]]
        results = self.final_results()
        shown = rows_of(results, "№", "Имя", "Круги")
        self.assertEqual([(r["num"][0], r["name"][0], r["laps_count"][0]) for r in rows], shown)
        # Each row's position is its place in the classification; the list's order, the
        # penalty's.
        ranked = classification(results)
        self.assertEqual([int(r["pos"][0]) for r in rows], [ranked.index(r["num"][0]) + 1 for r in rows])
        penalized = self.step("race")["penalized"]
        self.assertGreater([r[0] for r in shown].index(penalized), ranked.index(penalized))

    # ---- Printed and exported ----

    def pdf_text(self, path, layout=False):
        args = ["pdftotext"] + (["-layout"] if layout else []) + [path, "-"]
        return subprocess.run(args, check=True, capture_output=True).stdout.decode("utf-8")

    def test_results_pdf_has_the_run_its_date_every_competitor_in_order_and_the_comment(self):
        outputs = self.step("outputs")
        info = subprocess.run(["pdfinfo", outputs["race_pdf"]], check=True, capture_output=True).stdout.decode()
        self.assertRegex(info, r"Pages:\s+[1-9]")
        self.assertRegex(info, r"(?m)^Title:\s+Гонка$")
        text = self.pdf_text(outputs["race_pdf"])
        self.assertIn("Гонка", text)
        self.assertIn(outputs["event_name"], text)
        # The run's own date, not the event's first day.
        self.assertIn(outputs["run_date"], text)
        self.assertNotIn(outputs["event_start"], text)
        at = [text.find(name) for (name,) in rows_of(self.final_results(), "Имя")]
        self.assertNotIn(-1, at)
        self.assertEqual(at, sorted(at))
        self.assertIn(self.step("race")["comment"], text)

    def test_combined_protocol_is_in_its_sort_order(self):
        outputs = self.step("outputs")
        protocol = outputs["protocol"]
        self.assertEqual(protocol["sort"], "Лучший круг")
        info = subprocess.run(["pdfinfo", outputs["protocol_pdf"]], check=True, capture_output=True).stdout.decode()
        self.assertRegex(info, r"(?m)^Title:\s+" + re.escape(protocol["name"]) + "$")
        text = self.pdf_text(outputs["protocol_pdf"], layout=True)
        names = {name for (name,) in rows_of(self.step("qualification")["run"]["results"], "Имя")}
        rows = []
        for line in text.splitlines():
            found = [n for n in names if n in line]
            if found:
                rows.append((found[0], seconds_text(line.split()[-1])))
        self.assertEqual(len(rows), len(names), text)
        # Best lap first; the race's place penalty then moves its competitor one row down.
        penalized = dict(rows_of(self.final_results(), "№", "Имя"))[self.step("race")["penalized"]]
        by_best = sorted(rows, key=lambda r: r[1])
        order = [r[0] for r in by_best]
        i = order.index(penalized)
        order.insert(min(i + 1, len(order) - 1), order.pop(i))
        self.assertEqual([r[0] for r in rows], order)

    def test_xlsx_has_the_rows_of_the_results_list(self):
        import openpyxl
        book = openpyxl.load_workbook(self.step("outputs")["race_xlsx"])
        sheet = book.worksheets[0]
        rows = [r for r in list(sheet.iter_rows(values_only=True))[1:] if r[0] is not None]
        got = [(str(r[0]), str(r[1]), r[2], r[3].minute * 60000 + r[3].second * 1000 + r[3].microsecond // 1000, str(r[4]))
               for r in rows]
        shown = [(place.split()[0], number, name, seconds_text(best), laps)
                 for place, number, name, best, laps in rows_of(self.final_results(), "Поз", "№", "Имя", "Лучший круг", "Круги")]
        self.assertEqual(got, shown)

    def test_archive_holds_the_event_files_byte_equal_to_disk(self):
        archive = self.step("outputs")["archive"]
        listing = subprocess.run(["unzip", "-l", archive], check=True, capture_output=True).stdout.decode("utf-8")
        with zipfile.ZipFile(archive) as z:
            names = z.namelist()
            directories = [n for n in names if n.endswith("/")]
            self.assertEqual(len(directories), 1, listing)
            folder = directories[0][:-1]
            files = sorted(n for n in names if not n.endswith("/"))
            runs = [n for n in files if re.fullmatch(re.escape(folder) + r"\\[0-9a-f]{8}\.run", n)]
            self.assertEqual(sorted(set(files) - set(runs)), [folder + "\\default.evt", folder + "\\default.reg"])
            self.assertEqual(len(runs), 3, listing)  # practice, qualification and race
            for name in files:
                self.assertIn(name, listing)
                self.assertIn(name, self.disk_after_road)
                self.assertEqual(z.read(name), self.disk_after_road[name], name)

    # ---- Reopened and imported ----

    def test_reopened_and_imported_events_show_the_same_standings_and_logs(self):
        self.assertIsNotNone(self.reopen, "the road failed first")
        before = self.step("outputs")["runs"]
        for phase, name in ((self.reopen, "reopened"), (self.reopen, "import_while_timed"),
                            (self.reopen, "damaged_import"), (self.imported, "imported")):
            after = self.step(name, phase)["runs"]
            for run in before:
                self.assertEqual(after[run]["results"], before[run]["results"], "%s: %s" % (name, run))
                self.assertEqual(after[run]["log"], before[run]["log"], "%s: %s" % (name, run))

    def test_no_window_keeps_a_run_of_the_event_deleted_by_an_import(self):
        self.assertIsNotNone(self.reopen, "the road failed first")
        window = self.step("import_while_timed", self.reopen)["window"]
        self.assertEqual((window["results_rows"], window["log_rows"], window["active"]), (0, 0, False))
        self.assertEqual(window["title"], "Хронометраж")
        refused = self.step("damaged_import", self.reopen)["window"]
        self.assertIn("Кубок Заречья", refused["caption"])

    def test_every_step_has_a_picture(self):
        for phase in (self.road, self.reopen, self.imported):
            self.assertIsNotNone(phase, "the road failed first")
            pictures = [f for f in os.listdir(phase.out) if f.endswith(".png")]
            steps = [line["step"] for line in phase.report if "step" in line]
            self.assertGreaterEqual(len(pictures), len(steps), phase.name)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--plugins", required=True)
    parser.add_argument("--controllers", required=True)
    parser.add_argument("--out", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
