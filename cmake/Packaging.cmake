# Installation: headers, libraries, a CMake package config and pkg-config files.
# (filled in as the libraries are built)
