#!/usr/bin/env bash
# Builds the race-archive fuzzer with clang and runs it for a while on a small seed corpus.
# Usage, from the project root: tests/fuzz/race_archive/run.sh [seconds, default 300]
# The working files go to /dev/shm when it is there (each input is written and unpacked).
set -euo pipefail
seconds="${1:-300}"
here="$(cd "$(dirname "$0")" && pwd)"
build="${FUZZ_BUILD:-build-fuzz-archive}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build"

corpus="$build/corpus"
mkdir -p "$corpus"
# Seeds: an exported event, a deflated one without its folder entry, and the kinds of damage
# the import must refuse or report.
python3 - "$corpus" <<'PY'
import sys, zipfile, os
out = sys.argv[1]
g = "{9A0B1C2D-3E4F-5061-7283-94A5B6C7D8E9}"
def make(name, entries, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(os.path.join(out, name), "w", method) as z:
        for entry, data in entries:
            if data is None:
                z.writestr(zipfile.ZipInfo(entry), b"")
            else:
                z.writestr(entry, data)
make("exported.sr", [(g + "/", None), (g + "\\default.evt", b"EVENT:x\0\r\n" * 40),
                     (g + "\\default.reg", b"CLASS:1,x\0\r\n"), (g + "\\00000005.run", b"HIT:4096,1,0\0\0,0,0\r\n" * 50)])
make("no-folder-entry.sr", [(g + "/default.evt", b"EVENT:y\0\r\n")])
make("stored.sr", [(g + "/", None), (g + "\\default.evt", b"EVENT:z\0\r\n")], zipfile.ZIP_STORED)
make("zeros.sr", [(g + "\\00000001.run", b"\0" * 200000)])
PY
base="/tmp"
[ -d /dev/shm ] && base="/dev/shm"
FUZZ_WORK="$(mktemp -d "$base/kestrova-archive-fuzz.XXXXXX")"
export FUZZ_WORK
# libFuzzer ends without running the harness's own clean-up.
trap 'rm -rf "$FUZZ_WORK"' EXIT
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
"$build/race_archive_fuzz" "$corpus" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build/"
