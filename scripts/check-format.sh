#!/usr/bin/env bash
# Checks that every C and C++ file of the tree is formatted as .clang-format
# says (clang-format --dry-run -Werror); prints the places that are not.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -d '' files < <(git ls-files -z -- '*.c' '*.h' '*.cpp' '*.hpp')
else
    mapfile -d '' files < <(find . -path ./build -prune -o -path ./out -prune -o \
        -type f \( -name '*.c' -o -name '*.h' -o -name '*.cpp' -o -name '*.hpp' \) -print0)
fi
clang-format --dry-run -Werror "${files[@]}"
echo "formatting: ${#files[@]} files as .clang-format says"
