#!/usr/bin/env bash
# Builds the benchmarks optimised (in build-bench) and runs them; arguments go to
# Google Benchmark (for example --benchmark_filter=Hits).
#
# --whole-road [--idle SECONDS] [--entries N]: the whole program instead, built optimised in
# build-bench-qt and run offscreen on a fresh data root holding C24's event; a plugin inside it
# (bench/whole/) shows the race, starts it and replays C24's 128,000 passings through the
# timing-controller simulator with an RMonitor and a results-feed client reading, then waits
# SECONDS without passings (default 120) and prints the user-interface thread's time per batch
# and the memory curve. --entries feeds only the first N entries, for a try (the race then
# does not finish). Ports 50000 and 10309 must be free: one instance of the program at a time.
# --profile FILE: perf records the user-interface thread's slow batches (those past 30 ms, from
# then to their end, with DWARF call graphs) into FILE; read it with perf report -i FILE.
# --samples FILE: the plugin's own sampler keeps the stacks of the batches past 50 ms, one per
# millisecond of the thread's CPU time, in FILE; --stalls FILE runs kestrova_machine_stalls
# beside the program, a control of how long the machine holds up fixed work, into FILE. Read
# both with bench/whole/slow_batches.py FILE [--stalls FILE]. --sleeps FILE: where the
# user-interface thread slept in the batches past 10 ms (state, system call and the file it
# names, the kernel's wait channel and stack), a block a look.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

if [ "${1:-}" != "--whole-road" ]; then
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_APP=OFF -DKESTROVA_TESTS=OFF >/dev/null
  cmake --build build-bench --target kestrova_bench
  exec build-bench/bench/kestrova_bench "$@"
fi

shift
idle=120
entries=0
profile=
samples=
sleeps=
stalls=
while [ $# -gt 0 ]; do
  case "$1" in
    --idle) idle="$2"; shift 2 ;;
    --entries) entries="$2"; shift 2 ;;
    --profile) profile="$2"; shift 2 ;;
    --samples) samples="$(realpath -m "$2")"; shift 2 ;;
    --sleeps) sleeps="$(realpath -m "$2")"; shift 2 ;;
    --stalls) stalls="$(realpath -m "$2")"; shift 2 ;;
    *) echo "usage: scripts/bench.sh --whole-road [--idle SECONDS] [--entries N] [--profile FILE]" \
            "[--samples FILE] [--stalls FILE] [--sleeps FILE]" >&2; exit 2 ;;
  esac
done

build=build-bench-qt
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_TESTS=OFF >/dev/null
cmake --build "$build" --target kestrova kestrova_bench_event kestrovabench vantorsexchange ostavcontroller tabrixcontroller \
  kestrova_machine_stalls

# The program's feed ports are fixed; another instance listening there would take our clients.
python3 - <<'PY'
import socket, sys
for port in (50000, 10309):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        s.bind(("", port))
    except OSError:
        sys.exit("port %d is taken: another instance of the program is running" % port)
    finally:
        s.close()
PY

root="$(mktemp -d -t kestrova-whole-road.XXXXXX)"
control=
trap 'rm -rf "$root"; [ -z "$control" ] || kill "$control" 2>/dev/null || true' EXIT
"$build"/bench/whole/kestrova_bench_event "$root" >/dev/null
report="$root/report.txt"
wrap=()
if [ -n "$profile" ]; then
  # The plugin switches the recording on and off through this fifo; it starts switched off.
  mkfifo "$root/perf-control"
  wrap=(perf record --control="fifo:$root/perf-control" -D -1 -F 1000 --call-graph dwarf,16384 -o "$profile" --)
  export KESTROVA_BENCH_PERF_CTL="$root/perf-control"
fi
[ -z "$samples" ] || export KESTROVA_BENCH_SAMPLES="$samples"
[ -z "$sleeps" ] || export KESTROVA_BENCH_SLEEPS="$sleeps"
if [ -n "$stalls" ]; then
  "$build"/bench/whole/kestrova_machine_stalls > "$stalls" &
  control=$!
fi
env -u KESTROVA_SIM_SCRIPT -u KESTROVA_SIM_RACE -u KESTROVA_SIM_BOARD \
  QT_QPA_PLATFORM=offscreen \
  KESTROVA_DATA_ROOT="$root" \
  KESTROVA_CONTROLLER_DIR="$PWD/$build/sim" \
  QT_PLUGIN_PATH="$PWD/$build/bench/whole/plugins" \
  KESTROVA_BENCH_IDLE="$idle" KESTROVA_BENCH_LIMIT="$entries" KESTROVA_BENCH_REPORT="$report" \
  timeout "${KESTROVA_BENCH_TIMEOUT:-3600}" "${wrap[@]}" "$build"/app/kestrova -plugin kestrovabench
# The plugin printed the table; an unfinished run leaves no report or one with an error.
[ -s "$report" ] && ! grep -q '^ERROR' "$report"
