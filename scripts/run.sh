#!/usr/bin/env bash
# The main job: installs what is missing, builds a release, and runs an update.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build"
bench/run.sh "$build"
