#!/usr/bin/env python3
"""Sums up the stacks the whole-road benchmark's sampler kept (KESTROVA_BENCH_SAMPLES).

Each sample is one millisecond of the user-interface thread's own time inside a slow batch.
Prints the functions by the share of samples they are on the stack of (inclusive) and at the
top of (self), then for the slowest batches the functions of the program that held them.

With --stalls, the output of kestrova_machine_stalls run beside the benchmark: for each slow
batch, how long the control was held up in the same span. Beside it, the batch's samples per
10 ms of its CPU time: the timer fires on the kernel's tick, so a thread that runs has a steady
rate (2.5 at a 4 ms tick); a batch far below it was counted time its code did not run.

    bench/whole/slow_batches.py SAMPLES [--top N] [--batches N] [--stalls FILE]
"""
import argparse
import collections
import os
import subprocess
import sys


def names_for(module, offsets):
    """Function names for return addresses in one module, from its symbol table."""
    if not os.path.exists(module):
        return {}
    # A return address points after the call; the call itself is one byte earlier.
    queries = [hex(max(o - 1, 0)) for o in offsets]
    try:
        out = subprocess.run(["addr2line", "-f", "-C", "-e", module] + queries, capture_output=True,
                             text=True, check=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        return {}
    return {o: out[2 * i] for i, o in enumerate(offsets) if 2 * i < len(out) and out[2 * i] != "??"}


def demangle(symbols):
    if not symbols:
        return {}
    try:
        out = subprocess.run(["c++filt"], input="\n".join(symbols), capture_output=True, text=True,
                             check=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        return {s: s for s in symbols}
    return dict(zip(symbols, out))


def report_stalls(seen, path):
    stalls = []  # (start, ms) of the control's units that took over 20 ms
    with open(path) as f:
        for line in f:
            if line.startswith("stall "):
                start, ms = line.split()[1:3]
                stalls.append((float(start), float(ms)))
    if not seen:
        return
    begin, end = seen[0][1], seen[-1][1] + seen[-1][2]
    within = [s for s in stalls if begin <= s[0] <= end]
    print("control beside the batches' span (%.0f s): %d units over 50 ms, %d over 100 ms"
          % ((end - begin) / 1e3, sum(1 for s in within if s[1] > 50), sum(1 for s in within if s[1] > 100)))
    print("batches over 100 ms: %d; of them held up while the control was: %d"
          % (sum(1 for b in seen if b[2] > 100),
             sum(1 for b in seen if b[2] > 100 and overlap(b, stalls) > 20)))
    print("\n  entry      ms    cpu  samples/10 ms  control held up meanwhile, ms")
    for entry, start, ms, cpu, count in sorted(seen, key=lambda b: -b[2]):
        print("  %6d %7.1f %6.1f %8.2f %14.0f" % (entry, ms, cpu, 10.0 * count / cpu if cpu > 0 else 0,
                                                 overlap((entry, start, ms), stalls)))
    print()


def compare_tenths(seen, samples, name, top):
    """Samples per 1,000 batches of each function in the first and the last tenth of the feed."""
    n = max(b[0] for b in seen) + 1
    tenth = n // 10
    first = lambda e: e < tenth
    last = lambda e: e >= n - tenth
    counts = {"first": collections.Counter(), "last": collections.Counter()}
    totals = collections.Counter()
    for entry, _, _, frames in samples:
        part = "first" if first(entry) else "last" if last(entry) else None
        if part is None:
            continue
        totals[part] += 1
        for n_ in set(name(f) for f in frames):
            counts[part][n_] += 1
    cpu = {"first": sum(b[3] for b in seen if first(b[0])), "last": sum(b[3] for b in seen if last(b[0]))}
    print("batches a tenth: %d; samples first %d, last %d; CPU ms a batch first %.3f, last %.3f"
          % (tenth, totals["first"], totals["last"], cpu["first"] / tenth, cpu["last"] / tenth))
    print("\n  per 1,000 batches: first  last   grew  function (inclusive)")
    rows = []
    for f in set(counts["first"]) | set(counts["last"]):
        a = 1000.0 * counts["first"][f] / tenth
        b = 1000.0 * counts["last"][f] / tenth
        rows.append((b - a, a, b, f))
    for grew, a, b, f in sorted(rows, key=lambda r: -abs(r[0]))[:top]:
        print("  %22.1f %5.1f %+6.1f  %s" % (a, b, grew, f[:150]))


def overlap(batch, stalls):
    start, ms = batch[1], batch[2]
    total = 0.0
    for s_start, s_ms in stalls:
        total += max(0.0, min(start + ms, s_start + s_ms) - max(start, s_start))
    return total


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("samples")
    parser.add_argument("--top", type=int, default=40)
    parser.add_argument("--batches", type=int, default=15)
    parser.add_argument("--stalls")
    parser.add_argument("--tenths", action="store_true",
                        help="compare the first and last tenth of the feed (samples of every batch: "
                             "KESTROVA_BENCH_SAMPLE_AFTER=0)")
    args = parser.parse_args()

    seen = []  # (entry, start, ms, cpu, samples) of every batch kept
    samples = []  # (entry, ms, cpu, [(module, offset, symbol)])
    with open(args.samples) as f:
        for line in f:
            if line.startswith("# batch "):
                entry, start, ms, cpu, count = line.split()[2:]
                seen.append((int(entry), float(start), float(ms), float(cpu), int(count)))
                continue
            fields = line.rstrip("\n").split("\t")
            entry, ms, cpu = fields[0].split()
            frames = []
            for frame in fields[1:]:
                where, _, symbol = frame.partition(" ")
                module, _, offset = where.rpartition("+")
                frames.append((module, int(offset, 16), symbol))
            samples.append((int(entry), float(ms), float(cpu), frames))
    if args.stalls:
        report_stalls(seen, args.stalls)
    if not samples:
        sys.exit("no samples in " + args.samples)

    unknown = collections.defaultdict(set)
    mangled = set()
    for _, _, _, frames in samples:
        for module, offset, symbol in frames:
            if symbol == "?":
                unknown[module].add(offset)
            else:
                mangled.add(symbol)
    resolved = {}
    for module, offsets in unknown.items():
        for offset, name in names_for(module, sorted(offsets)).items():
            resolved[(module, offset)] = name
    readable = demangle(sorted(mangled))

    def name(frame):
        module, offset, symbol = frame
        if symbol != "?":
            return readable.get(symbol, symbol)
        return resolved.get((module, offset), "%s+0x%x" % (os.path.basename(module), offset))

    def ours(frame):
        return not frame[0].startswith(("/lib", "/usr"))

    inclusive = collections.Counter()
    self_time = collections.Counter()
    batches = collections.defaultdict(list)
    for entry, ms, cpu, frames in samples:
        names = [name(f) for f in frames]
        if names:
            self_time[names[0]] += 1
        for n in set(names):
            inclusive[n] += 1
        batches[(entry, ms, cpu)].append((frames, names))

    if args.tenths:
        compare_tenths(seen, samples, name, args.top)
        return

    total = len(samples)
    print("%d samples (ms of the thread's own time) in %d batches" % (total, len(batches)))
    print("\ninclusive")
    for n, count in inclusive.most_common(args.top):
        print("  %5.1f%%  %s" % (100.0 * count / total, n[:160]))
    print("\nself")
    for n, count in self_time.most_common(args.top):
        print("  %5.1f%%  %s" % (100.0 * count / total, n[:160]))

    print("\nslowest batches: the program's innermost function on the stack, by samples")
    for (entry, ms, cpu), stacks in sorted(batches.items(), key=lambda b: -b[0][1])[: args.batches]:
        inner = collections.Counter()
        for frames, names in stacks:
            mine = [n for f, n in zip(frames, names) if ours(f)]
            inner[" < ".join(mine[:3]) if mine else names[0] if names else "?"] += 1
        print("  entry %d: %.1f ms, cpu %.1f ms, %d samples" % (entry, ms, cpu, len(stacks)))
        for n, count in inner.most_common(4):
            print("    %4d  %s" % (count, n[:200]))


if __name__ == "__main__":
    main()
