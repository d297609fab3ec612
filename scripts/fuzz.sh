#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs the dispatcher's for a bounded time, from a seed
# corpus of valid device messages. Exits non-zero on a finding (its input lands in build/fuzz/).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/fuzz
seconds=${FERD_FUZZ_SECONDS:-30}
# Every library is instrumented for coverage; only the fuzz target links libFuzzer's main.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFERD_FUZZ=ON -DFERD_SANITIZE=ON -DFERD_WERROR=ON -DFERD_BUILD_UI=OFF -DFERD_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" --target dispatcher_fuzz make_dispatcher_seeds

seeds="$build/corpus/dispatcher-seeds"
corpus="$build/corpus/dispatcher"
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus" "$build/artifacts"
"$build/tests/fuzz/make_dispatcher_seeds" "$seeds"

# New inputs go to the first folder; the seeds are read from the second.
"$build/tests/fuzz/dispatcher_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
    -max_len=20000 -artifact_prefix="$build/artifacts/" "$corpus" "$seeds"
echo "dispatcher corpus: $(find "$corpus" -type f | wc -l) inputs"
