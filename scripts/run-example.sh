#!/usr/bin/env bash
# The main job, from a fresh machine: installs the Debian packages the build
# needs (and only those: no test tools), builds the veltrox command,
# pendra-render and pendra-plot with the `example` preset, converts the shipped example recording with the shipped six-axis
# calibration (forces in N, torques in Nm, bias from the mean of the first 50
# samples, when the sensor is unloaded), prints the first rows and a summary
# per axis, and draws the last sample's force and torque to a PNG.
#
# Usage: scripts/run-example.sh [ROWS]    (ROWS: how many rows to print, default 10)
# Writes build/example/forces.csv, build/example/last-sample.png and
# build/example/forces.png.
set -euo pipefail
cd "$(dirname "$0")/.."
rows="${1:-10}"

bash scripts/install-deps.sh example
cmake --preset example >/dev/null
cmake --build --preset example

bin=build/example/bin
out=build/example
mkdir -p "$out"
calibration=examples/calibrations/ft-sensor-6axis.xml
recording=examples/recordings/ft-sensor-6axis-recording.csv

echo
"$bin/veltrox" info "$calibration"
echo
echo "\$ veltrox convert $calibration $recording --bias-rows 50 --flag-saturation -o $out/forces.csv"
"$bin/veltrox" convert "$calibration" "$recording" --bias-rows 50 --flag-saturation \
    -o "$out/forces.csv"

echo
echo "First $rows samples:"
head -n "$((rows + 1))" "$out/forces.csv" | awk -F, '
    NR == 1 { for (i = 1; i <= NF; i++) printf "%11s", $i; print ""; next }
    { for (i = 1; i < NF; i++) printf "%11.4f", $i; printf "%11d\n", $NF }' 

echo
echo "Summary:"
awk -F, '
    NR == 1 { for (i = 1; i <= NF; i++) name[i] = $i; next }
    {
        for (i = 1; i <= NF; i++) {
            if (NR == 2 || $i < lo[i]) lo[i] = $i
            if (NR == 2 || $i > hi[i]) hi[i] = $i
            sum[i] += $i
        }
        n++
        for (i = 1; i <= NF; i++) last[i] = $i
    }
    END {
        printf "  %-10s %12s %12s %12s\n", "axis", "minimum", "maximum", "mean"
        for (i = 1; i < NF; i++)
            printf "  %-10s %12.4f %12.4f %12.4f\n", name[i], lo[i], hi[i], sum[i] / n
        printf "  %d samples, %d saturated\n", n, sum[NF]
    }' "$out/forces.csv"

# The last sample, as the visualizer draws it (full scale 100 N and 5 Nm).
last=$(tail -n 1 "$out/forces.csv")
IFS=, read -r fx fy fz tx ty tz _ <<<"$last"
"$bin/pendra-render" --size 400x400 --azimuth 30 --elevation 20 \
    --max-force 100 --max-torque 5 \
    --force "$fx,$fy,$fz" --torque "$tx,$ty,$tz" -o "$out/last-sample.png"
echo
echo "Last sample drawn to $out/last-sample.png"

# The whole recording, forces and torques over time.
"$bin/pendra-plot" "$out/forces.csv" -o "$out/forces.png"
echo "Whole recording drawn to $out/forces.png"
