#!/usr/bin/env bash
# Runs the libFuzzer harnesses of the fuzz preset, one after another, each for
# a bounded time, starting from the seed corpora in fuzz/corpus/.  Exits with 1
# when any harness reports a finding (a crash, a sanitizer report, a leak, a
# slow input or a failed check); each finding is copied into its harness's
# corpus as regression-<hash>, where `ctest --preset fuzz` replays it from then
# on: fix the fault and commit the input with the fix.
#
# Usage: fuzz/run.sh [--seconds N | --total N] [--merge] [HARNESS...]
#   --seconds N  time per harness in seconds (default 600)
#   --total N    N seconds shared by the harnesses run (at least 5 each)
#   --merge      afterwards add the new inputs that reach code the corpus does
#                not yet reach to fuzz/corpus/ (keep what you commit small)
#   HARNESS      names such as calibration_file (default: every harness built)
# The harnesses come from build/fuzz (cmake --preset fuzz && cmake --build
# --preset fuzz), or the folder named by VELTROX_FUZZ_BUILD.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

seconds=600
total=0
merge=0
names=()
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds="$2"; shift 2 ;;
        --total) total="$2"; shift 2 ;;
        --merge) merge=1; shift ;;
        -h|--help) sed -n '2,/^[^#]/p' "$0" | grep '^#' | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "fuzz/run.sh: unknown option $1" >&2; exit 2 ;;
        *) names+=("$1"); shift ;;
    esac
done
bin="${VELTROX_FUZZ_BUILD:-$root/build/fuzz}/bin"
if [ ${#names[@]} -eq 0 ]; then
    for harness in "$bin"/fuzz_*; do
        [ -x "$harness" ] && names+=("$(basename "$harness" | sed 's/^fuzz_//')")
    done
fi
if [ ${#names[@]} -eq 0 ]; then
    echo "fuzz/run.sh: no harnesses in $bin; build the fuzz preset first" >&2
    exit 2
fi

if [ "$total" -gt 0 ]; then
    seconds=$(( total / ${#names[@]} ))
    [ "$seconds" -ge 5 ] || seconds=5
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failed=()
for name in "${names[@]}"; do
    harness="$bin/fuzz_$name"
    seeds="fuzz/corpus/$name"
    if [ ! -x "$harness" ] || [ ! -d "$seeds" ]; then
        echo "fuzz/run.sh: no harness or corpus for '$name'" >&2
        exit 2
    fi
    work="$scratch/$name/corpus"
    findings="$scratch/$name/findings"
    mkdir -p "$work" "$findings"
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
             -artifact_prefix="$findings/")
    [ -f "fuzz/$name.dict" ] && options+=(-dict="fuzz/$name.dict")
    echo "== $name: $seconds s"
    if ! "$harness" "${options[@]}" "$work" "$seeds" >"$scratch/$name/log" 2>&1; then
        failed+=("$name")
        tail -n 60 "$scratch/$name/log"
        for finding in "$findings"/*; do
            [ -f "$finding" ] || continue
            kept="$seeds/regression-$(sha1sum "$finding" | cut -c1-16)"
            cp "$finding" "$kept"
            echo "-- finding kept as $kept; its bytes in base64:"
            base64 "$finding" | head -c 20000
            echo
        done
    else
        grep -E '^(stat::number_of_executed_units|Done )' "$scratch/$name/log" || true
        if [ "$merge" -eq 1 ]; then
            "$harness" -merge=1 "$seeds" "$work" >"$scratch/$name/merge.log" 2>&1
            grep -E 'MERGE-OUTER: [0-9]+ new files' "$scratch/$name/merge.log" || true
        fi
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz/run.sh: findings in: ${failed[*]}" >&2
    exit 1
fi
echo "fuzz/run.sh: no findings"
