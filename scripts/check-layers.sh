#!/usr/bin/env bash
# Lists which layers each folder includes and fails on an include against the direction of
# dependencies: protocol <- engine <- session <- {ui, cli}; firmware <- engine; midi <- session;
# platform, the OS layer, under engine, midi, session, ui, cli and ferd-devsim (midi's wake-up of
# the dispatch thread is platform's eventfd); sim -> protocol, firmware (and midi for ferd-devsim
# only); platform is a leaf.
# Qt only in the window, ALSA and JACK only in the MIDI layer. Tests and benchmarks may include
# what they test. The build enforces the same arrows through per-layer include roots
# (cmake/Layers.cmake); this also catches what those cannot tell apart (sim against sim/devsim)
# and a CMakeLists that puts the whole tree back on an include path.
set -euo pipefail
cd "$(dirname "$0")/.."

layers="protocol platform firmware engine midi session sim cli ui tests"
declare -A allowed=(
    [protocol]="protocol"
    [platform]="platform"
    [firmware]="firmware"
    [midi]="midi platform"
    [engine]="engine protocol firmware platform"
    [session]="session engine midi platform firmware protocol"
    [sim]="sim protocol firmware"
    [sim/devsim]="sim protocol firmware midi platform"
    [cli]="cli session engine protocol firmware platform midi"
    [ui]="ui session engine protocol firmware platform midi"
    [tests]="$layers"
    [bench]="$layers"
)
# Libraries of the outside world, by the include prefix that names them, and who may use them.
declare -A system_allowed=(
    ['Q[A-Za-z]*']="ui tests"
    ['alsa/']="midi tests"
    ['jack/']="midi tests bench"
)

# The folder's own sources (sim without sim/devsim), one per line.
sources() {
    local folder=$1
    local prune=()
    [ "$folder" = sim ] && prune=(-path sim/devsim -prune -o)
    find "$folder" "${prune[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort
}

contains() {
    local word
    for word in $1; do
        [ "$word" = "$2" ] && return 0
    done
    return 1
}

status=0
for folder in protocol platform firmware engine midi session sim sim/devsim cli ui tests bench; do
    [ -d "$folder" ] || continue
    mapfile -t files < <(sources "$folder")
    ((${#files[@]})) || continue
    used=$(grep -ohE '^#include "[a-z_]+/' "${files[@]}" | sed -E 's/#include "([a-z_]+)\//\1/' |
        sort -u | tr '\n' ' ' || true)
    verdict=ok
    for layer in $used; do
        if ! contains "${allowed[$folder]}" "$layer"; then
            verdict=WRONG
            grep -nE "^#include \"$layer/" "${files[@]}" | sed 's/^/    not allowed: /'
        fi
    done
    for prefix in "${!system_allowed[@]}"; do
        contains "${system_allowed[$prefix]}" "${folder%%/*}" && continue
        if grep -nE "^#include <$prefix" "${files[@]}" | sed 's/^/    not allowed: /' | grep .; then
            verdict=WRONG
        fi
    done
    printf '%-11s includes %-44s allowed: %-44s %s\n' "$folder" "${used:-(none)}" \
        "${allowed[$folder]}" "$verdict"
    [ "$verdict" = ok ] || status=1
done

# The tree's root on an include path would let every folder reach every other.
if grep -rnE --include=CMakeLists.txt --include='*.cmake' \
    'include_directories\(.*\$\{(PROJECT|CMAKE)_SOURCE_DIR\}' . --exclude-dir=build; then
    echo "check-layers: the tree's root must not be an include path; use ferd_layer_headers" >&2
    status=1
fi

# What both windows decide (ui/ itself, and its build-time tools) names no toolkit: Qt only in
# ui/qt, the Windows API only in ui/win32.
mapfile -t toolkit_free < <(find ui -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \); find ui/tools -type f -name '*.cpp' 2>/dev/null)
if ((${#toolkit_free[@]})) &&
    grep -nE '^#include <(Q[A-Za-z]*|windows\.h|commctrl\.h)' "${toolkit_free[@]}" |
    sed 's/^/    toolkit in the shared window layer: /' | grep .; then
    status=1
fi
if [ -d ui/qt ] && grep -rnE '^#include <(windows|commctrl)\.h>' ui/qt --include='*.h' |
    sed 's/^/    Windows API in a Qt header: /' | grep .; then
    status=1
fi
if [ -d ui/win32 ] && grep -rnE '^#include <Q' ui/win32 | sed 's/^/    Qt in the Windows window: /' | grep .; then
    status=1
fi

if ((status)); then
    echo "check-layers: includes against the direction of dependencies (see above)" >&2
fi
exit $status
