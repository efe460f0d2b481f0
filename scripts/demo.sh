#!/usr/bin/env bash
# A race on the simulators: builds the program and its simulated timing controller and
# scoreboard, writes a demo event (registrations with transponders 101 to 112) below a data
# root of its own, and starts the program on it with the simulator playing a generated race
# in real time (start signal after 10 s, a lap about every minute).
#
# In the program: double-click "Гонка" in the schedule (page "Хронометраж"), F4 for the
# warm-up, F5 for the start (or wait for the start box); the run is by time and finishes by
# itself after 2:30; F9 closes it. Arguments go to the program.
#
# KESTROVA_DEMO_ROOT chooses the data root (a fresh temporary folder by default);
# KESTROVA_SIM_SEED another race.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_TESTS=OFF -DKESTROVA_BENCH=OFF >/dev/null
cmake --build build --target kestrova kestrova_demo_event vantorsexchange tabrixcontroller ostavcontroller
root="${KESTROVA_DEMO_ROOT:-$(mktemp -d -t kestrova-demo.XXXXXX)}"
build/app/kestrova_demo_event "$root" >/dev/null
echo "demo data root: $root"
export KESTROVA_DATA_ROOT="$root"
export KESTROVA_CONTROLLER_DIR="$PWD/build/sim"
export KESTROVA_SIM_RACE="${KESTROVA_SIM_RACE:-101-112}"
exec build/app/kestrova "$@"
