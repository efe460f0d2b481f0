#!/usr/bin/env bash
# Builds the benchmarks optimised (in build-bench) and runs them; arguments go to
# Google Benchmark (for example --benchmark_filter=Hits).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_APP=OFF -DKESTROVA_TESTS=OFF >/dev/null
cmake --build build-bench --target kestrova_bench
exec build-bench/bench/kestrova_bench "$@"
