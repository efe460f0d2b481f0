#!/usr/bin/env bash
# A race on the simulators. Builds the program as scripts/run.sh does, with its simulated
# timing controller and scoreboard, writes a demo event and the simulator's race script into
# build/demo/ (made afresh at every run, apart from your own data), and starts the program on
# it. The event holds three classes, 20 competitors with transponders 101 to 120 and a group
# with practice, qualification and race; the race ("Гонка", 10 laps) is stored as being timed.
#
# In the program open the page "Хронометраж": the race is shown and timed. The start box
# gives the green flag 5 s after the start, the first passings follow within seconds, laps
# take about 25 s over two sector loops, two karts stop in the pits, one passing comes late,
# and the race finishes by itself at the leader's tenth lap (about 4.5 minutes); F9 closes
# it. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_TESTS=OFF -DKESTROVA_BENCH=OFF >/dev/null
cmake --build build --target kestrova kestrova_demo_event vantorsexchange tabrixcontroller ostavcontroller
root="$PWD/build/demo"
rm -rf "$root"
build/app/kestrova_demo_event "$root"
echo "demo data root: $root (race script: $root/race.script)"
echo "open the page \"Хронометраж\": the race is being timed"
export KESTROVA_DATA_ROOT="$root"
export KESTROVA_CONTROLLER_DIR="$PWD/build/sim"
export KESTROVA_SIM_SCRIPT="$root/race.script"
export KESTROVA_SIM_BOARD="${KESTROVA_SIM_BOARD:-99}"
exec build/app/kestrova "$@"
