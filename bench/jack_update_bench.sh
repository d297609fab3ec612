#!/usr/bin/env bash
# The write phase of whole updates by ferdupdate over JACK against ferd-devsim, next to its floor
# (bench/jack_floor: a bare stop-and-wait client over the same blocks), both measured by the
# device (ferd-devsim --report-write-phase: each written row from the cycle in which its first
# block arrives to the cycle in which its last answer leaves), in the same run on the same server,
# update and floor taking turns. It does so on two servers of its own, one after the other, that
# differ only in their period: 32 frames (a 0.67 ms cycle) and 128 frames (2.67 ms).
# Arguments: a build folder (default build/release; configured and built here when it lacks
# the programs) and the number of rounds (3).
# JACK: dummy driver, 48000 Hz, synchronous. Prints a line per round, then for each period:
#   "<frames> frames: write phase / floor, median of N rounds = T in time, C in JACK cycles"
# and the floor once more through one client for both ports instead of a client each.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
build=${1:-build/release}
rounds=${2:-3}

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFERD_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --target ferdupdate ferd-devsim jack_floor >/dev/null

devsim="$build/sim/devsim/ferd-devsim"
# No sleep lock from a benchmark: the system bus is none at all.
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/ferd-bench-no-bus
logs=$(mktemp -d)
devsims=()
cleanup() {
    for pid in "${devsims[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    scripts/jack.sh stop >/dev/null 2>&1 || true
    rm -rf "$logs"
}
trap cleanup EXIT

# The device's last report in a log: "<ms a block> <cycles a block> <blocks>".
last_report() {
    sed -n 's/.*write phase as the device saw it: \([0-9]*\) blocks.* a block \([0-9.]*\) ms, \([0-9.]*\) cycles$/\2 \3 \1/p' "$1" |
        tail -n 1
}

# Waits until the device's log has more reports than it had (a report follows each update).
await_report() {
    local log=$1 before=$2
    for _ in $(seq 100); do
        (($(grep -c 'write phase as the device saw it' "$log") > before)) && return 0
        sleep 0.05
    done
    echo "jack_update_bench: ferd-devsim reported no write phase; its log follows" >&2
    cat "$log" >&2
    return 1
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

summary=()
for frames in 32 128; do
    export JACK_DEFAULT_SERVER="ferd-bench-$$-$frames"
    JACK_FRAMES=$frames scripts/jack.sh start >/dev/null
    update_device="ferd-bench-update-$$"
    floor_device="ferd-bench-floor-$$"
    "$devsim" --name "$update_device" --initial-flash old --report-write-phase \
        --exit-after 3600 >"$logs/update" 2>&1 &
    update_pid=$!
    "$devsim" --name "$floor_device" --report-write-phase --exit-after 3600 >"$logs/floor" 2>&1 &
    floor_pid=$!
    devsims=("$update_pid" "$floor_pid")
    for _ in $(seq 100); do
        if grep -q ready "$logs/update" && grep -q ready "$logs/floor"; then
            break
        fi
        sleep 0.1
    done

    echo "== $frames frames ($(awk -v f="$frames" 'BEGIN { printf "%.2f", f / 48 }') ms a cycle)"
    : >"$logs/ratios"
    for round in $(seq "$rounds"); do
        before=$(grep -c 'write phase as the device saw it' "$logs/update" || true)
        start=$(date +%s.%N)
        if ! "$build/cli/ferdupdate" --allow-placeholder-firmware --in "$update_device" \
            --out "$update_device" >"$logs/ferdupdate" 2>&1; then
            echo "jack_update_bench: the update failed; ferdupdate said:" >&2
            tail -n 5 "$logs/ferdupdate" >&2
            exit 1
        fi
        whole=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
        await_report "$logs/update" "$before"
        before=$(grep -c 'write phase as the device saw it' "$logs/floor" || true)
        "$build/bench/jack_floor" "$floor_device" >/dev/null
        await_report "$logs/floor" "$before"
        read -r u_ms u_cycles u_blocks <<<"$(last_report "$logs/update")"
        read -r f_ms f_cycles f_blocks <<<"$(last_report "$logs/floor")"
        # Per block: an update after the first finds the boot region current and skips it.
        awk -v r="$round" -v w="$whole" -v um="$u_ms" -v uc="$u_cycles" -v ub="$u_blocks" \
            -v fm="$f_ms" -v fc="$f_cycles" -v fb="$f_blocks" -v out="$logs/ratios" 'BEGIN {
                printf "round %d: ferdupdate %s s in all; write phase %d blocks, %.3f ms and %.3f cycles a block; floor %d blocks, %.3f ms and %.3f cycles a block; write phase / floor = %.3f in time, %.3f in cycles\n",
                    r, w, ub, um, uc, fb, fm, fc, um / fm, uc / fc
                printf "%.4f %.4f\n", um / fm, uc / fc >>out
            }'
    done
    line=$(printf '%d frames: write phase / floor, median of %d rounds = %.3f in time, %.3f in JACK cycles' \
        "$frames" "$rounds" "$(cut -d' ' -f1 "$logs/ratios" | median)" \
        "$(cut -d' ' -f2 "$logs/ratios" | median)")
    echo "$line"
    summary+=("$line")
    # The loop that one client for both ports forms with the device's client, in which one of the
    # two connections delivers a cycle late: the same floor through one client.
    before=$(grep -c 'write phase as the device saw it' "$logs/floor" || true)
    "$build/bench/jack_floor" "$floor_device" shared >/dev/null
    await_report "$logs/floor" "$before"
    read -r s_ms s_cycles _ <<<"$(last_report "$logs/floor")"
    line="$frames frames: the floor through one client for both ports: $s_ms ms, $s_cycles cycles a block"
    echo "$line"
    summary+=("$line")
    kill -TERM "$update_pid" "$floor_pid"
    wait "$update_pid" "$floor_pid" || true
    devsims=()
    # The update's device judges its flash after the last update.
    if ! grep -q "flash matches the flash plan" "$logs/update"; then
        echo "ferd-devsim: the update's flash is wrong; its summary follows" >&2
        cat "$logs/update" >&2
        exit 1
    fi
    scripts/jack.sh stop >/dev/null
done
printf '%s\n' "${summary[@]}"
