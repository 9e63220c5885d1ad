"""The programs' bash completion, driven without a terminal: the completion
function is called with COMP_WORDS set as bash sets them, and COMPREPLY read."""
import os
import subprocess
from pathlib import Path

import pytest

BIN = Path(os.environ["VELTROX_BIN_DIR"])
VELTROX = Path(os.environ["VELTROX_COMPLETION"])
PENDRA = Path(os.environ["PENDRA_COMPLETION"])
EXAMPLES = Path(os.environ["VELTROX_EXAMPLES"])
TWO = EXAMPLES / "calibrations" / "ft-sensor-two-calibrations.xml"

DRIVER = r'''
source /usr/share/bash-completion/bash_completion
source "$1"; function=$2; shift 2
COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 )); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
"$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}"
'''


def complete(script, function, *words):
    env = {**os.environ, "PATH": f"{BIN}:{os.environ['PATH']}", "QT_QPA_PLATFORM": "offscreen"}
    result = subprocess.run(["bash", "-c", DRIVER, "driver", str(script), function, *words],
                            capture_output=True, text=True, env=env, cwd=EXAMPLES, timeout=60)
    assert result.returncode == 0, result.stderr
    return [line for line in result.stdout.splitlines() if line]


@pytest.mark.parametrize("words, expected", [
    (["veltrox", ""], ["check", "convert", "info", "matrix", "register", "typelib", "unregister"]),
    (["veltrox", "convert", "--low"], ["--lowpass"]),
    (["veltrox", "convert", "--bias"], ["--bias", "--bias-rows"]),
    (["veltrox", "convert", "--input-format", ""], ["csv", "f32", "f64", "hdf5"]),
    (["veltrox", "convert", str(TWO), "--calibration", ""],
     ["1", "2", "NX45-300-25", "NX45-65-220"]),
    (["veltrox", "matrix", "--force-units", "N", str(TWO), "--calibration", "NX45-6"],
     ["NX45-65-220"]),
    (["veltrox", "convert", "--calibration", ""], []),
    (["veltrox", "convert", "nonexistent.xml", "--calibration", ""], []),
])
def test_veltrox(words, expected):
    assert sorted(complete(VELTROX, "_veltrox", *words)) == sorted(expected)


@pytest.mark.parametrize("program", ["veltrox", "pendra-view", "pendra-plot", "pendra-render"])
def test_every_option_is_offered_once(program):
    if program == "veltrox":
        offered = complete(VELTROX, "_veltrox", "veltrox", "convert", "--")
    else:
        offered = complete(PENDRA, "_pendra_program", program, "--")
    assert offered, "nothing offered"
    assert len(offered) == len(set(offered)), offered
    assert "--help" in offered


@pytest.mark.parametrize("words, expected", [
    (["pendra-render", "--si"], ["--size"]),
    (["pendra-render", "--size", ""], []),
    (["pendra-plot", "--wi"], ["--width"]),
    (["pendra-plot", "recordings/ft-sensor-6axis-rec"], ["recordings/ft-sensor-6axis-recording.csv"]),
    (["pendra-view", "--repl"], ["--replay"]),
])
def test_pendra_programs(words, expected):
    assert complete(PENDRA, "_pendra_program", *words) == expected
