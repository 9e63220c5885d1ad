#!/usr/bin/env bash
# Builds and runs the conversion benchmarks, then prints the figures that
# matter, each a ratio of two measurements taken in the same run:
#   - native per-sample conversion, samples per second (target: at least 30e6);
#   - per-sample conversion through IDispatch::Invoke over the native one
#     (target: at most 10);
#   - per-sample conversion through IDispatch::Invoke over the same through
#     the dual interface's function table (early binding; target: at least 3);
#   - batch conversion bandwidth over memcpy bandwidth for the same input bytes
#     (target: at least 0.5), and the same on eight threads against eight
#     threads copying (target: at least 0.8);
#   - a batch through a prepared conversion over the calibration's own batch,
#     on one core and on eight threads (target: at most 1.1 each: the
#     snapshot costs nothing per sample);
#   - the load cost per axis of a calibration with 100,000 axes over that of
#     one with 1,000 (target: at most 4; a cost per axis that grew with the
#     count would make it about 100).
#
# Usage: bench/run.sh [BUILD_DIR]
#   BUILD_DIR  an existing, optimised build tree to use; without it the
#              `default` preset (release with debug information) is configured
#              and built in build/default.
#   VELTROX_BENCH_REPETITIONS  repetitions of each case (default 5); the
#              figures use the fastest repetition of each case, which is the
#              least disturbed by other work on the machine.
#   VELTROX_BENCH_CHECK=1      exit with status 1 when a target is missed.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ge 1 ]; then
    build_dir="$1"
    cmake --build "$build_dir" --target veltrox_bench
else
    build_dir=build/default
    cmake --preset default >/dev/null
    cmake --build --preset default --target veltrox_bench
fi

bench="$build_dir/bin/veltrox_bench"
out="$(mktemp --suffix=.json)"
trap 'rm -f "$out"' EXIT

# One core: the last one, to stay clear of whatever the system runs on core 0.
pin=()
if command -v taskset >/dev/null 2>&1; then
    pin=(taskset -c "$(($(nproc) - 1))")
fi

# Repetitions interleaved at random, so that a burst of other work on the
# machine slows single repetitions rather than every repetition of one case.
"${pin[@]}" "$bench" \
    --benchmark_filter=-Threads8 \
    --benchmark_repetitions="${VELTROX_BENCH_REPETITIONS:-5}" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_min_warmup_time=0.2 \
    --benchmark_out="$out" --benchmark_out_format=json

# The eight-thread cases on eight cores of their own (the last eight).
threads_out="$(mktemp --suffix=.json)"
trap 'rm -f "$out" "$threads_out"' EXIT
pin8=()
if command -v taskset >/dev/null 2>&1 && [ "$(nproc)" -ge 9 ]; then
    pin8=(taskset -c "$(($(nproc) - 8))-$(($(nproc) - 1))")
fi
"${pin8[@]}" "$bench" \
    --benchmark_filter=Threads8 \
    --benchmark_repetitions="${VELTROX_BENCH_REPETITIONS:-5}" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_min_warmup_time=0.2 \
    --benchmark_out="$threads_out" --benchmark_out_format=json

/usr/bin/python3 - "$out" "$threads_out" <<'PY'
import json
import os
import sys

runs = []
for path in sys.argv[1:]:
    with open(path) as f:
        runs += json.load(f)["benchmarks"]

to_ns = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
fastest = {}
for run in runs:
    if run.get("run_type") != "iteration":
        continue
    name = run["run_name"]
    if not name.startswith("BM_LoadAxes/"):
        name = name.split("/")[0]
    ns = run["real_time"] * to_ns[run["time_unit"]]
    fastest[name] = min(ns, fastest.get(name, float("inf")))

def need(name):
    if name not in fastest:
        sys.exit(f"benchmark {name} did not run")
    return fastest[name]

native = need("BM_NativePerSample")
invoke = need("BM_InvokePerSample")
early = need("BM_EarlyBoundPerSample")
batch = need("BM_Batch10M")
memcpy = need("BM_Memcpy10M")
compensated = fastest.get("BM_NativePerSampleCompensated")
in_cache = fastest.get("BM_BatchInCache")

figures = [
    ("native per-sample conversion, samples/s", 1e9 / native, ">=", 30e6),
    ("Invoke per-sample cost / native per-sample cost", invoke / native, "<=", 10.0),
    ("Invoke per-sample cost / early-bound per-sample cost", invoke / early, ">=", 3.0),
    ("batch bandwidth / memcpy bandwidth (same input bytes)", memcpy / batch, ">=", 0.5),
]
batch8 = need("BM_Batch10MThreads8")
memcpy8 = need("BM_Memcpy10MThreads8")
figures.append(("8-thread batch bandwidth / 8-thread memcpy bandwidth", memcpy8 / batch8, ">=", 0.8))
prepared = fastest.get("BM_PreparedBatch10M")
prepared8 = fastest.get("BM_PreparedBatch10MThreads8")
if prepared is not None:
    figures.append(("prepared batch cost / calibration batch cost, one core", prepared / batch, "<=", 1.1))
if prepared8 is not None:
    figures.append(("prepared batch cost / calibration batch cost, 8 threads",
                    prepared8 / batch8, "<=", 1.1))
if "BM_LoadAxes/1000" in fastest and "BM_LoadAxes/100000" in fastest:
    per_axis = (fastest["BM_LoadAxes/100000"] / 1e5) / (fastest["BM_LoadAxes/1000"] / 1e3)
    figures.append(("load cost per axis, 100,000 axes / 1,000 axes", per_axis, "<=", 4.0))

print()
print(f"native per sample        {native:10.1f} ns")
if compensated is not None:
    print(f"native, compensated      {compensated:10.1f} ns")
print(f"IDispatch::Invoke        {invoke:10.1f} ns")
print(f"early bound (vtable)     {early:10.1f} ns")
print(f"batch of 10 million      {batch / 1e6:10.1f} ms  ({batch / 1e7:.2f} ns per sample)")
if in_cache is not None:
    print(f"batch in the caches      {in_cache / 4096:10.2f} ns per sample")
print(f"memcpy of the same bytes {memcpy / 1e6:10.1f} ms")
print(f"batch, 8 threads         {batch8 / 1e6:10.1f} ms")
print(f"memcpy, 8 threads        {memcpy8 / 1e6:10.1f} ms")
if "BM_PreparedPerSample" in fastest:
    print(f"prepared, per sample     {fastest['BM_PreparedPerSample']:10.1f} ns")
if prepared is not None:
    print(f"prepared batch           {prepared / 1e6:10.1f} ms")
if prepared8 is not None:
    print(f"prepared, 8 threads      {prepared8 / 1e6:10.1f} ms")
print()
missed = 0
for label, value, op, target in figures:
    ok = value >= target if op == ">=" else value <= target
    missed += not ok
    shown = f"{value:.3g}" if value >= 1000 else f"{value:.2f}"
    print(f"{label:56s} {shown:>10s}   target {op} {target:g}   {'met' if ok else 'MISSED'}")

if missed and os.environ.get("VELTROX_BENCH_CHECK") == "1":
    sys.exit(1)
PY
