#!/usr/bin/env bash
# Builds the veltrox command and measures it against a NumPy pipeline on the
# same recording in the same run, and its memory on a long input
# (bench/command_bench.py says what and prints the ratios and targets).
#
# Usage: bench/run-command.sh [BUILD_DIR]
#   BUILD_DIR  an existing, optimised build tree; without it the `default`
#              preset is configured and built in build/default.
#   VELTROX_BENCH_REPETITIONS  runs of each timed case (default 3; the fastest counts).
#   VELTROX_BENCH_CHECK=1      exit with status 1 when a target is missed.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ge 1 ]; then
    build_dir="$1"
    cmake --build "$build_dir" --target veltrox-cli
else
    build_dir=build/default
    cmake --preset default >/dev/null
    cmake --build --preset default --target veltrox-cli
fi
/usr/bin/python3 bench/command_bench.py "$build_dir/bin/veltrox" \
    examples/calibrations/ft-sensor-6axis.xml
