#!/usr/bin/env bash
# A whole update over JACK against ferd-devsim, and in the same run on the same JACK server the
# floor (a bare stop-and-wait loop over the same blocks); prints both write phases and their ratio.
# Arguments: a configured build folder (default build/release) and the number of rounds (3).
# JACK: 48000 Hz, 128 frames, synchronous.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
rounds=${2:-3}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target ferd-devsim jack_update_bench

export JACK_DEFAULT_SERVER="ferd-bench-$$"
update_device="ferd-bench-update-$$"
floor_device="ferd-bench-floor-$$"
devsims=()
cleanup() {
    for pid in "${devsims[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    scripts/jack.sh stop
}
trap cleanup EXIT
scripts/jack.sh start

devsim="$build/sim/devsim/ferd-devsim"
"$devsim" --name "$update_device" --initial-flash old --exit-after 3600 >"$build/devsim-update.log" 2>&1 &
devsims+=($!)
update_pid=$!
"$devsim" --name "$floor_device" --exit-after 3600 >"$build/devsim-floor.log" 2>&1 &
devsims+=($!)
for _ in $(seq 100); do
    if grep -q ready "$build/devsim-update.log" && grep -q ready "$build/devsim-floor.log"; then
        break
    fi
    sleep 0.1
done

"$build/bench/jack_update_bench" "$update_device" "$floor_device" "$rounds"
# The update's device is stopped now; its summary judges its flash after the last update.
kill -TERM "$update_pid"
wait "$update_pid" || true
if grep -q "flash matches the flash plan" "$build/devsim-update.log"; then
    echo "ferd-devsim: after each update the flash held exactly what the flash plan prescribes"
else
    echo "ferd-devsim: the update's flash is wrong; its summary follows" >&2
    cat "$build/devsim-update.log" >&2
    exit 1
fi
