#!/usr/bin/env bash
# Builds the Qt layer's benchmarks optimised (in build-bench-qt) and runs them offscreen;
# arguments go to Google Benchmark (for example --benchmark_filter=RunList).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-bench-qt -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_TESTS=OFF >/dev/null
cmake --build build-bench-qt --target kestrova_qt_bench
export QT_QPA_PLATFORM=offscreen
exec build-bench-qt/bench/qt/kestrova_qt_bench "$@"
