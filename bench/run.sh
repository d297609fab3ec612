#!/usr/bin/env bash
# Prints the benchmark figures. Argument: a configured release build folder (default build/release).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target protocol_bench
"$build/bench/protocol_bench" --benchmark_min_time=0.2
# A full plan sends 1804 blocks; what the checksum and packing of all of them cost in CPU.
"$build/bench/protocol_bench" --benchmark_filter=BM_BuildWriteBlock --benchmark_format=csv \
    --benchmark_min_time=0.2 2>/dev/null | awk -F, '/BM_BuildWriteBlock/ {
        printf "Full plan (1804 blocks of 4096 bytes): %.1f ms of CPU to build every write-block message\n", $4 * 1804 / 1e6 }'
# A whole update over JACK against ferd-devsim, next to its stop-and-wait floor.
bench/jack_update_bench.sh "$build"
