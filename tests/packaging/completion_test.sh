#!/usr/bin/env bash
# The bash completions of ferdupdate, ferd-devsim and FerdUpdator with names that hold blanks,
# parentheses, quotes and dollars, typed in each of the shell's quoting styles ('...', "..." and
# backslashes). A port name comes back quoted for the word as typed, so that inserted after its
# opening quote (which the shell then closes) it makes the very name; a file or folder name
# comes back as it is, for the shell to quote. Meant to run under `bash --norc`, with
# bash-completion loaded ("full") or without it ("bare").
# Usage: completion_test.sh COMPLETION_DIR full|bare
set -uo pipefail
export LC_ALL=C.UTF-8 # the port names are UTF-8
completions=$1
mode=$2

if [[ $mode == full ]]; then
    # shellcheck source=/dev/null
    source /usr/share/bash-completion/bash_completion || {
        echo "bash-completion is not installed (scripts/install-deps.sh test)" >&2
        exit 1
    }
fi
for program in ferdupdate ferd-devsim FerdUpdator; do
    # shellcheck source=/dev/null
    source "$completions/$program"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A stand-in ferdupdate first in PATH, as the completion runs it: `ferdupdate --list --json`.
mkdir "$scratch/bin"
cat >"$scratch/bin/ferdupdate" <<'FAKE'
#!/bin/sh
[ "$1 $2" = "--list --json" ] || exit 2
cat <<'JSON'
{"inputs":[{"index":0,"name":"USB Audio Device","backend":"ALSA","address":"hw:1,0,0"},
{"index":1,"name":"USB Audio Device (2)","backend":"ALSA","address":"hw:2,0,0"},
{"index":2,"name":"Bob's $5 \"Synth\"","backend":"JACK","address":"bob:midi_out"}],
"outputs":[{"index":0,"name":"USB オーディオ デバイス","backend":"ALSA","address":"hw:1,0,0"}]}
JSON
FAKE
chmod +x "$scratch/bin/ferdupdate"
PATH=$scratch/bin:$PATH
cd "$scratch" || exit 1
mkdir "Pell images (2)" "Pell images" "Bob's \$5 images"
touch "trace of (2).txt"

failed=0

# complete LINE WORD...: completes the last WORD of the command line LINE (the words as bash
# splits LINE: at blanks outside quotes, and at colons).
complete_line() {
    COMP_LINE=$1
    COMP_POINT=${#COMP_LINE}
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    local function
    function=$(complete -p "${COMP_WORDS[0]}" | sed -E 's/.*-F ([^ ]+) .*/\1/')
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
}

report() { # LINE EXPECTED GOT
    printf 'completing %s (%s)\n  expected: %s\n  got:      %s\n' "$1" "$mode" "$2" "$3"
    failed=1
}

# words LINE -- WORD... -- MEANT...: the port names and addresses MEANT, each once the shell has
# read its candidate inserted in the word typed.
words() {
    local line=$1 words=() meant=() got=()
    shift 2
    while [[ $1 != -- ]]; do words+=("$1") && shift; done
    shift
    meant=("$@")
    complete_line "$line" "${words[@]}"
    local typed=${words[-1]} quote='' before='' candidate word
    [[ $typed == [\'\"]* ]] && quote=${typed:0:1}
    # Outside quotes the shell replaces only what follows a colon.
    [[ -z $quote && $line == *:* ]] && before=${line##* } && before=${before%:*}:
    for candidate in "${COMPREPLY[@]}"; do
        eval "word=($before$quote$candidate$quote)"
        got+=("${word[*]}")
    done
    local expected_text got_text
    expected_text=$(printf '%s\n' "${meant[@]}" | sort)
    got_text=$(printf '%s\n' "${got[@]}" | sort)
    [[ $got_text == "$expected_text" ]] || report "$line" "$expected_text" "$got_text"
}

# names LINE -- WORD... -- NAME...: the candidates are exactly NAME..., as they are.
names() {
    local line=$1 words=()
    shift 2
    while [[ $1 != -- ]]; do words+=("$1") && shift; done
    shift
    complete_line "$line" "${words[@]}"
    local expected_text got_text
    expected_text=$(printf '%s\n' "$@" | sort)
    got_text=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
    [[ $got_text == "$expected_text" ]] || report "$line" "$expected_text" "$got_text"
}

usb=("USB Audio Device" "USB Audio Device (2)")
bob="Bob's \$5 \"Synth\""

# ---- Port names, in the three styles ----------------------------------------------------------
words "ferdupdate --in 'USB Au" -- ferdupdate --in "'USB Au" -- "${usb[@]}"
words 'ferdupdate --in "USB Au' -- ferdupdate --in '"USB Au' -- "${usb[@]}"
words 'ferdupdate --in USB\ Au' -- ferdupdate --in 'USB\ Au' -- "${usb[@]}"
words 'ferdupdate --in USB\ Audio\ Device\ \(' -- ferdupdate --in 'USB\ Audio\ Device\ \(' -- \
    "USB Audio Device (2)"
words "ferdupdate --in 'USB Audio Device (" -- ferdupdate --in "'USB Audio Device (" -- \
    "USB Audio Device (2)"
# Quotes and a dollar in the name: each style has its own escapes.
words "ferdupdate --in 'Bob" -- ferdupdate --in "'Bob" -- "$bob"
words 'ferdupdate --in "Bob' -- ferdupdate --in '"Bob' -- "$bob"
# shellcheck disable=SC1003  # the backslash is the typed one
words 'ferdupdate --in Bob\'\''s' -- ferdupdate --in "Bob\\'s" -- "$bob"
words "ferdupdate --out 'USB" -- ferdupdate --out "'USB" -- "USB オーディオ デバイス"
words "ferdupdate --in " -- ferdupdate --in "" -- "${usb[@]}" "$bob" hw:1,0,0 hw:2,0,0 bob:midi_out
words "ferdupdate --out " -- ferdupdate --out "" -- "USB オーディオ デバイス" hw:1,0,0
words "ferdupdate --in 'Nothing" -- ferdupdate --in "'Nothing" --
if [[ $mode == full ]]; then
    # An address: bash splits it at the colon; bash-completion puts the word together again.
    words "ferdupdate --in bob:mi" -- ferdupdate --in bob : mi -- bob:midi_out
    words "ferdupdate --in 'bob:mi" -- ferdupdate --in "'bob:mi" -- bob:midi_out
fi

# ---- Options ------------------------------------------------------------------------------------
names "ferdupdate --li" -- ferdupdate --li -- --list
names "ferdupdate --trace-" -- ferdupdate --trace- -- --trace-overwrite
names "ferd-devsim --ch" -- ferd-devsim --ch -- --chatter --chatter-burst --chatter-message
names "FerdUpdator --allow" -- FerdUpdator --allow -- --allow-placeholder-firmware
names "ferd-devsim --initial-flash st" -- ferd-devsim --initial-flash st -- stale-boot-stamp

# ---- Folders and files, in the three styles, for each program ----------------------------------
for program in ferdupdate ferd-devsim FerdUpdator; do
    names "$program --firmware 'Pell" -- "$program" --firmware "'Pell" -- "Pell images" \
        "Pell images (2)"
    names "$program --firmware \"Pell images (" -- "$program" --firmware '"Pell images (' -- \
        "Pell images (2)"
    names "$program --firmware Pell\\ images\\ \\(" -- "$program" --firmware 'Pell\ images\ \(' -- \
        "Pell images (2)"
    names "$program --firmware Bob\\'s\\ \\\$" -- "$program" --firmware "Bob\\'s\\ \\\$" -- \
        "Bob's \$5 images"
done
for program in ferdupdate ferd-devsim; do
    names "$program --trace 'trace of" -- "$program" --trace "'trace of" -- "trace of (2).txt"
    names "$program --trace trace\\ of" -- "$program" --trace 'trace\ of' -- "trace of (2).txt"
done

if ((failed == 0)); then
    echo "completion ($mode): every candidate makes the word meant"
fi
exit "$failed"
