#!/usr/bin/env bash
# Every option that a program's --help lists appears in its man page and its bash completion, so
# that an option added to the program without its documentation fails here.
# Usage: help_options_documented.sh PROGRAM MAN_PAGE_SOURCE COMPLETION_FILE
set -euo pipefail
program=$1
man_page=$2
completion=$3

help=$(QT_QPA_PLATFORM=offscreen timeout 20 "$program" --help)
# Options are the words that start with one or two dashes after a space, a comma or the line's
# start: "  -h,--help", "  --in TEXT", "(with --list: ...)".
mapfile -t options < <(grep -oE -- '(^|[ ,(])--?[A-Za-z][A-Za-z0-9-]*' <<<"$help" |
    sed -E 's/^[ ,(]+//' | sort -u)
if ((${#options[@]} == 0)); then
    echo "no options found in the output of $program --help:" >&2
    echo "$help" >&2
    exit 1
fi

missing=0
for option in "${options[@]}"; do
    for document in "$man_page" "$completion"; do
        if ! grep -qE -- "(^|[^A-Za-z0-9-])${option}([^A-Za-z0-9-]|\$)" "$document"; then
            echo "$(basename "$program") $option is not in $document" >&2
            missing=1
        fi
    done
done
if ((missing)); then
    exit 1
fi
echo "$(basename "$program"): ${options[*]} are documented"
