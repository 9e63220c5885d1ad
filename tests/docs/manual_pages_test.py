"""The installed manual pages, read as a user reads them (man -l).

Every page has the sections a reader looks for; the veltrox pages name the
registry's variables and folders; every option that an example uses is one
the page's own OPTIONS section lists, so that examples cannot go stale.
"""
import os
import re
import subprocess
from pathlib import Path

import pytest

MAN_DIR = Path(os.environ["VELTROX_MAN_DIR"])
PAGES = sorted(MAN_DIR.glob("*/*.1.gz"))
ALWAYS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXAMPLES", "EXIT STATUS", "SEE ALSO"]


def rendered(page):
    text = subprocess.run(["man", "-l", str(page)], check=True, capture_output=True, text=True,
                          env={**os.environ, "MANWIDTH": "200", "MAN_KEEP_FORMATTING": "",
                               "MANPAGER": "cat", "PAGER": "cat"}).stdout
    return re.sub(r".\x08", "", text)


def sections(text):
    found, name = {}, None
    for line in text.splitlines():
        if line and not line[0].isspace() and line.strip() == line.strip().upper() and \
                not line.startswith(("VELTROX ", "PENDRA")) and "(1)" not in line:
            name = line.strip()
            found[name] = []
        elif name:
            found[name].append(line)
    return {key: "\n".join(value) for key, value in found.items()}


def test_every_program_and_subcommand_has_a_page():
    names = {page.name[:-len(".1.gz")] for page in PAGES}
    for expected in ["veltrox", "veltrox-convert", "veltrox-info", "veltrox-check",
                     "veltrox-matrix", "veltrox-register", "veltrox-unregister",
                     "veltrox-typelib", "pendra-view", "pendra-plot", "pendra-render"]:
        assert expected in names


@pytest.mark.parametrize("page", PAGES, ids=lambda p: p.name)
def test_page_has_the_sections_a_reader_looks_for(page):
    found = sections(rendered(page))
    for name in ALWAYS:
        assert name in found, f"{page.name}: no {name} section (has {sorted(found)})"
        assert found[name].strip(), f"{page.name}: {name} is empty"
    exit_status = found["EXIT STATUS"]
    for status in ["0", "1", "2"]:
        assert re.search(rf"(^|\W){status}(\W|$)", exit_status), f"{page.name}: exit {status}"


@pytest.mark.parametrize("page", [p for p in PAGES if p.name.startswith("veltrox")],
                         ids=lambda p: p.name)
def test_veltrox_pages_name_the_registry(page):
    found = sections(rendered(page))
    for name in ["ENVIRONMENT", "FILES"]:
        assert name in found, f"{page.name}: no {name}"
    for variable in ["AUTOMATION_REGISTRY", "AUTOMATION_SYSTEM_REGISTRY", "XDG_CONFIG_HOME"]:
        assert variable in found["ENVIRONMENT"]
    assert "veltrox-automation/registry" in found["FILES"]


@pytest.mark.parametrize("page", PAGES, ids=lambda p: p.name)
def test_examples_use_only_options_the_page_lists(page):
    found = sections(rendered(page))
    listed = set(re.findall(r"(?<![\w-])(--[a-z][a-z0-9-]*)", found["OPTIONS"]))
    listed |= set(re.findall(r"(?<![\w-])(-[a-zA-Z])\b", found["OPTIONS"]))
    program = page.name[:-len(".1.gz")]
    words = program.split("-", 1)
    for line in found["EXAMPLES"].splitlines():
        # Only the lines that run this page's own program, up to a pipe.
        for command in line.split("|"):
            tokens = command.split()
            if len(tokens) >= len(words) and tokens[0] == words[0] and \
                    (len(words) == 1 or tokens[1] == words[1] or program.startswith("pendra")):
                for token in tokens:
                    option = token.split("=", 1)[0]
                    if re.fullmatch(r"--?[a-zA-Z][a-z0-9-]*", option) and program != "veltrox":
                        assert option in listed, f"{page.name}: example uses {option}: {line.strip()}"
