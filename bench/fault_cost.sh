#!/usr/bin/env bash
# What one fault of the device costs a whole update by ferdupdate, against a clean update in the
# same run on the same JACK server (dummy driver, 48000 Hz, 128 frames, synchronous); each update
# on a fresh ferd-devsim (erased flash) that must end with its flash as the plan prescribes:
#   lost block answer  --drop-replies 1000-1000: reply 1000, the answer to a block of row 11
#   refused block      --block-errors 1000-1000: write block 1000 (row 11) answered with an error
#   lost erase answer  --drop-replies N: the answer to the last erase request, the one for row
#                      11's region, numbered from the clean update's trace
# Argument: a build folder (default build/release; configured and built here when it lacks the
# programs). Prints one line for each: "<fault>: S s in all, D s over the clean update; flash
# verified".
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
build=${1:-build/release}

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFERD_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --target ferdupdate ferd-devsim >/dev/null

devsim="$build/sim/devsim/ferd-devsim"
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/ferd-bench-no-bus
export JACK_DEFAULT_SERVER="ferd-faults-$$"
work=$(mktemp -d)
devsim_pid=
cleanup() {
    [ -z "$devsim_pid" ] || kill "$devsim_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    scripts/jack.sh stop >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
JACK_FRAMES=128 scripts/jack.sh start >/dev/null

# One update against a device with the given faults: prints its time in seconds (ferdupdate's
# outcome event); fails unless it completed and the device found its flash as planned.
update() {
    local name=$1
    shift
    local device="ferd-faults-$$-$name"
    "$devsim" --name "$device" --once "$@" >"$work/$name.devsim" 2>&1 &
    devsim_pid=$!
    for _ in $(seq 100); do
        grep -q ready "$work/$name.devsim" && break
        sleep 0.1
    done
    local status=0
    "$build/cli/ferdupdate" --allow-placeholder-firmware --in "$device" --out "$device" --json \
        ${trace:+--trace "$trace"} >"$work/$name.json" 2>"$work/$name.err" || status=$?
    local device_status=0
    wait "$devsim_pid" || device_status=$?
    devsim_pid=
    if [ "$status" -ne 0 ] || [ "$device_status" -ne 0 ]; then
        echo "fault_cost: $name: ferdupdate exit $status, ferd-devsim exit $device_status" >&2
        tail -n 3 "$work/$name.err" "$work/$name.devsim" >&2
        return 1
    fi
    sed -n 's/^{"t":\([0-9.]*\),"event":"outcome".*/\1/p' "$work/$name.json"
}

trace="$work/clean.trace"
clean=$(update clean)
trace=
# The device numbers its replies from 1 in the order it makes them; in a clean update each one
# is a line "IN" of the trace. The last erase request's answer is the first reply after it.
erase_reply=$(awk '$2 == "IN" { replies++ } $2 == "OUT" && $8 == "0A" { at = replies }
    END { print at + 1 }' "$work/clean.trace")
awk -v c="$clean" 'BEGIN { printf "clean update: %.1f s\n", c }'
report() {
    local what=$1 name=$2
    shift 2
    local took
    took=$(update "$name" "$@")
    awk -v w="$what" -v t="$took" -v c="$clean" \
        'BEGIN { printf "%s: %.1f s in all, %.1f s over the clean update; flash verified\n", w, t, t - c }'
}
report "one lost block answer (--drop-replies 1000-1000, row 11)" lost-block --drop-replies 1000-1000
report "one refused block (--block-errors 1000-1000, row 11)" refused-block --block-errors 1000-1000
report "one lost erase answer (--drop-replies $erase_reply-$erase_reply, row 11's erase)" \
    lost-erase --drop-replies "$erase_reply-$erase_reply"
