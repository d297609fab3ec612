#!/usr/bin/env bash
# A whole update over JACK against ferd-devsim, and in the same run on the same JACK server the
# floor (a bare stop-and-wait loop over the same blocks); prints both write phases and their ratio.
# It does so on two servers of its own, one after the other, that differ only in their period:
# 32 frames (a 0.67 ms cycle, where a reply's wait for the dispatcher would show) and 128 frames.
# Arguments: a configured build folder (default build/release) and the number of rounds (3).
# JACK: dummy driver, 48000 Hz, synchronous.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
rounds=${2:-3}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFERD_BUILD_BENCH=ON
fi
cmake --build "$build" --target ferd-devsim jack_update_bench >/dev/null

devsim="$build/sim/devsim/ferd-devsim"
logs=$(mktemp -d)
devsims=()
servers=()
cleanup() {
    for pid in "${devsims[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    for server in "${servers[@]}"; do
        JACK_DEFAULT_SERVER="$server" scripts/jack.sh stop
    done
    rm -rf "$logs"
}
trap cleanup EXIT

summary=()
for frames in 32 128; do
    export JACK_DEFAULT_SERVER="ferd-bench-$$-$frames"
    servers+=("$JACK_DEFAULT_SERVER")
    JACK_FRAMES=$frames scripts/jack.sh start
    update_device="ferd-bench-update-$$"
    floor_device="ferd-bench-floor-$$"
    "$devsim" --name "$update_device" --initial-flash old --exit-after 3600 >"$logs/update" 2>&1 &
    update_pid=$!
    devsims+=("$update_pid")
    "$devsim" --name "$floor_device" --exit-after 3600 >"$logs/floor" 2>&1 &
    floor_pid=$!
    devsims+=("$floor_pid")
    for _ in $(seq 100); do
        if grep -q ready "$logs/update" && grep -q ready "$logs/floor"; then
            break
        fi
        sleep 0.1
    done

    echo "== $frames frames ($(awk -v f="$frames" 'BEGIN { printf "%.2f", f / 48 }') ms a cycle)"
    "$build/bench/jack_update_bench" "$update_device" "$floor_device" "$rounds" | tee "$logs/bench"
    summary+=("$frames frames: $(grep 'median' "$logs/bench")")
    # The update's device is stopped now; its summary judges its flash after the last update.
    kill -TERM "$update_pid" "$floor_pid"
    wait "$update_pid" "$floor_pid" || true
    devsims=()
    if grep -q "flash matches the flash plan" "$logs/update"; then
        echo "ferd-devsim: after each update the flash held exactly what the flash plan prescribes"
    else
        echo "ferd-devsim: the update's flash is wrong; its summary follows" >&2
        cat "$logs/update" >&2
        exit 1
    fi
    scripts/jack.sh stop
done
printf '%s\n' "${summary[@]}"
echo "targets: update / floor at most 1.05 at 32 frames, at most 1.02 at 128 frames"
