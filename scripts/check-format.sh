#!/usr/bin/env bash
# Fails when a C++ source of the tree differs from what clang-format makes of it (.clang-format);
# `clang-format -i FILE` mends one.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(find protocol platform firmware engine midi session sim cli ui tests bench \
    -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort)
clang-format --dry-run --Werror "${files[@]}"
echo "check-format: ${#files[@]} files formatted as .clang-format says"
