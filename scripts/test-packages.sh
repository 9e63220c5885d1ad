#!/usr/bin/env bash
# Builds the Debian packages, checks them with lintian, installs them on this
# machine with apt-get and tries them as a new user would (a fresh home, no
# environment of ours): veltrox info on the example, man veltrox, completion
# of `veltrox con<TAB>`, the Python package creating an object by ProgID, C and
# C++ hosts built with pkg-config and with find_package, Qt Designer's plugin
# loader finding the Pendra plugin.  Then purges them and fails if any file
# of theirs, or any entry of the system's registry, is left.
#
# Runs as root (CI); whatever happens, the packages are purged and the user
# removed at the end.
#
#   scripts/test-packages.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
build="${1:-build/packages}"
[ "$(id -u)" -eq 0 ] || { echo "test-packages.sh: run as root" >&2; exit 2; }
trap 'echo "test-packages.sh: failed at line $LINENO: $BASH_COMMAND" >&2' ERR

# TEST_PACKAGES_REUSE=1 tries the packages already built in BUILD_DIR.
[ "${TEST_PACKAGES_REUSE:-0}" = 1 ] || bash scripts/build-packages.sh "$build"
mapfile -t debs < <(ls "$PWD/$build"/packages/*.deb)
names=()
for deb in "${debs[@]}"; do
    names+=("$(dpkg-deb -f "$deb" Package)")
done
echo "== packages: ${names[*]}"

echo "== lintian"
lintian --fail-on error --suppress-tags maintscript-calls-ldconfig "${debs[@]}"

work=$(mktemp -d)
user="veltrox-try-$$"
registry=/etc/veltrox-automation/registry
cleanup() {
    local status=$?
    set +e
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -qq "${names[@]}" >/dev/null 2>&1
    id "$user" >/dev/null 2>&1 && userdel -r "$user" >/dev/null 2>&1
    rm -rf "$work"
    exit $status
}
trap cleanup EXIT
# Stopped from outside, the script still purges: the signal ends it through exit.
# (apt-get waits for another's dpkg run on a shared machine rather than fail.)
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# What is there before, to find what the packages leave behind.
snapshot() { find /usr /etc -xdev | LC_ALL=C sort; }
snapshot >"$work/before"

echo "== apt-get install"
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${debs[@]}" >/dev/null

useradd -m -s /bin/bash "$user"
home=$(getent passwd "$user" | cut -d: -f6)
cp -r "$source/tests/install" "$home/hosts-source"
chown -R "$user:" "$home/hosts-source"
# As the user, with nothing of our environment.  (Checks below count
# matches, grep -c, reading all input: grep -q would stop the writer early.)
as_user() {
    runuser -u "$user" -- env -i HOME="$home" USER="$user" PATH=/usr/bin:/bin LANG=C.UTF-8 \
        bash -euo pipefail -c "cd; $1"
}
example=/usr/share/doc/veltrox/examples/ft-sensor-6axis.xml

echo "== veltrox info"
as_user "veltrox info $example" | tee "$work/info"
grep -q "FT24017" "$work/info"

echo "== --version of every program"
# Each prints its name and the version of the package that holds it.
for program in /usr/bin/veltrox /usr/bin/pendra-view /usr/bin/pendra-render /usr/bin/pendra-plot \
    /usr/libexec/veltrox-automation/automation-register; do
    version=$(dpkg-query -W -f '${Version}' "$(dpkg -S "$program" | cut -d: -f1)")
    as_user "$program --version" | grep -cx "$(basename "$program") $version" >/dev/null || {
        echo "$program --version does not print $(basename "$program") $version" >&2
        exit 1
    }
done

echo "== man veltrox"
as_user "MANWIDTH=80 man -P cat veltrox" | grep -c "veltrox-convert" >/dev/null
as_user "MANWIDTH=80 man -P cat veltrox-convert" | grep -c -- "--force-units" >/dev/null
for page in veltrox veltrox-convert pendra-view pendra-plot pendra-render; do
    as_user "MANWIDTH=80 man -P cat $page" | grep -c "^EXIT STATUS" >/dev/null
done
as_user "MANWIDTH=80 man -P cat veltrox-convert" | grep -c "AUTOMATION_REGISTRY" >/dev/null

echo "== the guide and the examples"
for file in guide.md examples/ft-sensor-two-calibrations.xml examples/convert_recording.py \
    examples/convert_recording.cpp examples/host.c; do
    as_user "test -s /usr/share/doc/veltrox/$file"
done

echo "== completion of veltrox con<TAB>"
# Completes a command line as bash does on TAB, with the completion that
# bash-completion loads for veltrox; prints the candidates one a line.
cat >"$home/complete.sh" <<'SCRIPT'
source /usr/share/bash-completion/bash_completion
COMP_LINE=$1
COMP_POINT=${#COMP_LINE}
read -ra COMP_WORDS <<<"$COMP_LINE"
[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
_completion_loader "${COMP_WORDS[0]}"
function=$(complete -p "${COMP_WORDS[0]}" | sed -E 's/.*-F ([^ ]+).*/\1/')
"$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
SCRIPT
chown "$user:" "$home/complete.sh"
complete_words() { as_user "bash complete.sh '$1'"; }
[ "$(complete_words 'veltrox con')" = convert ]
complete_words 'veltrox convert --force-u' | grep -cx -- --force-units >/dev/null
complete_words 'veltrox convert --force-units ' | grep -cx N >/dev/null
complete_words 'veltrox convert --input-format ' | grep -cx f32 >/dev/null
[ "$(complete_words 'veltrox convert --lowp')" = --lowpass ]
complete_words "veltrox convert $example --calibration " | grep -cx 1 >/dev/null
complete_words 'pendra-plot --wid' | grep -cx -- --width >/dev/null
complete_words 'pendra-render --si' | grep -cx -- --size >/dev/null
complete_words 'pendra-view --repl' | grep -cx -- --replay >/dev/null

echo "== Python"
as_user "python3 -c \"import veltrox; s = veltrox.Dispatch('VELTROX.FTSensor'); print(s.Version)\""

echo "== hosts built with pkg-config and with find_package"
# The hosts of the install test, built as a user of the packages would.
mkdir "$home/hosts-source/try"
cat >"$home/hosts-source/try/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(try_hosts CXX)
find_package(veltrox 1.2 REQUIRED)
add_executable(host_cpp ../host.cpp)
target_link_libraries(host_cpp PRIVATE veltrox::veltrox)
find_package(pendra-qt 1.1 REQUIRED)
add_executable(pendra_qt_host ../pendra_qt_host.cpp)
target_link_libraries(pendra_qt_host PRIVATE pendra::pendra_qt)
CMAKE
chown -R "$user:" "$home/hosts-source"
as_user "g++ -o host_pc hosts-source/host.cpp \$(pkg-config --cflags --libs veltrox) &&
         gcc -o host_c hosts-source/host.c \$(pkg-config --cflags --libs veltrox-c) &&
         g++ -c -o pendra_qt_host.o hosts-source/pendra_qt_host.cpp \$(pkg-config --cflags pendra-qt) &&
         cmake -S hosts-source/try -B hosts -G Ninja -DCMAKE_BUILD_TYPE=Release &&
         cmake --build hosts" >"$work/hosts-build" 2>&1 || { cat "$work/hosts-build" >&2; exit 1; }
# Given the temperature-compensated example too, each host calls every member
# of the dual interfaces both ways and exits non-zero on any difference.
for host in host_pc host_c hosts/host_cpp; do
    as_user "./$host $example ${example%/*}/ft-sensor-tempcomp.xml" | tee "$work/host" |
        grep -c "^ToolTransform.get_Units = " >/dev/null
done

echo "== Qt Designer's plugins"
plugin_dir=$(qtpaths6 --plugin-dir)/designer
as_user "QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='qt.core.library.debug=true' \
         timeout 20 /usr/lib/qt6/bin/designer 2>&1 || true" >"$work/designer"
grep -q "\"$plugin_dir/libpendra_designer.so\" loaded library" "$work/designer" || {
    cat "$work/designer" >&2
    echo "Designer did not load the Pendra plugin from $plugin_dir" >&2
    exit 1
}

echo "== apt-get purge"
userdel -r "$user" >/dev/null 2>&1
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -qq "${names[@]}" >/dev/null
snapshot >"$work/after"
# New paths that no installed package owns are what ours left behind.
left=()
# (The backups that useradd and userdel keep of the account files, for the
# trial user, are theirs.)
while IFS= read -r path; do
    case $path in /etc/passwd- | /etc/group- | /etc/shadow- | /etc/gshadow- | /etc/subuid- | /etc/subgid-) continue ;; esac
    dpkg -S "$path" >/dev/null 2>&1 || left+=("$path")
done < <(LC_ALL=C comm -13 "$work/before" "$work/after")
for deb in "${debs[@]}"; do
    while IFS= read -r path; do
        path=${path#.}
        [ -n "$path" ] && [ ! -d "$path" ] && [ -e "$path" ] && left+=("$path")
    done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t)
done
if [ -d "$registry" ] && [ -n "$(find "$registry" -mindepth 1 -print -quit)" ]; then
    left+=("$registry (not empty)")
fi
if [ ${#left[@]} -gt 0 ]; then
    printf 'left behind: %s\n' "${left[@]}" >&2
    exit 1
fi
echo "== the packages install, work for a new user and leave nothing behind"
