#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing,
# and generates the locales that the locale-dependent tests use.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libxml2-dev libgtest-dev googletest libbenchmark-dev
          qt6-base-dev libgl-dev locales python3
          libcli11-dev nlohmann-json3-dev libfast-float-dev libdragonbox-dev
          # The Python package and its tests.
          python3-numpy python3-pytest python3-pandas python3-setuptools python3-wheel python3-venv
          python3-pip
          # The install test runs its C host under valgrind.
          valgrind libc6-dbg
          # The fuzz harnesses: clang and libFuzzer.
          clang-14 libfuzzer-14-dev
          # The Qt host: charts, the Designer plugin, and real-window tests under Xvfb
          # (xprop, of x11-utils, reads the window size pendra-view asks for).
          qt6-charts-dev qt6-tools-dev xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core
          # HDF5 files, the low-pass filter's design, pendra-plot's SVG output, and the
          # tools its tests read HDF5 and PDF files with.
          libhdf5-dev libliquid-dev qt6-svg-dev python3-h5py poppler-utils
          # The second compiler and the formatting check.
          clang clang-format
          # Manual pages from --help texts; the Debian packages, their check and
          # their trial (scripts/test-packages.sh).
          help2man dpkg-dev lintian bash-completion man-db)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# Locales for the tests of locale-dependent conversions (full stop and comma decimal separators).
need_gen=0
for loc in en_US.UTF-8 de_DE.UTF-8; do
    short=$(echo "$loc" | sed 's/UTF-8/utf8/')
    locale -a 2>/dev/null | grep -qx "$short" || need_gen=1
done
if [ "$need_gen" -eq 1 ] && [ -f /etc/locale.gen ]; then
    as_root sed -i -E 's/^# *(en_US\.UTF-8 UTF-8|de_DE\.UTF-8 UTF-8)/\1/' /etc/locale.gen
    as_root locale-gen >/dev/null
fi
