#!/usr/bin/env bash
# Whole updates through PipeWire's JACK, as on a desktop where PipeWire stands in for jackd: a
# headless PipeWire (its dummy driver, a quantum of 128 frames at 48000 Hz) in a runtime folder of
# its own, and ferd-devsim and ferdupdate on PipeWire's libjack (pw-jack). PipeWire loses a MIDI
# message whenever a client is late for a cycle: each costs a resend, never the update.
# Prints each update's time, retries and read-back; fails when an update did not complete or the
# simulator found the flash wrong.
#
#   scripts/pipewire-test.sh [RUNS]           RUNS updates (default 3) through PipeWire's JACK
#   scripts/pipewire-test.sh --jackd [RUNS]   the same updates on jackd (synchronous, 128 frames)
#
# FERD_PIPEWIRE_BUILD is the build folder (default build/kernel, a release build made here when
# it lacks the programs).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

server=pipewire
if [ "${1:-}" = "--jackd" ]; then
    server=jackd
    shift
fi
runs=${1:-3}
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [--jackd] [RUNS]" >&2
    exit 2
fi

build=$(realpath -m "${FERD_PIPEWIRE_BUILD:-build/kernel}")
if [ ! -x "$build/cli/ferdupdate" ] || [ ! -x "$build/sim/devsim/ferd-devsim" ]; then
    release_build "$build" ferdupdate ferd-devsim
fi

work=$(mktemp -d)
pipewire_pid=
devsim_pid=
cleanup() {
    [ -z "$devsim_pid" ] || kill "$devsim_pid" 2>/dev/null || true
    [ -z "$pipewire_pid" ] || kill "$pipewire_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# No sleep lock from a test: the system bus is none at all.
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/ferd-pipewire-no-bus

if [ "$server" = pipewire ]; then
    for program in pipewire pw-jack pw-metadata; do
        command -v "$program" >/dev/null || {
            echo "pipewire-test: $program is missing (apt install pipewire pipewire-jack)" >&2
            exit 1
        }
    done
    # A runtime folder of its own: no desktop's PipeWire is touched, and none is needed.
    export XDG_RUNTIME_DIR=$work/runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    unset PIPEWIRE_REMOTE
    start_pipewire "$work/pipewire.log" || {
        echo "pipewire-test: PipeWire did not start; its log follows" >&2
        cat "$work/pipewire.log" >&2
        exit 1
    }
    on_server=(pw-jack)
else
    # One command on a jackd of its own; the loop below runs inside it.
    if [ -z "${FERD_PIPEWIRE_TEST_INNER:-}" ]; then
        FERD_PIPEWIRE_TEST_INNER=1 FERD_PIPEWIRE_BUILD=$build exec scripts/jack.sh run "$0" --jackd "$runs"
    fi
    on_server=()
fi

failed=0
total_retries=0
runs_with_retries=0
times=()
for run in $(seq "$runs"); do
    log=$work/run-$run
    "${on_server[@]}" "$build/sim/devsim/ferd-devsim" --once >"$log.devsim" 2>&1 &
    devsim_pid=$!
    wait_for_ready "$log.devsim" "$devsim_pid" || true # a device that is not there fails the update
    status=0
    timeout 900 "${on_server[@]}" "$build/cli/ferdupdate" --allow-placeholder-firmware --json \
        >"$log.json" 2>"$log.err" || status=$?
    device_status=0
    end_within "$devsim_pid" 10 || device_status=$?
    devsim_pid=
    retries=$(grep -c '"event":"retry"' "$log.json" || true)
    seconds=$(sed -n 's/^{"t":\([0-9.]*\),"event":"outcome".*/\1/p' "$log.json")
    reread=$(sed -n 's/.*"rows_verified":\([0-9]*\).*"bytes_read":\([0-9]*\).*/\1 rows, \2 bytes read back/p' "$log.json")
    route=$(sed -n 's/.*"event":"summary".*"in":{[^}]*"route":"\([^"]*\)".*/\1/p' "$log.json")
    verdict=completed
    if [ "$status" -ne 0 ] || [ "$device_status" -ne 0 ]; then
        verdict="FAILED (ferdupdate exit $status, ferd-devsim exit $device_status)"
        failed=$((failed + 1))
        tail -n 3 "$log.err" | sed 's/^/    /'
        tail -n 3 "$log.devsim" | sed 's/^/    /'
    fi
    total_retries=$((total_retries + retries))
    [ "$retries" -eq 0 ] || runs_with_retries=$((runs_with_retries + 1))
    times+=("${seconds:-0}")
    echo "$server run $run: $verdict in ${seconds:-?} s, $retries retries${reread:+, $reread}"
    if [ "$run" -eq 1 ] && [ "$server" = pipewire ]; then
        if [ -n "$route" ]; then
            echo "  the summary says: $route"
        else
            echo "  the summary does NOT tell PipeWire from jackd"
            failed=$((failed + 1))
        fi
    fi
done
printf '%s\n' "${times[@]}" | sort -n | awk -v server="$server" -v runs="$runs" \
    -v failed="$failed" -v retries="$total_retries" -v with="$runs_with_retries" '
    { t[NR] = $1; sum += $1 }
    END {
        printf "%s: %d updates, %d failed; %d retries in all, %d runs with any; time mean %.1f s, median %.1f s, max %.1f s\n",
            server, runs, failed, retries, with, sum / NR, t[int((NR + 1) / 2)], t[NR]
    }'
[ "$failed" -eq 0 ]
