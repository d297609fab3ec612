#!/usr/bin/env bash
# How long ferdupdate takes to end after Ctrl-C in the middle of an update against ferd-devsim,
# on a JACK server of its own. Arguments: a build folder (default build/release), rounds (5), and
# "stalled" to stop the JACK server (SIGSTOP) just before the Ctrl-C, as a server that stalls for
# everyone while another client misbehaves; it goes on once the updater has ended.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
rounds=${2:-5}
stalled=${3:-}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target ferdupdate ferd-devsim >/dev/null

export JACK_DEFAULT_SERVER="ferd-ctrlc-$$"
work=$(mktemp -d)
devsim_pid=
jackd_pid=
cleanup() {
    if [ -n "$jackd_pid" ]; then kill -CONT "$jackd_pid" 2>/dev/null || true; fi
    if [ -n "$devsim_pid" ]; then kill "$devsim_pid" 2>/dev/null || true; fi
    scripts/jack.sh stop >/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
scripts/jack.sh start >/dev/null
if [ "$stalled" = stalled ]; then
    jackd_pid=$(pgrep -f "^jackd -n $JACK_DEFAULT_SERVER ")
fi

worst=0
for round in $(seq "$rounds"); do
    name="FerdCtrlC $round"
    "$build/sim/devsim/ferd-devsim" --name "$name" >"$work/devsim" 2>&1 &
    devsim_pid=$!
    until grep -q ready "$work/devsim"; do sleep 0.05; done
    "$build/cli/ferdupdate" --allow-placeholder-firmware --in "$name" --out "$name" --json >"$work/out" 2>&1 &
    updater=$!
    until grep -q '"event":"progress"' "$work/out"; do sleep 0.05; done
    sleep 1
    [ -n "$jackd_pid" ] && kill -STOP "$jackd_pid"
    start=$(date +%s%N)
    kill -INT "$updater"
    status=0
    wait "$updater" || status=$?
    ms=$((($(date +%s%N) - start) / 1000000))
    [ -n "$jackd_pid" ] && kill -CONT "$jackd_pid"
    echo "round $round: exit status $status, ended $ms ms after Ctrl-C"
    ((ms > worst)) && worst=$ms
    kill "$devsim_pid"
    wait "$devsim_pid" 2>/dev/null || true
    devsim_pid=
done
echo "Ctrl-C to exit${jackd_pid:+ with the JACK server stalled}, worst of $rounds rounds: $worst ms (target: within a second)"
