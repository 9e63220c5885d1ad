#!/usr/bin/env bash
# Builds the Debian packages (cpack -G DEB) into build/packages/packages:
# a release build for /usr with Debian's own compiler and linker flags
# (dpkg-buildflags), without the tests and benchmarks.
#
#   scripts/build-packages.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh ci
build="${1:-build/packages}"

# CMake reads CFLAGS, CXXFLAGS and LDFLAGS from the environment when it first
# configures a build; the preprocessor's flags go to both compilers.
cppflags="$(dpkg-buildflags --get CPPFLAGS)"
export CFLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags"
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"

rm -rf "$build"
cmake -S . -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_SKIP_INSTALL_RPATH=ON \
    -DCMAKE_INSTALL_SO_NO_EXE=ON \
    -DVELTROX_BUILD_TESTS=OFF \
    -DVELTROX_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)"
(cd "$build" && cpack -G DEB)
ls "$build"/packages/*.deb
