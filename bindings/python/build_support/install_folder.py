"""Prints the folder, relative to PREFIX, into which a package installed
under PREFIX is put so that this interpreter imports it with no environment
variable: the first of the interpreter's own package folders for that prefix
that its search path holds (Debian: /usr/lib/python3/dist-packages for
/usr, /usr/local/lib/python3.X/dist-packages for /usr/local).  A prefix the
interpreter does not search gets the standard layout of a prefix of one's
own (lib/python3.X/site-packages, as a virtual environment has).

Run isolated (python3 -I) so that no PYTHONPATH or user folder counts.

Usage: python3 -I install_folder.py PREFIX"""

import os
import sys
import sysconfig

# Debian's scheme for its own packages, then the one for local installs
# (whose folders lie under /usr/local although its base is /usr), then the
# standard one.
SCHEMES = ("deb_system", "posix_local", "posix_prefix")


def candidates(prefix):
    """Package folders the interpreter's schemes give, for its own base and
    for prefix."""
    names = sysconfig.get_scheme_names()
    for scheme in SCHEMES:
        if scheme not in names:
            continue
        for base in (sys.base_prefix, prefix):
            yield sysconfig.get_path("purelib", scheme, vars={"base": base, "platbase": base})


def install_folder(prefix, search_path):
    prefix = os.path.normpath(os.path.abspath(prefix))
    searched = {os.path.normpath(p) for p in search_path if p}
    for folder in candidates(prefix):
        folder = os.path.normpath(folder)
        if folder in searched and os.path.commonpath([folder, prefix]) == prefix:
            return os.path.relpath(folder, prefix)
    own = sysconfig.get_path("purelib", "posix_prefix", vars={"base": prefix, "platbase": prefix})
    return os.path.relpath(own, prefix)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    print(install_folder(sys.argv[1], sys.path))
