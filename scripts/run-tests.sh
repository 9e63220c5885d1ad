#!/usr/bin/env bash
# Installs what the build needs, configures, builds and runs every test
# (the `default` preset: release build with debug information).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh tests
preset="${1:-default}"
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(nproc)"
