#!/usr/bin/env bash
# Fails when a C++ source of the project does not follow .clang-format.
set -euo pipefail
cd "$1"
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || find demo screen platform tests bench examples -name '*.cpp' -o -name '*.h')
clang-format --dry-run --Werror $files
echo "formatting: $(echo "$files" | wc -w) files follow .clang-format"
