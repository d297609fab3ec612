#!/usr/bin/env bash
# Prints the benchmark figures. Argument: a configured release build folder (default build/release).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFERD_BUILD_BENCH=ON
fi
cmake --build "$build" --target protocol_bench
"$build/bench/protocol_bench" --benchmark_min_time=0.2
# Every write-block message of the whole plan (1804 blocks), built as an update builds them.
"$build/bench/protocol_bench" --benchmark_filter=BM_WholePlanWriteBlocks --benchmark_format=csv \
    --benchmark_repetitions=5 --benchmark_min_time=0.2 2>/dev/null | awk -F, '
        /"BM_WholePlanWriteBlocks",/ { runs = runs sprintf(" %.2f", $4) }
        /BM_WholePlanWriteBlocks_median/ {
            printf "Whole plan (%d blocks): %.2f ms of CPU to build every write-block message, median of 5 (runs:%s ms; target at most 10 ms)\n", $NF, $4, runs }'
# A whole update over JACK against ferd-devsim, next to its stop-and-wait floor.
bench/jack_update_bench.sh "$build"
