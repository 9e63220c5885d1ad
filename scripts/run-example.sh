#!/usr/bin/env bash
# Installs what the build needs, builds the example host program with the
# `default` preset, and converts the shipped example recording with the
# shipped six-axis example calibration (forces in N, torques in Nm; bias from
# the mean of the first 50 samples).  Extra arguments go to the program, for
# example --rows 20 or --bias-samples 100.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target veltrox-convert-example
build/default/bin/veltrox-convert-example \
    examples/calibrations/ft-sensor-6axis.xml \
    examples/recordings/ft-sensor-6axis-recording.csv "$@"
