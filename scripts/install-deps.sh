#!/usr/bin/env bash
# Installs the Debian packages one kind of work needs, when any is missing.
#
#   scripts/install-deps.sh [example|tests|ci]    (default: tests)
#
#   example  what builds the veltrox command, pendra-render and pendra-plot
#            and runs them on the shipped example (scripts/run-example.sh);
#   tests    the example's packages, the rest of the build (the Designer
#            plugin) and what the test suites run: GoogleTest,
#            Google Benchmark, the Python package's and the reference
#            implementations' modules, the real-window tools, valgrind, and the
#            locales the locale-dependent tests use (scripts/run-tests.sh);
#   ci       the tests' packages and what continuous integration adds: the
#            second compiler, the fuzzers, the formatting check, the Debian
#            packages' build and check, and the quick start's trial on a
#            minimal Debian (.ci/run).
set -euo pipefail
tier="${1:-tests}"

example=(cmake ninja-build g++ pkg-config libxml2-dev
         libcli11-dev nlohmann-json3-dev libfast-float-dev libdragonbox-dev
         # HDF5 files.
         libhdf5-dev
         # pendra-render and pendra-plot: Qt's widgets and SVG output.
         qt6-base-dev libgl-dev qt6-svg-dev fonts-dejavu-core
         # The Python package is written at build time; the manual pages from
         # the programs' --help texts.
         python3 help2man)
tests=(# The Qt Designer plugin.
       qt6-tools-dev
       libgtest-dev googletest libbenchmark-dev locales
       # The Python package's tests, and the reference implementations the
       # numbers are checked against (NumPy, SciPy's filter design and sosfilt, h5py).
       python3-numpy python3-pytest python3-pandas python3-setuptools python3-wheel python3-venv
       python3-pip python3-scipy python3-h5py
       # HDF5's own h5dump, reading the command's HDF5 files.
       hdf5-tools
       # The install test runs its C host under valgrind.
       valgrind libc6-dbg
       # Real-window tests under Xvfb (xprop, of x11-utils, reads the window
       # size pendra-view asks for); PDF figures read back.
       xvfb xauth xdotool x11-utils imagemagick poppler-utils
       # The manual pages and the completion, tried as a user would.
       bash-completion man-db)
ci=(# The second compiler and the formatting check.
    clang clang-format
    # The fuzz harnesses: clang and libFuzzer.
    clang-14 libfuzzer-14-dev
    # The Debian packages, their check and their trial (scripts/test-packages.sh);
    # the quick start tried on a minimal Debian (scripts/test-quick-start.sh).
    dpkg-dev lintian debootstrap)

case "$tier" in
    example) packages=("${example[@]}") ;;
    tests) packages=("${example[@]}" "${tests[@]}") ;;
    ci) packages=("${example[@]}" "${tests[@]}" "${ci[@]}") ;;
    *) echo "install-deps.sh: unknown kind of work '$tier' (example, tests or ci)" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
fi

[ "$tier" = example ] && exit 0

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
