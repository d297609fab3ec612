#!/usr/bin/env bash
# The idle updater window's CPU use over 10 seconds, next to a process that only sleeps over the
# same 10 seconds (what the measurement itself reads on this machine). CPU time is the sum over
# all threads of the time on a CPU (/proc/PID/task/*/schedstat, in nanoseconds), and how often a
# thread of it was scheduled.
# Arguments: a build folder (default build/release, configured as a release build if missing) and
# the number of rounds (3).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
rounds=${2:-3}
seconds=10

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target FerdUpdator >/dev/null
program="$build/ui/FerdUpdator"

# A runtime folder of its own. The slot lock lives in the user's lock folder whatever it says: with
# a copy running already, the measured one takes slot 2, which changes nothing measured.
runtime=$(mktemp -d)
chmod 700 "$runtime"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$runtime"
}
trap cleanup EXIT

# Nanoseconds on a CPU, all threads of the process together.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { print sum + 0 }'; }
# Times a thread of the process was put on a CPU.
runs() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $3 } END { print sum + 0 }'; }

for round in $(seq "$rounds"); do
    # The window itself draws nothing while idle; the offscreen platform keeps X out of the
    # figure, and a JACK server name that nobody runs keeps other servers' clients out of it.
    XDG_RUNTIME_DIR="$runtime" JACK_DEFAULT_SERVER="ferd-idle-none-$$" QT_QPA_PLATFORM=offscreen \
        "$program" &
    window=$!
    sleep $((seconds + 5)) &
    sleeper=$!
    pids=("$window" "$sleeper")
    sleep 2 # start-up is not idle time

    if ! kill -0 "$window" 2>/dev/null; then
        echo "idle_cpu: the window did not start" >&2
        exit 1
    fi
    window_before=$(cpu_ns "$window")
    window_runs=$(runs "$window")
    sleeper_before=$(cpu_ns "$sleeper")
    sleep "$seconds"
    window_after=$(cpu_ns "$window")
    window_runs=$(($(runs "$window") - window_runs))
    sleeper_after=$(cpu_ns "$sleeper")
    awk -v r="$round" -v w=$((window_after - window_before)) -v n="$window_runs" \
        -v s=$((sleeper_after - sleeper_before)) -v t="$seconds" 'BEGIN {
        printf "round %d: idle window %.3f%% of one core over %d s (%.1f ms, %d wake-ups); a process that only sleeps %.3f%% (%.1f ms)\n",
            r, 100 * w / (t * 1e9), t, w / 1e6, n, 100 * s / (t * 1e9), s / 1e6 }'
    cleanup
    pids=()
    runtime=$(mktemp -d)
    chmod 700 "$runtime"
done
echo "target: the idle window at most 0.2% of one core"
