#!/usr/bin/env bash
# The test command: installs what is missing, then runs every stage and prints the time of each:
#   checks  formatting (clang-format), the direction of includes between layers, shellcheck
#   asan    clang, AddressSanitizer + UndefinedBehaviorSanitizer: builds the whole tree, runs the suite
#   tsan    g++, ThreadSanitizer: builds the whole tree, runs the suite
#   package the Debian packages from a release build, unpacked and run, lintian without errors
#   fuzz    the libFuzzer targets for a bounded time (scripts/fuzz.sh)
#   kernel  the update through a real kernel's USB MIDI drivers in a VM (scripts/kernel-test.sh)
#   pipewire  two whole updates through PipeWire's JACK (scripts/pipewire-test.sh)
#   bench   the benchmark figures in a short form (bench/run.sh --quick, a release build of its
#           own): fails when write phase / floor at 128 frames exceeds 1.10 in JACK cycles
#   windows the mingw-w64 cross-build with warnings as errors, its tests run under Wine
#           (scripts/build-windows.sh)
# Both compilers build with warnings as errors. `scripts/test.sh asan tsan` runs only those stages.
set -euo pipefail
cd "$(dirname "$0")/.."

all_stages=(checks asan tsan package fuzz kernel pipewire bench windows)
known_stages=("${all_stages[@]}")
stages=("$@")
((${#stages[@]})) || stages=("${all_stages[@]}")
for stage in "${stages[@]}"; do
    if [[ " ${known_stages[*]} " != *" $stage "* ]]; then
        echo "usage: $0 [${known_stages[*]}]..." >&2
        exit 2
    fi
done

# Configures, builds and runs the suite in one build folder; the compiler comes from CC/CXX.
build_and_test() {
    local build=$1
    shift
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERD_WERROR=ON \
        "${launcher[@]}" "$@" >/dev/null
    cmake --build "$build"
    ctest --test-dir "$build" --output-on-failure -j2 && return 0
    # The tests over a real JACK server under a sanitizer now and then meet a server that stalls.
    # A failed test runs once more, alone: one that fails again fails the stage; one that passes
    # is named here, so that an intermittent fault is seen, not hidden.
    local failed
    failed=$(sed 's/^[0-9]*://' "$build/Testing/Temporary/LastTestsFailed.log" | tr '\n' ' ')
    echo "== $build: the failed tests once more, alone: $failed"
    ctest --test-dir "$build" --output-on-failure --rerun-failed
    echo "== $build: FLAKY: failed once, then passed: $failed"
}

run_stage() {
    case $1 in
    checks)
        scripts/check-format.sh
        scripts/check-layers.sh
        scripts/check-shell.sh
        ;;
    asan)
        CC=clang CXX=clang++ build_and_test build/asan -DFERD_SANITIZE=ON
        ;;
    tsan)
        # Reports that are not ours (libraries built without ThreadSanitizer) are listed, each
        # with its reason, in cmake/tsan.supp; any other report fails its test.
        TSAN_OPTIONS="suppressions=$PWD/cmake/tsan.supp halt_on_error=1 second_deadlock_stack=1" \
            CC=gcc CXX=g++ build_and_test build/tsan -DFERD_TSAN=ON
        ;;
    package)
        scripts/package.sh build/package
        scripts/check-packages.sh build/package
        ;;
    fuzz)
        scripts/fuzz.sh
        ;;
    kernel)
        scripts/kernel-test.sh
        ;;
    pipewire)
        scripts/pipewire-test.sh 2
        ;;
    bench)
        bench/run.sh --quick build/bench
        ;;
    windows)
        FERD_JOBS=2 scripts/build-windows.sh build/windows
        ;;
    esac
}

summary=()
step() {
    local name=$1 start=$SECONDS
    shift
    echo "== $name"
    "$@"
    local took=$((SECONDS - start))
    summary+=("$(printf '%-8s %3dm%02ds' "$name" $((took / 60)) $((took % 60)))")
    echo "== $name: $((took / 60))m$((took % 60))s"
}

total_start=$SECONDS
step deps scripts/install-deps.sh test
# The compiler cache that the deps brought: a second run on this machine compiles only what
# changed.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # Paths relative to the clone, so that another clone of the same sources hits the cache.
    export CCACHE_BASEDIR=$PWD
fi
for stage in "${stages[@]}"; do
    step "$stage" run_stage "$stage"
done
total=$((SECONDS - total_start))
echo "== stage times"
printf '%s\n' "${summary[@]}"
printf '%-8s %3dm%02ds\n' total $((total / 60)) $((total % 60))
