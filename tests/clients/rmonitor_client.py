#!/usr/bin/env python3
"""A small RMonitor client, written from the public description of the protocol
(version 1.0): it parses record lines, rebuilds the scoreboard's standings and reports
values that fall outside the protocol's published ranges.

Standard library only. Usable as a module (Scoreboard, parse_line) or from the command
line:

    rmonitor_client.py capture.txt          # prints the final standings of a capture
    rmonitor_client.py --connect host:port  # follows a live feed until it ends
"""

import argparse
import re
import socket
import sys

# Field names of the records this client knows, with the kind of each field: "n" a
# number written without quotes, "t" a text in double quotes.
RECORDS = {
    "$F": [("laps_to_go", "n"), ("time_to_go", "t"), ("time_of_day", "t"), ("race_time", "t"), ("flag", "t")],
    "$A": [("registration", "t"), ("number", "t"), ("transponder", "n"), ("first_name", "t"),
           ("last_name", "t"), ("nationality", "t"), ("class", "n")],
    "$COMP": [("registration", "t"), ("number", "t"), ("class", "n"), ("first_name", "t"), ("last_name", "t"),
              ("nationality", "t"), ("additional", "t")],
    "$B": [("number", "n"), ("description", "t")],
    "$C": [("number", "n"), ("description", "t")],
    "$E": [("item", "t"), ("value", "t")],
    "$G": [("position", "n"), ("registration", "t"), ("laps", "n"), ("total_time", "t")],
    "$H": [("position", "n"), ("registration", "t"), ("best_lap", "n"), ("best_lap_time", "t")],
    "$I": [("time_of_day", "t"), ("date", "t")],
    "$J": [("registration", "t"), ("lap_time", "t"), ("total_time", "t")],
    "$COR": [("registration", "t"), ("number", "t"), ("laps", "n"), ("total_time", "t"), ("correction", "t")],
}

FLAGS = ("Green ", "Yellow", "Red   ", "Finish")

CLOCK = re.compile(r"^(\d{2}):(\d{2}):(\d{2})$")
TIME = re.compile(r"^(\d{2}):(\d{2}):(\d{2})\.(\d{3})$")
CORRECTION = re.compile(r"^[+-](\d{2}):(\d{2}):(\d{2})\.(\d{3})$")
# Lenient forms, for reading values that step outside the published ones.
ANY_TIME = re.compile(r"^(\d+):(\d+):(\d+)(?:\.(\d+))?$")


class ParseError(ValueError):
    pass


class Field:
    __slots__ = ("text", "quoted")

    def __init__(self, text, quoted):
        self.text = text
        self.quoted = quoted

    def __repr__(self):
        return '"%s"' % self.text if self.quoted else self.text


class Record:
    """One record: its command ("$G"), its fields and, for a known command, its values by name."""

    def __init__(self, command, fields):
        self.command = command
        self.fields = fields
        self.values = {}
        layout = RECORDS.get(command)
        if layout is not None:
            for (name, _), field in zip(layout, fields):
                self.values[name] = field.text

    @property
    def known(self):
        return self.command in RECORDS

    def __getitem__(self, name):
        return self.values[name]

    def __repr__(self):
        return "%s%r" % (self.command, self.fields)


def split_fields(text):
    """Splits a record's text at commas; a field in double quotes runs to the next quote."""
    fields = []
    i = 0
    while True:
        if i < len(text) and text[i] == '"':
            end = text.find('"', i + 1)
            if end < 0:
                raise ParseError("unterminated text field")
            fields.append(Field(text[i + 1:end], True))
            i = end + 1
            if i < len(text) and text[i] != ",":
                raise ParseError("text after a closing quote")
        else:
            end = text.find(",", i)
            if end < 0:
                end = len(text)
            raw = text[i:end]
            if '"' in raw:
                raise ParseError("quote inside an unquoted field")
            fields.append(Field(raw, False))
            i = end
        if i >= len(text):
            return fields
        i += 1  # the comma


def parse_line(line):
    """Parses one line (str, its CR LF or LF already removed or not)."""
    line = line.rstrip("\r\n")
    if not line.startswith("$"):
        raise ParseError("a record starts with $: %r" % line)
    parts = split_fields(line)
    command = parts[0]
    if command.quoted or not re.match(r"^\$[A-Z]+$", command.text):
        raise ParseError("bad command in %r" % line)
    record = Record(command.text, parts[1:])
    layout = RECORDS.get(record.command)
    if layout is not None and len(record.fields) != len(layout):
        raise ParseError("%s has %d fields, not %d: %r" % (record.command, len(record.fields), len(layout), line))
    return record


def milliseconds(text):
    """"HH:MM:SS.DDD" (or a longer hour count) as milliseconds; None when it is no time."""
    m = ANY_TIME.match(text)
    if not m:
        return None
    h, mi, s, frac = m.groups()
    ms = int((frac or "0").ljust(3, "0")[:3])
    return ((int(h) * 60 + int(mi)) * 60 + int(s)) * 1000 + ms


def seconds(text):
    m = ANY_TIME.match(text)
    if not m or m.group(4) is not None:
        return None
    h, mi, s = (int(g) for g in m.groups()[:3])
    return (h * 60 + mi) * 60 + s


def number(text):
    """An unquoted number field as an int; None when empty."""
    return int(text) if text != "" else None


def range_issues(record):
    """Where a known record steps outside the published value ranges: a list of
    (command, field, value, rule)."""
    issues = []
    if not record.known:
        return issues
    v = record.values
    c = record.command

    def issue(field, rule):
        issues.append((c, field, v[field], rule))

    def check_quoting():
        for (name, kind), field in zip(RECORDS[c], record.fields):
            if field.quoted != (kind == "t"):
                issue(name, "quoted" if kind == "t" else "not quoted")

    def check_int(field, low, high, allow_empty=False):
        text = v[field]
        if text == "" and allow_empty:
            return
        if not re.match(r"^-?\d+$", text) or not low <= int(text) <= high:
            issue(field, "%d-%d" % (low, high))

    def check_length(field, limit):
        if len(v[field]) > limit:
            issue(field, "at most %d characters" % limit)

    def check_clock(field):
        m = CLOCK.match(v[field])
        if not m or int(m.group(2)) > 59 or int(m.group(3)) > 59:
            issue(field, "HH:MM:SS")

    def check_time(field, form=TIME, rule="HH:MM:SS.DDD"):
        m = form.match(v[field])
        if not m or int(m.group(2)) > 59 or int(m.group(3)) > 59:
            issue(field, rule)

    check_quoting()
    if c == "$F":
        check_int("laps_to_go", 0, 99999)
        for f in ("time_to_go", "time_of_day", "race_time"):
            check_clock(f)
        if v["flag"] not in FLAGS and v["flag"].strip() != "":
            issue("flag", "Green/Yellow/Red/Finish or blank")
    elif c in ("$A", "$COMP"):
        check_length("registration", 8)
        check_length("number", 5)
        if c == "$A":
            check_int("transponder", 1, 2097151)
        check_length("first_name", 9)
        check_length("last_name", 30)
        check_length("nationality", 50)
        check_int("class", 1, 99)
        if c == "$COMP":
            check_length("additional", 50)
    elif c in ("$B", "$C"):
        check_int("number", 1, 99)
        check_length("description", 40)
    elif c == "$E":
        if v["item"] not in ("TRACKNAME", "TRACKLENGTH"):
            issue("item", "TRACKNAME or TRACKLENGTH")
    elif c in ("$G", "$H"):
        check_int("position", 1, 999)
        check_int("laps" if c == "$G" else "best_lap", 0, 99999, allow_empty=True)
        check_time("total_time" if c == "$G" else "best_lap_time")
    elif c == "$J":
        check_time("lap_time")
        check_time("total_time")
    elif c == "$COR":
        check_int("laps", 0, 99999, allow_empty=True)
        check_time("total_time")
        check_time("correction", CORRECTION, "+HH:MM:SS.DDD or -HH:MM:SS.DDD")
    return issues


class Session:
    """What a scoreboard shows between two "$I" records."""

    def __init__(self):
        self.competitors = {}  # registration -> latest "$A" / "$COMP" values
        self.race = {}  # position -> latest "$G"
        self.practice = {}  # position -> latest "$H"
        self.run = None  # latest "$B"
        self.classes = {}
        self.settings = {}

    def _joined(self, table, fields):
        rows = []
        for position in sorted(table):
            g = table[position]
            who = self.competitors.get(g["registration"], {})
            row = {"position": position, "registration": g["registration"],
                   "first_name": who.get("first_name"), "last_name": who.get("last_name")}
            for name, convert in fields:
                row[name] = convert(g[name])
            rows.append(row)
        return rows

    def standings(self):
        """Race positions in order, joined to the competitors."""
        return self._joined(self.race, [("laps", number), ("total_time", str)])

    def best_laps(self):
        """Practice positions (best-lap order), joined to the competitors."""
        return self._joined(self.practice, [("best_lap", number), ("best_lap_time", str)])


class Scoreboard:
    """Feeds records in stream order; keeps the current session and the ones "$I" closed."""

    def __init__(self, encoding="latin-1"):
        self.encoding = encoding
        self.session = Session()
        self.closed_sessions = []  # sessions in the order "$I" ended them
        self.records = []  # every record, known or not
        self.skipped = {}  # unknown command -> count
        self.issues = []
        self.lines_without_cr = 0

    def feed_bytes(self, raw):
        """One line as bytes, its LF and CR included if there were any."""
        text = raw.decode(self.encoding, errors="strict")
        if text.endswith("\n") and not text.endswith("\r\n"):
            self.lines_without_cr += 1
        self.feed(parse_line(text))

    def feed(self, record):
        self.records.append(record)
        if not record.known:
            self.skipped[record.command] = self.skipped.get(record.command, 0) + 1
            return
        self.issues.extend(range_issues(record))
        s = self.session
        c = record.command
        if c == "$I":
            self.closed_sessions.append(s)
            self.session = Session()
        elif c in ("$A", "$COMP"):
            s.competitors.setdefault(record["registration"], {}).update(record.values)
        elif c == "$G":
            s.race[int(record["position"])] = record
        elif c == "$H":
            s.practice[int(record["position"])] = record
        elif c == "$B":
            s.run = record
        elif c == "$C":
            s.classes[int(record["number"])] = record["description"]
        elif c == "$E":
            s.settings[record["item"]] = record["value"]


def read_lines(source):
    """Lines (bytes, endings kept) of a file object or a connected socket, until the end."""
    if isinstance(source, socket.socket):
        pending = b""
        while True:
            chunk = source.recv(65536)
            if not chunk:
                break
            pending += chunk
            *lines, pending = pending.split(b"\n")
            for line in lines:
                yield line + b"\n"
        if pending:
            yield pending
    else:
        for line in source:
            yield line


def print_standings(board, out=sys.stdout):
    s = board.session
    if s.run is not None:
        print("Run %s: %s" % (s.run["number"], s.run["description"]), file=out)
    for row in s.standings():
        print("%3d %-6s %-24s %5s %s" % (row["position"], row["registration"],
                                          "%s %s" % (row["first_name"] or "", row["last_name"] or ""),
                                          row["laps"] if row["laps"] is not None else "", row["total_time"]),
              file=out)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("capture", nargs="?", help="a file of record lines")
    parser.add_argument("--connect", help="host:port of a live feed")
    parser.add_argument("--encoding", default="latin-1")
    args = parser.parse_args(argv)
    board = Scoreboard(args.encoding)
    if args.connect:
        host, port = args.connect.rsplit(":", 1)
        with socket.create_connection((host, int(port))) as sock:
            for line in read_lines(sock):
                board.feed_bytes(line)
    elif args.capture:
        with open(args.capture, "rb") as f:
            for line in read_lines(f):
                board.feed_bytes(line)
    else:
        parser.error("a capture file or --connect is needed")
    print_standings(board)
    for issue in sorted(set((c, f, r) for c, f, _, r in board.issues)):
        print("outside the published ranges: %s %s (%s)" % issue, file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
