#!/usr/bin/env bash
# The quick start as a newcomer meets it: a minimal Debian 12 made with
# debootstrap, holding none of the packages the tests or CI use, gets a copy
# of the sources and runs scripts/run-example.sh in it.  Passes when the
# example runs, writes its outputs, and installed no package of the tests'
# or CI's own (scripts/install-deps.sh tests, ci).
#
# Runs as root (CI); the root file system made for it is removed at the end.
#
#   scripts/test-quick-start.sh
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "test-quick-start.sh: run as root" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "test-quick-start.sh: needs debootstrap" >&2; exit 2; }

root=$(mktemp -d /tmp/quick-start-XXXXXX)
cleanup() {
    local status=$?
    umount "$root/proc" 2>/dev/null || true
    rm -rf --one-file-system "$root"
    exit $status
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

echo "== a minimal Debian 12"
debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >"$root.log" 2>&1 ||
    { cat "$root.log" >&2; rm -f "$root.log"; exit 1; }
rm -f "$root.log"
before=$(chroot "$root" dpkg-query -W -f '${Package}\n' | wc -l)

echo "== the sources, as a clone holds them"
mkdir "$root/src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z | tar --null -T - -c | tar -x -C "$root/src"
else
    tar --exclude=./build --exclude=./out -c . | tar -x -C "$root/src"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"

echo "== scripts/run-example.sh"
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    bash -c 'cd /src && bash scripts/run-example.sh 3' | tee "$root/run.log"
for output in forces.csv last-sample.png forces.png; do
    [ -s "$root/src/build/example/$output" ] ||
        { echo "test-quick-start.sh: the example wrote no build/example/$output" >&2; exit 1; }
done
[ "$(wc -l <"$root/src/build/example/forces.csv")" -eq 2001 ] ||
    { echo "test-quick-start.sh: forces.csv does not hold the 2000 samples" >&2; exit 1; }

echo "== only what the example needs"
# The packages the tests and CI add, by their own lists.
mapfile -t extra < <(bash -c 'source <(sed -n "/^tests=(/,/^esac/p" scripts/install-deps.sh | sed "/^case/,\$d"); printf "%s\n" "${tests[@]}" "${ci[@]}"' | grep -v '^#')
installed=()
for p in "${extra[@]}"; do
    chroot "$root" dpkg -s "$p" >/dev/null 2>&1 && installed+=("$p")
done
if [ ${#installed[@]} -gt 0 ]; then
    echo "test-quick-start.sh: the quick start installed what only the tests need: ${installed[*]}" >&2
    exit 1
fi
after=$(chroot "$root" dpkg-query -W -f '${Package}\n' | wc -l)
echo "quick start: passed; it installed $((after - before)) packages, none of the tests' or CI's own"
