#!/usr/bin/env bash
# Installs what the build needs, builds, and runs the main job on the shipped example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"
echo "Built:"
ls build/default/lib build/default/bin
