#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs bench/python_bench.py
# with the installed package (which needs no registry); it prints the
# package's figures as ratios measured in one process.
#
# Usage: bench/run-python.sh [BUILD_DIR]
#   BUILD_DIR  an existing, optimised build tree; without it the `default`
#              preset is configured and built in build/default.
#   VELTROX_BENCH_REPETITIONS, VELTROX_BENCH_CHECK=1  as for bench/run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ge 1 ]; then
    build_dir="$1"
    cmake --build "$build_dir"
else
    build_dir=build/default
    cmake --preset default >/dev/null
    cmake --build --preset default
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
python_dir="$(cmake -L -N "$build_dir" | sed -n 's/^VELTROX_PYTHON_INSTALL_DIR:STRING=//p')"

PYTHONPATH="$work/prefix/$python_dir" PYTHONDONTWRITEBYTECODE=1 \
    /usr/bin/python3 bench/python_bench.py
