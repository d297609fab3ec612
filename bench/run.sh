#!/usr/bin/env bash
# Prints the benchmark figures (docs/benchmarks.md says what each means), each measured in one run
# on one server:
#   - the protocol's CPU figures (checksum, packing, one write block, every block of the plan);
#   - write phase / floor at 32 and 128 frames: ferdupdate's against a bare stop-and-wait
#     client's, both as ferd-devsim saw them, rounds taking turns (bench/jack_update_bench.sh);
#   - what one lost block answer, one refused block and one lost erase answer cost over a clean
#     update (bench/fault_cost.sh);
#   - PipeWire's JACK against jackd at 128 frames, the mean of N whole updates on each
#     (scripts/pipewire-test.sh);
#   - without --quick: twenty devices updated from one command against one alone, and the same
#     with three faulty devices (bench/many_devices.sh).
# Usage: bench/run.sh [--quick] [BUILD]   (BUILD: default build/release, configured and built here)
#   --quick  what CI's bench stage runs, in about 4 minutes: 1 round, 2 updates on each server
# FERD_BENCH_ROUNDS and FERD_BENCH_SERVER_RUNS set the counts (3 and 10 without --quick),
# FERD_JOBS the build's jobs (6).
# Exit status 1 when an update failed, or when write phase / floor at 128 frames exceeds
# FERD_BENCH_MAX_RATIO (1.10) in JACK cycles: on the dummy driver in synchronous mode that ratio
# counts the cycles an exchange takes, not the machine's speed.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

quick=0
if [ "${1:-}" = "--quick" ]; then
    quick=1
    shift
fi
build=${1:-build/release}
rounds=${FERD_BENCH_ROUNDS:-$((quick ? 1 : 3))}
server_runs=${FERD_BENCH_SERVER_RUNS:-$((quick ? 2 : 10))}
max_ratio=${FERD_BENCH_MAX_RATIO:-1.10}

if [ ! -f "$build/CMakeCache.txt" ]; then
    launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFERD_BUILD_BENCH=ON \
        -DFERD_WERROR=ON "${launcher[@]}" >/dev/null
fi
cmake --build "$build" -j "${FERD_JOBS:-6}" --target protocol_bench ferdupdate ferd-devsim jack_floor \
    >/dev/null

log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT
summary=()

echo "== protocol"
"$build/bench/protocol_bench" --benchmark_min_time=0.2
# Every write-block message of the whole plan (1804 blocks), built as an update builds them.
line=$("$build/bench/protocol_bench" --benchmark_filter=BM_WholePlanWriteBlocks \
    --benchmark_format=csv --benchmark_repetitions=5 --benchmark_min_time=0.2 2>/dev/null | awk -F, '
        /"BM_WholePlanWriteBlocks",/ { runs = runs sprintf(" %.2f", $4) }
        /BM_WholePlanWriteBlocks_median/ {
            printf "whole plan (%d blocks): %.2f ms of CPU to build every write-block message, median of 5 (runs:%s ms; target at most 10 ms)\n", $NF, $4, runs }')
echo "$line"
summary+=("$line")

echo "== write phase / floor on jackd, $rounds rounds"
bench/jack_update_bench.sh "$build" "$rounds" | tee "$log/ratio"
# The periods' lines, once each (the script repeats them at its end).
mapfile -t lines < <(grep ' frames: ' "$log/ratio" | awk '!seen[$0]++')
summary+=("${lines[@]}")

echo "== what one fault costs, jackd at 128 frames"
bench/fault_cost.sh "$build" | tee "$log/faults"
mapfile -t lines <"$log/faults"
summary+=("${lines[@]}")

echo "== PipeWire's JACK against jackd, 128 frames, $server_runs updates each"
if command -v pipewire >/dev/null && command -v pw-jack >/dev/null; then
    for server in pipewire jackd; do
        flag=()
        [ "$server" = pipewire ] || flag=(--jackd)
        FERD_PIPEWIRE_BUILD=$build scripts/pipewire-test.sh "${flag[@]}" "$server_runs" |
            tee "$log/$server"
    done
    pipewire_line=$(grep '^pipewire: ' "$log/pipewire")
    jackd_line=$(grep '^jackd: ' "$log/jackd")
    mean() { sed -n 's/.*time mean \([0-9.]*\) s.*/\1/p' <<<"$1"; }
    summary+=("$pipewire_line" "$jackd_line")
    summary+=("$(awk -v p="$(mean "$pipewire_line")" -v j="$(mean "$jackd_line")" \
        'BEGIN { printf "PipeWire / jackd, mean time of a whole update: %.2f\n", p / j }')")
else
    summary+=("PipeWire's JACK against jackd: not measured (apt install pipewire pipewire-jack)")
fi

if ((!quick)); then
    echo "== twenty devices from one command, jackd at 128 frames"
    bench/many_devices.sh "$build" | tee "$log/many"
    mapfile -t lines <"$log/many"
    summary+=("${lines[@]}")
fi

echo "== figures"
printf '%s\n' "${summary[@]}"
ratio=$(sed -n 's/^128 frames: write phase \/ floor.* \([0-9.]*\) in JACK cycles$/\1/p' "$log/ratio" |
    tail -n 1)
if awk -v r="$ratio" -v m="$max_ratio" 'BEGIN { exit !(r > m) }'; then
    echo "write phase / floor at 128 frames is $ratio in JACK cycles: more than $max_ratio" >&2
    exit 1
fi
echo "write phase / floor at 128 frames: $ratio in JACK cycles (at most $max_ratio)"
