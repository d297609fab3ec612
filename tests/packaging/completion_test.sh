#!/usr/bin/env bash
# ferdupdate's bash completion under bash-completion: options, and the port names and addresses
# of --in and --out taken from `ferdupdate --list --json` (a stand-in program prints the list).
# Usage: completion_test.sh COMPLETION_FILE
set -uo pipefail
export LC_ALL=C.UTF-8  # the port names are UTF-8
completion=$1

# shellcheck source=/dev/null
source /usr/share/bash-completion/bash_completion || {
    echo "bash-completion is not installed (scripts/install-deps.sh test)" >&2
    exit 1
}
# shellcheck source=/dev/null
source "$completion"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fake=$scratch/ferdupdate
cat >"$fake" <<'FAKE'
#!/bin/sh
[ "$1 $2" = "--list --json" ] || exit 2
cat <<'JSON'
{"inputs":[{"index":0,"name":"USB Audio Device","backend":"alsa","address":"hw:1,0,0"},
{"index":1,"name":"VARO Lyre Series (2)","backend":"jack","address":"varo:midi_out"}],
"outputs":[{"index":0,"name":"USB オーディオ デバイス","backend":"alsa","address":"hw:1,0,0"}]}
JSON
FAKE
chmod +x "$fake"

failed=0
# check LINE EXPECTED...: completes LINE (split into words as bash does, colons apart) and
# compares the candidates, sorted, with EXPECTED.
check() {
    local line=$1
    shift
    COMP_LINE=$line
    COMP_POINT=${#line}
    # Bash's own split: blanks, and COMP_WORDBREAKS' colon as a word of its own.
    local spaced=${line//:/ : }
    read -ra COMP_WORDS <<<"$spaced"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _ferdupdate
    local got expected
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
    expected=$(printf '%s\n' "$@" | sort)
    if [ "$got" != "$expected" ]; then
        printf 'completing "%s"\n  expected: %s\n  got:      %s\n' "$line" "$expected" "$got"
        failed=1
    fi
}

check "$fake --li" --list
check "$fake --j" --json
check "$fake --tr" --trace --trace-overwrite
check "$fake --in " 'USB\ Audio\ Device' 'hw:1\,0\,0' 'VARO\ Lyre\ Series\ \(2\)' 'varo:midi_out'
check "$fake --in VARO" 'VARO\ Lyre\ Series\ \(2\)'
check "$fake --in \"USB" 'USB\ Audio\ Device'
check "$fake --out " 'USB\ オーディオ\ デバイス' 'hw:1\,0\,0'
# An address: bash splits it at the colon, the completion gives back what follows it.
check "$fake --in varo:mi" 'midi_out'
check "$fake --in nothing"

exit "$failed"
