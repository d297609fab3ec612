#!/usr/bin/env bash
# Builds the Debian packages ferdupdator_<version>_<arch>.deb and
# ferdupdator-devsim_<version>_<arch>.deb from this tree: installs what is missing, makes a
# release build of the programs (no tests) in its own folder, and runs CPack's DEB generator.
# Usage: scripts/package.sh [build-folder]   (default build/package; the .deb files land there)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh package
build=${1:-build/package}

# Debian's hardening flags (fortified functions, read-only relocations, immediate binding).
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CFLAGS CXXFLAGS LDFLAGS

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFERD_BUILD_TESTS=OFF \
    -DFERD_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls -1 "$build"/*.deb
