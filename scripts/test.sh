#!/usr/bin/env bash
# The test command: installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors, and runs the whole suite; then builds the Debian
# packages and checks them (unpacked programs run, lintian without errors).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test
build=build/asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFERD_SANITIZE=ON -DFERD_WERROR=ON -DFERD_BUILD_BENCH=OFF
cmake --build "$build"

# The MIDI tests run over a JACK server of their own (unless JACK_DEFAULT_SERVER names one), so
# that runs side by side do not meet and no fake device shows up in a user's JACK session.
if [ -z "${JACK_DEFAULT_SERVER:-}" ]; then
    export JACK_DEFAULT_SERVER="ferd-test-$$"
    trap 'scripts/jack.sh stop' EXIT
fi
scripts/jack.sh start

ctest --test-dir "$build" --output-on-failure -j2
scripts/package.sh build/package
scripts/check-packages.sh build/package
scripts/fuzz.sh
