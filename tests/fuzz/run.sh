#!/usr/bin/env bash
# Fuzzes one target for a while, then replays what it kept under valgrind. Out of CI's time:
# run it by hand from the project folder.
#   tests/fuzz/run.sh template_reader [seconds, default 300] [libFuzzer options...]
# Builds build-fuzz/ (clang, libFuzzer, ASan, UBSan) and build-fuzz-replay/ (plain, for
# valgrind), FUZZ_JOBS compile jobs at once (default: every core). The corpus grows in
# build-fuzz/corpus/<target>/ from the seeds below; findings land in build-fuzz/findings/<target>/.
set -euo pipefail
target=${1:?a target, such as template_reader}
seconds=${2:-300}
shift $(($# < 2 ? $# : 2))
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

seeds=()
case "$target" in
  template_reader) seeds=(tests/data/reports templates tests/fuzz/seeds/template_reader) ;;
esac

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DKESTROVA_FUZZ=ON -DKESTROVA_TESTS=OFF -DKESTROVA_BENCH=OFF >/dev/null
cmake --build build-fuzz --parallel "${FUZZ_JOBS:-$(nproc)}" --target "fuzz_$target"
cmake -S . -B build-fuzz-replay -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_FUZZ_REPLAY=ON \
  -DKESTROVA_TESTS=OFF -DKESTROVA_BENCH=OFF >/dev/null
cmake --build build-fuzz-replay --parallel "${FUZZ_JOBS:-$(nproc)}" --target "replay_$target"

corpus=build-fuzz/corpus/$target
findings=build-fuzz/findings/$target
mkdir -p "$corpus" "$findings"
dictionary=()
[ -f "tests/fuzz/$target.dict" ] && dictionary=(-dict="tests/fuzz/$target.dict")
status=0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 "build-fuzz/tests/fuzz/fuzz_$target" "$corpus" "${seeds[@]}" \
  "${dictionary[@]}" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$findings/" -print_final_stats=1 "$@" || status=$?

# TinyXML is a system library the sanitizers do not see into: valgrind reads its accesses.
files=$(find "$corpus" "$findings" -type f | sort)
echo "replaying $(echo "$files" | wc -l) inputs under valgrind"
echo "$files" | xargs -r valgrind -q --error-exitcode=3 "build-fuzz-replay/tests/fuzz/replay_$target" || status=$?
exit $status
