#!/usr/bin/env bash
# Builds pendra-plot and measures its peak memory (maximum resident set
# size, by /usr/bin/time -v) and its time drawing recordings of 1,000,000
# and 8,000,000 samples, HDF5 and CSV (the latter also through a pipe),
# into a 1200 x 800 PNG.  The figure needs a min/max envelope per pixel
# column only, so memory should not grow with the recording: the target is
# peak memory for 8 million samples at most 1.5 times that for 1 million,
# for each kind of input.
#
# Usage: bench/run-plot.sh [BUILD_DIR]
#   BUILD_DIR  an existing, optimised build tree; without it the `default`
#              preset is configured and built in build/default.
#   PENDRA_PLOT_BENCH_CHECK=1  exit with status 1 when the target is missed.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ge 1 ]; then
    build_dir="$1"
    cmake --build "$build_dir" --target pendra-plot
else
    build_dir=build/default
    cmake --preset default >/dev/null
    cmake --build --preset default --target pendra-plot
fi
plot="$build_dir/bin/pendra-plot"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Noise on six axes at 1 kHz with a saturated stretch, as veltrox convert
# writes them.
write_csv() { # samples file
    awk -v n="$1" 'BEGIN {
        srand(1)
        print "time [s],Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm],saturated"
        for (i = 0; i < n; i++)
            printf "%.3f,%.4f,%.4f,%.4f,%.5f,%.5f,%.5f,%d\n", i / 1000, rand() - 0.5,
                rand() * 2, rand() * 3 - 10, rand() / 10, rand() / 20, rand() / 30,
                (i % 100000) < 50
    }' > "$2"
}
write_hdf5() { # samples file
    /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
import h5py
import numpy as np
n, path = int(sys.argv[1]), sys.argv[2]
rng = np.random.default_rng(1)
with h5py.File(path, "w") as f:
    ft = f.create_dataset("/ft", shape=(n, 6), dtype="f8", chunks=(8192, 6))
    time = f.create_dataset("/time", shape=(n,), dtype="f8", chunks=(8192,))
    flags = f.create_dataset("/saturated", shape=(n,), dtype="u1", chunks=(8192,))
    ft.attrs["columns"] = ["Fx", "Fy", "Fz", "Tx", "Ty", "Tz"]
    ft.attrs["units"] = ["N", "N", "N", "Nm", "Nm", "Nm"]
    step = 1_000_000
    for first in range(0, n, step):
        rows = min(step, n - first)
        ft[first:first + rows] = rng.normal(size=(rows, 6))
        index = np.arange(first, first + rows)
        time[first:first + rows] = index / 1000.0
        flags[first:first + rows] = (index % 100000) < 50
PY
}

# Peak memory (KiB) and wall time (s) of one run; the input given as a path,
# or "-" to pipe the file in.
measure() { # how file
    local how=$1 file=$2 log="$work/time.log" input=$2
    if [ "$how" = pipe ]; then
        input=/dev/stdin
        /usr/bin/time -v "$plot" "$input" -o "$work/figure.png" < <(cat "$file") 2> "$log"
    else
        /usr/bin/time -v "$plot" "$input" -o "$work/figure.png" 2> "$log"
    fi
    local rss seconds
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
    seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log")
    echo "$rss $seconds"
}

status=0
printf '%-12s %12s %14s %10s %12s\n' input samples "peak RSS KiB" "wall" "RSS / 1M"
for kind in hdf5 csv pipe; do
    base=
    for samples in 1000000 8000000; do
        case $kind in
        hdf5) file="$work/r$samples.h5"; [ -f "$file" ] || write_hdf5 "$samples" "$file" ;;
        *) file="$work/r$samples.csv"; [ -f "$file" ] || write_csv "$samples" "$file" ;;
        esac
        read -r rss seconds < <(measure "$([ $kind = pipe ] && echo pipe || echo path)" "$file")
        base=${base:-$rss}
        ratio=$(awk -v a="$rss" -v b="$base" 'BEGIN { printf "%.2f", a / b }')
        printf '%-12s %12d %14d %10s %12s\n' "$kind" "$samples" "$rss" "$seconds" "$ratio"
        if [ "$samples" = 8000000 ] && awk -v r="$ratio" 'BEGIN { exit !(r > 1.5) }'; then
            echo "  target missed: peak memory for 8M samples is more than 1.5 times that for 1M"
            status=1
        fi
    done
done
if [ "${PENDRA_PLOT_BENCH_CHECK:-0}" = 1 ]; then
    exit $status
fi
