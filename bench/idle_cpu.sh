#!/usr/bin/env bash
# The idle updater window's CPU use, with its 1 ms timer running, over 10 seconds; then, for
# comparison, the same timer alone (what 1000 wake-ups a second cost on this machine).
# Argument: a build folder (default build/release, configured as a release build if missing).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
seconds=10

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target FerdUpdator idle_timer_floor >/dev/null
program="$build/ui/FerdUpdator"

# A runtime folder of its own, so the measured copy takes slot 1 and disturbs no running copy.
runtime=$(mktemp -d)
chmod 700 "$runtime"
pid=
cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$runtime"
}
trap cleanup EXIT

# The window itself draws nothing while idle; the offscreen platform keeps X out of the figure,
# and a JACK server name that nobody runs keeps other servers' clients out of it.
XDG_RUNTIME_DIR="$runtime" JACK_DEFAULT_SERVER="ferd-idle-none-$$" QT_QPA_PLATFORM=offscreen \
    "$program" &
pid=$!
sleep 2 # start-up is not idle time

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; } # user + system, in clock ticks
before=$(ticks)
sleep "$seconds"
after=$(ticks)
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN {
    printf "Idle window: %.2f%% of one core over %d s (%d ticks of 1/%d s; target at most 1%%)\n",
        100 * t / hz / s, s, t, hz }'

cleanup
pid=
trap - EXIT
"$build/bench/idle_timer_floor" "$seconds"
