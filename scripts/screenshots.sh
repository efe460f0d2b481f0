#!/usr/bin/env bash
# The operator's guide's pictures (README, "Operator's guide"): builds the program as
# scripts/demo.sh does, with the whole-program driver plugin (tests/whole/), writes the demo
# event into a temporary data root and runs the real program offscreen on it, on a screen of
# 1280 x 800, while the simulator plays the demo's race. The driver walks the operator's
# main road and pictures each step; the pictures replace those in docs/images/. Rerun it
# when a form changes. The race is played in real time: about two minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_TESTS=OFF -DKESTROVA_BENCH=OFF \
  -DKESTROVA_DRIVER=ON >/dev/null
cmake --build build --target kestrova kestrova_demo_event kestrovadriver vantorsexchange tabrixcontroller \
  ostavcontroller

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/demo"
out="$work/out"
build/app/kestrova_demo_event "$root"
cat >"$work/screen.json" <<'EOF'
{ "screens": [ { "name": "guide", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96 } ] }
EOF

export QT_QPA_PLATFORM="offscreen:configfile=$work/screen.json"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$work}"
export QT_PLUGIN_PATH="$PWD/build/tests/whole/plugins"
export KESTROVA_DATA_ROOT="$root"
export KESTROVA_CONTROLLER_DIR="$PWD/build/sim"
export KESTROVA_SIM_SCRIPT="$root/race.script"
export KESTROVA_SIM_BOARD=99
export KESTROVA_DRIVER_SCENARIO=screenshots
export KESTROVA_DRIVER_OUT="$out"
unset KESTROVA_SIM_RACE KESTROVA_SIM_SEED
echo "picturing the operator's road (the demo race runs in real time, about two minutes)"
status=0
timeout 600 build/app/kestrova -plugin kestrovadriver >"$work/program.txt" 2>&1 || status=$?

if ! tail -n 1 "$out/report.jsonl" 2>/dev/null | grep -q '"end":"passed"'; then
  echo "the driver did not finish (program status $status):" >&2
  tail -n 3 "$out/report.jsonl" >&2 2>/dev/null || true
  tail -n 20 "$work/program.txt" >&2
  exit 1
fi
mkdir -p docs/images
rm -f docs/images/*.png
for picture in "$out"/[0-9][0-9]-*.png; do
  cp "$picture" docs/images/
done
ls -l docs/images
du -ch docs/images/*.png | tail -n 1
