#!/usr/bin/env bash
# The main job: installs what is missing, builds ferdupdate and ferd-devsim, and runs them.
# Without arguments it updates the bundled simulator on a JACK server of its own; with --demo and
# ferdupdate's options it runs those against the simulator; any other arguments go to ferdupdate,
# for a real device.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    cat <<'TEXT'
Usage: scripts/run.sh                      update the bundled simulator (no device needed)
       scripts/run.sh --demo [OPTIONS...]  the same with ferdupdate's OPTIONS, e.g.
                                           --json, --verify, --trace FILE, --identify, --quiet
       scripts/run.sh ARGS...              ferdupdate ARGS... for a real device, e.g.
                                           --list, --identify, --firmware DIR --in 1 --out 1
       scripts/run.sh --help               this text

Each first installs what is missing (apt-get, through sudo) and builds build/release.
Without arguments, or with --demo, a JACK server with the dummy driver is started and
ferd-devsim plays the device "USB Audio Device" on it: ferdupdate updates it with this build's
placeholder images (--allow-placeholder-firmware is added) and the simulator's verdict on its
flash follows. With any other arguments no simulator runs: ferdupdate sees only the real
devices (and JACK ports, if a JACK server runs), and its placeholder images are refused unless
--allow-placeholder-firmware is given. ferdupdate --help lists its options.
TEXT
}

case ${1:-} in
-h | --help)
    usage
    exit 0
    ;;
esac

scripts/install-deps.sh run
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFERD_BUILD_TESTS=OFF \
    -DFERD_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target ferdupdate ferd-devsim

if (($# == 0)); then
    exec scripts/demo.sh "$build"
fi
if [ "$1" = --demo ]; then
    shift
    exec scripts/demo.sh "$build" "$@"
fi
exec "$build/cli/ferdupdate" "$@"
