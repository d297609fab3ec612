#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time from a seed corpus of
# valid inputs: the reply dispatcher, the message parsers, the System Exclusive assembler and the
# firmware folder loader and its checksum list. Name some (dispatcher, parsers, sysex, folder,
# checksums) to run only those.
# Exits non-zero on a finding (its input lands in build/fuzz/).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/fuzz
seconds=${FERD_FUZZ_SECONDS:-15}
targets=${*:-dispatcher parsers sysex folder checksums}
# Every library is instrumented for coverage; only the fuzz targets link libFuzzer's main.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFERD_FUZZ=ON -DFERD_SANITIZE=ON -DFERD_WERROR=ON -DFERD_BUILD_UI=OFF -DFERD_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null

# name, fuzz target, seed maker, longest input
run() {
    local name=$1 target=$2 maker=$3 max_len=$4
    cmake --build "$build" --target "$target" "$maker"
    local seeds="$build/corpus/$name-seeds" corpus="$build/corpus/$name"
    rm -rf "$seeds"
    mkdir -p "$seeds" "$corpus" "$build/artifacts"
    "$build/tests/fuzz/$maker" "$seeds"
    # New inputs go to the first folder; the seeds are read from the second.
    "$build/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -max_len="$max_len" -artifact_prefix="$build/artifacts/$name-" "$corpus" "$seeds"
    echo "$name corpus: $(find "$corpus" -type f | wc -l) inputs"
}

for target in $targets; do
    case $target in
        dispatcher) run dispatcher dispatcher_fuzz make_dispatcher_seeds 20000 ;;
        parsers) run parsers message_parsers_fuzz make_parser_seeds 20000 ;;
        sysex) run sysex sysex_assembler_fuzz make_sysex_seeds 20000 ;;
        folder) run folder firmware_folder_fuzz make_folder_seeds 100 ;;
        checksums) run checksums checksum_list_fuzz make_checksum_seeds 70000 ;;
        *) echo "unknown fuzz target '$target': dispatcher, parsers, sysex, folder or checksums" >&2; exit 2 ;;
    esac
done
