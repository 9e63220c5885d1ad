#!/usr/bin/env bash
# Makes the README's picture of pendra-view: the example recording converted
# by `veltrox convert` (or, without that command, the example's known loads),
# 1000 samples a second, played at 250 samples per second in a window on an X
# server of its own (Xvfb), captured part way through with ImageMagick's
# import.
#   scripts/screenshot-pendra-view.sh [BUILD_DIR] [OUTPUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/default}"
output="${2:-docs/images/pendra-view.png}"
veltrox="${VELTROX:-$build/bin/veltrox}"

work=$(mktemp -d)
server=""
view=""
cleanup() {
    # The window first, and waited for: it saves its view over the display.
    [ -n "$view" ] && { kill "$view" 2>/dev/null; wait "$view" 2>/dev/null; } || true
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x900x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
server=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config"

samples() {
    if [ -x "$veltrox" ]; then
        "$veltrox" convert examples/calibrations/ft-sensor-6axis.xml \
            examples/recordings/ft-sensor-6axis-recording.csv --bias-rows 50
    else
        cat examples/recordings/ft-sensor-6axis-loads.csv
    fi
}
samples > "$work/samples.csv"
"$build/bin/pendra-view" --default-view --replay 250 --rate 1000 --max-force 160 \
    --max-torque 2.5 --seconds 2 "$work/samples.csv" &
view=$!
window=""
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^pendra-view: Fx' 2>/dev/null | head -1) || true
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "no pendra-view window appeared" >&2; exit 1; }
sleep 6.6 # into the turning force
import -window "$window" "$output"
echo "$output: $(xdotool getwindowname "$window")"
