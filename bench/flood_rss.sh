#!/usr/bin/env bash
# ferdupdate's peak memory (resident set) and time for a whole update against ferd-devsim, on a
# JACK server of its own: once with a quiet device, once with one that floods it (between its
# answers, a burst of identity requests in every JACK cycle, for as long as it is connected).
# Arguments: a build folder (default build/release), the burst (64 requests a cycle), rounds (1).
# FERDUPDATE=path runs another ferdupdate (an older build, say) against this build's simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
burst=${2:-64}
rounds=${3:-1}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target ferdupdate ferd-devsim >/dev/null
updater=${FERDUPDATE:-$build/cli/ferdupdate}

export JACK_DEFAULT_SERVER="ferd-flood-$$"
# No sleep lock from a benchmark: the system bus is none at all.
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/ferd-bench-no-bus
work=$(mktemp -d)
devsim_pid=
cleanup() {
    if [ -n "$devsim_pid" ]; then kill "$devsim_pid" 2>/dev/null || true; fi
    scripts/jack.sh stop >/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
scripts/jack.sh start >/dev/null


for round in $(seq "$rounds"); do
    for flood in none "$burst"; do
        name="FerdFlood $round $flood"
        flags=(--initial-flash old --once)
        if [ "$flood" != none ]; then
            flags+=(--chatter --chatter-message identity --chatter-burst "$flood")
        fi
        "$build/sim/devsim/ferd-devsim" --name "$name" "${flags[@]}" >"$work/devsim" 2>&1 &
        devsim_pid=$!
        until grep -q ready "$work/devsim"; do sleep 0.05; done
        start=$(date +%s%N)
        status=0
        python3 -c '
import resource, subprocess, sys
with open(sys.argv[1], "w") as err:
    status = subprocess.call(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=err)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
sys.exit(status)' "$work/err" "$updater" --allow-placeholder-firmware --in "$name" --out "$name" \
            >"$work/rss" || status=$?
        ms=$((($(date +%s%N) - start) / 1000000))
        kill "$devsim_pid" 2>/dev/null || true
        wait "$devsim_pid" 2>/dev/null || true
        devsim_pid=
        printf 'round %s, flood %s a cycle: exit status %s, %d.%03d s, peak RSS %s KiB' \
            "$round" "$flood" "$status" $((ms / 1000)) $((ms % 1000)) "$(tail -n 1 "$work/rss")"
        if grep -q '^messages received' "$work/devsim"; then
            sent=$(sed -n 's/^chatter: \([0-9]*\).*/\1/p' "$work/devsim")
            printf '; device: %s requests sent, %s answers got, %s\n' "${sent:-0}" \
                "$(sed -n 's/.*host answers: \([0-9]*\).*/\1/p' "$work/devsim")" \
                "$(grep -o 'flash \(matches\|does NOT match\)' "$work/devsim" || echo 'no verdict')"
        else
            echo '; device: stopped before the update ended'
        fi
        grep -h "dropped data\|Time out\|error" "$work/err" | sed 's/^/    /' || true
    done
done
