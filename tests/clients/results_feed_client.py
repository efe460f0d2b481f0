#!/usr/bin/env python3
"""An independent live-results client, written from the feed's wire description only.

The feed: a UDP datagram starting with RESULTSPICKER is answered with "RESULTSPORT:<port>"
and a zero byte. Over TCP the client sends a JSON array of key names (UTF-8, no framing)
and receives messages, each a header "\\r\\nSTARTJSON:<n>:REFRESH\\r\\n" or
"...:UPDATE\\r\\n" followed by a UTF-8 JSON body of n UTF-16 code units.

Usage: results_feed_client.py <driver>. The driver starts a server on a free port, prints
"PORT <n>", feeds a scripted run (the rule below must match the driver's) and takes the
commands "rows N" and "quit" on its standard input. Exit status 0 when every check holds.
"""

import json
import re
import socket
import subprocess
import sys
import time

TIMEOUT = 20.0
HEADER = re.compile(rb"\r\nSTARTJSON:(\d+):(REFRESH|UPDATE)\r\n")

# The scripted run, as the driver feeds it.
RUN_NAME = "Группа «Б»" + " " * 7 + "Финал / заезд 2"
SUMMARY = [
    ("eventName", ""), ("runName", RUN_NAME), ("flagState", 1), ("sortType", 1), ("elapsedTime", 123456),
    ("timeToGo", 654321), ("lapsToGo", 5), ("totalLaps", 20), ("currentLap", 15), ("finishType", 1),
]


def registered(i):
    return i % 10 != 4


def name(i):
    return "Пилот %d из команды «Северный Вектор»" % i + (' "Ас" \\ / \t\x01' if i == 1 else "")


BEST_LAP = ("60000", "100 - " + name(0))


def values(i, key, gap_before):
    """The string values the driver gives competitor i for key."""
    table = {
        "pos": [str(i + 1)],
        "num": [str(100 + i)],
        "diff": [str(-i)],
        "name": [name(i)],
        "short_class_name": ["Юниоры 🏁" if i % 3 == 0 else "Взрослые"],
        "best_lap_time": [str(60000 + 37 * i), "totalBest" if i == 0 else "personalBest"],
        "gap": [str(gap_before)],
    }
    return table.get(key, [])


def expected_rows(count, keys):
    """Rows as lists of (key, [values]) in ordinal UTF-16 key order, one key once."""
    ordered = sorted(set(keys), key=lambda k: k.encode("utf-16-be"))
    rows = []
    for i in range(count):
        if not registered(i):
            continue
        gap = 0 if i == 0 else 250 * i
        rows.append([(k, values(i, k, gap)) for k in ordered])
    return rows


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


class FeedConnection:
    """Reads frames by the header's UTF-16 count, which is not the number of bytes."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buffer = b""

    def close(self):
        self.sock.close()

    def send(self, text):
        self.sock.sendall(text.encode("utf-8"))

    def _fill(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            raise Failure("the server closed the connection")
        self.buffer += chunk

    def _need(self, size):
        while len(self.buffer) < size:
            self._fill()

    def read_frame(self):
        """Returns (kind, count, body bytes, decoded text)."""
        while True:
            match = HEADER.match(self.buffer)
            if match:
                break
            check(len(self.buffer) < 12 or self.buffer.startswith(b"\r\nSTARTJSON:"),
                  "bytes before a frame header: %r" % self.buffer[:40])
            check(len(self.buffer) < 64, "header too long: %r" % self.buffer[:64])
            self._fill()
        count = int(match.group(1))
        kind = match.group(2).decode("ascii")
        at = match.end()
        units = 0
        text = []
        while units < count:
            self._need(at + 1)
            lead = self.buffer[at]
            length = 1 if lead < 0x80 else 2 if lead < 0xE0 else 3 if lead < 0xF0 else 4
            self._need(at + length)
            char = self.buffer[at:at + length].decode("utf-8")  # raises on a cut character
            units += 2 if ord(char) > 0xFFFF else 1
            text.append(char)
            at += length
        check(units == count, "a character straddles the counted end of a body")
        body = self.buffer[match.end():at]
        self.buffer = self.buffer[at:]
        return kind, count, body, "".join(text)

    def read_until(self, kind, condition=lambda message: True):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            frame_kind, count, body, text = self.read_frame()
            message = parse(text)
            if frame_kind == kind and condition(message):
                return count, body, message
        raise Failure("no %s frame as expected" % kind)


def parse(text):
    """Strict JSON (raw control characters in strings are refused) keeping member order."""
    try:
        return json.loads(text, object_pairs_hook=lambda pairs: pairs)
    except ValueError as error:
        raise Failure("invalid JSON (%s): %r" % (error, text[:200]))


def row_as_pairs(row):
    """A row object as [(key, [values])], checking the value objects are "0", "1", ... strings."""
    result = []
    for key, value_object in row:
        names = [n for n, _ in value_object]
        check(names == [str(i) for i in range(len(names))], "value names %r" % names)
        check(all(isinstance(v, str) for _, v in value_object), "values are strings")
        result.append((key, [v for _, v in value_object]))
    return result


def check_update(message, count, keys):
    check([k for k, _ in message] == ["bestLapTime", "bestLapName", "results"], "UPDATE members")
    check((message[0][1], message[1][1]) == BEST_LAP, "best lap %r" % [message[0][1], message[1][1]])
    rows = [row_as_pairs(row) for row in message[2][1]]
    expected = expected_rows(count, keys)
    check(len(rows) == len(expected), "%d rows, expected %d" % (len(rows), len(expected)))
    for got, want in zip(rows, expected):
        check(got == want, "row %r, expected %r" % (got, want))


def probe(port):
    def datagram(payload, sock):
        sock.sendto(payload, ("127.0.0.1", port))

    answer = ("RESULTSPORT:%d" % port).encode("ascii") + b"\0"
    marker = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    marker.settimeout(TIMEOUT)
    for payload, answered in ((b"RESULTSPICKER", True), (b"RESULTSPICKERxyz", True), (b"RESULTSPICKEX", False)):
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        datagram(payload, sock)
        # A probe from another socket after it: its answer means the first was dealt with.
        datagram(b"RESULTSPICKER", marker)
        check(marker.recv(64) == answer, "answer to the marker probe")
        sock.setblocking(False)
        try:
            reply = sock.recv(64)
        except BlockingIOError:
            reply = None
        if answered:
            check(reply == answer, "probe %r answered with %r" % (payload, reply))
            check(len(reply) == 18 or len(str(port)) != 5, "answer length %d" % len(reply))
        else:
            check(reply is None, "probe %r must not be answered" % payload)
        sock.close()
    marker.close()


def run(driver):
    process = subprocess.Popen([driver], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        line = process.stdout.readline()
        check(line.startswith("PORT "), "driver said %r" % line)
        port = int(line.split()[1])

        probe(port)
        print("probe: answered with RESULTSPORT:%d and a zero byte" % port)

        first = FeedConnection(port)
        count, body, message = first.read_until("REFRESH")
        check(message == SUMMARY, "REFRESH %r" % message)
        check(count < len(body), "Cyrillic run name: count %d below %d bytes" % (count, len(body)))
        print("REFRESH: run summary as fed, %d UTF-16 units in %d bytes" % (count, len(body)))

        # The owner answers the connection with rows: empty objects until keys arrive.
        _, _, message = first.read_until("UPDATE")
        check(all(row == [] for row in message[2][1]), "rows before a key list are empty objects")
        check(len(message[2][1]) == len(expected_rows(12, [])), "one row per registered competitor")

        keys = ["pos", "name", "num", "short_class_name", "best_lap_time", "gap", "diff", "nosuchkey", "pos"]
        text = json.dumps(keys)
        cut = text.index("short_cl") + 5
        first.send(text[:cut])
        time.sleep(0.3)  # two TCP segments, read by the server in two receives
        first.send(text[cut:])
        _, _, message = first.read_until("UPDATE", lambda m: any(row for row in m[2][1]))
        check_update(message, 12, keys)
        print("key list in two segments: rows hold the fed values in ordinal key order")

        process.stdin.write("rows 300\n")
        process.stdin.flush()
        _, body, message = first.read_until("UPDATE", lambda m: len(m[2][1]) > 100)
        check_update(message, 300, keys)
        check(len(body) > 65535, "the 300-row body (%d bytes) is past 65535 bytes" % len(body))
        print("300 rows: one UPDATE of %d bytes arrived whole" % len(body))

        # Garbage, an object and two lists in one segment: the last list counts.
        second = FeedConnection(port)
        second.read_until("REFRESH")
        second.send('nonsense {"keys":["num"]} ["num"]["name","pos"]')
        _, _, message = second.read_until(
            "UPDATE", lambda m: any(row for row in m[2][1]) and [k for k, _ in m[2][1][0]] != ["num"])
        check_update(message, 300, ["name", "pos"])
        print("malformed text skipped, two lists in one segment: the last one holds")

        first.close()
        second.close()
    finally:
        try:
            process.stdin.write("quit\n")
            process.stdin.close()
        except (BrokenPipeError, ValueError):
            pass
        try:
            status = process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            process.kill()
            status = -1
    check(status == 0, "driver exit status %d" % status)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    try:
        run(sys.argv[1])
    except (Failure, OSError) as error:
        print("FAILED: %s" % error)
        return 1
    print("results feed client: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
