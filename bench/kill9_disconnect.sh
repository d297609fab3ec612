#!/usr/bin/env bash
# How long ferdupdate takes to tell "The MIDI device was disconnected." (its outcome line) and to
# end with exit status 7 after ferd-devsim is killed with SIGKILL in the middle of the write
# phase, on a JACK server of its own (synchronous mode, as the tests run it, default client
# time-out); and, beside it, when the server itself had removed the dead client's ports and when
# it had dropped ferdupdate's clients too (jack_lsp and the output, polled every 20 ms).
# Arguments: a build folder (default build/release), rounds (5), and "async" for a server in
# asynchronous mode, a desktop's default, which drops a killed client at once.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
rounds=${2:-5}
mode=${3:-}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target ferdupdate ferd-devsim >/dev/null

export JACK_DEFAULT_SERVER="ferd-kill9-$$"
work=$(mktemp -d)
devsim_pid=
updater=
jackd_pid=
cleanup() {
    if [ -n "$devsim_pid" ]; then kill -KILL "$devsim_pid" 2>/dev/null || true; fi
    if [ -n "$updater" ]; then pkill -KILL -P "$updater" 2>/dev/null || true; fi
    if [ -n "$jackd_pid" ]; then
        kill "$jackd_pid" 2>/dev/null || true
    else
        scripts/jack.sh stop >/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
if [ "$mode" = async ]; then
    # scripts/jack.sh keeps the tests' synchronous mode; this one is started here.
    setsid jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 128 \
        </dev/null >"$work/jackd" 2>&1 &
    jackd_pid=$!
    jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 20 >/dev/null 2>&1
else
    scripts/jack.sh start >/dev/null
fi

now_ms() { echo $(($(date +%s%N) / 1000000)); }

worst_told=0
worst=0
for round in $(seq "$rounds"); do
    name="FerdKill9 $round"
    rm -f "$work/out"
    "$build/sim/devsim/ferd-devsim" --name "$name" >"$work/devsim" 2>&1 &
    devsim_pid=$!
    until grep -q ready "$work/devsim"; do sleep 0.05; done
    rm -f "$work/end"
    # Each output line with the moment it came (ms), and the exit status and the moment the
    # updater ended, written as it ends.
    (
        set +e
        "$build/cli/ferdupdate" --allow-placeholder-firmware --in "$name" --out "$name" --json \
            2>"$work/err" | perl -MTime::HiRes=time -ne '$|=1; printf "%d %s", time*1000, $_' \
            >"$work/out"
        echo "${PIPESTATUS[0]} $(now_ms)" >"$work/end"
    ) &
    updater=$!
    until grep -qs '"event":"progress"' "$work/out"; do sleep 0.05; done
    sleep 1
    start=$(now_ms)
    kill -KILL "$devsim_pid"
    # The server's view: the dead client's ports leave its list, then ours. (jack_lsp waits
    # while the server takes no requests.)
    server_ms=
    clear_ms=
    while (($(now_ms) - start < 60000)) && [ -z "$clear_ms" ]; do
        ports=$(jack_lsp 2>/dev/null || true)
        if [ -z "$server_ms" ] && ! grep -qF "$name:" <<<"$ports"; then
            server_ms=$(($(now_ms) - start))
        fi
        if [ -n "$server_ms" ] && ! grep -qF "FerdUpdator" <<<"$ports"; then
            clear_ms=$(($(now_ms) - start))
        fi
        sleep 0.02
    done
    wait "$updater" || true
    updater=
    wait "$devsim_pid" 2>/dev/null || true
    devsim_pid=
    read -r status end <"$work/end"
    exit_ms=$((end - start))
    told=$(awk '/"event":"outcome"/ { print $1; exit }' "$work/out")
    told_ms=${told:+$((told - start))}
    echo "round $round: disconnect told after ${told_ms:-over 60000} ms, exit status $status" \
        "after $exit_ms ms; the server removed the device's ports after ${server_ms:-over 60000}" \
        "ms, and ferdupdate's after ${clear_ms:-over 60000} ms"
    ((${told_ms:-60000} > worst_told)) && worst_told=${told_ms:-60000}
    ((exit_ms > worst)) && worst=$exit_ms
done
echo "kill -9 of the device (${mode:-sync} server), worst of $rounds rounds: the disconnect told" \
    "after $worst_told ms (target: within 2 s), ferdupdate ended after $worst ms"
