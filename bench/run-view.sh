#!/usr/bin/env bash
# Builds pendra-view and measures the share of one core its window takes
# while it shows 7,000 lines a second (and, for comparison, 20) under an X
# server of its own, then 7,000 lines of voltages a second converted in its
# own process, and its memory after a minute and after an hour of voltages
# at 7 kHz sent as fast as it takes them (bench/view_bench.py says how).
#
# Usage: bench/run-view.sh [BUILD_DIR] [SECONDS]
#   BUILD_DIR  an existing, optimised build tree; without it the `default`
#              preset is configured and built in build/default.
#   SECONDS    the measured stretch at each rate (default 10).
#   PENDRA_VIEW_BENCH_CHECK=1  exit with status 1 when the target is missed.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ge 1 ]; then
    build_dir="$1"
    cmake --build "$build_dir" --target pendra-view
else
    build_dir=build/default
    cmake --preset default >/dev/null
    cmake --build --preset default --target pendra-view
fi
/usr/bin/python3 bench/view_bench.py "$build_dir/bin/pendra-view" "${2:-10}" \
    examples/calibrations/ft-sensor-6axis.xml examples/recordings/ft-sensor-6axis-recording.csv
