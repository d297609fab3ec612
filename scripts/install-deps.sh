#!/usr/bin/env bash
# Installs what is missing from Debian's packages. "run" (scripts/run.sh): what building and
# running the programs need. "package" (scripts/package.sh): that, and the Debian packaging
# tools. "test" (scripts/test.sh, and the default): all of it, and the tools of the tests
# (the Windows cross-build among them).
# "windows" (scripts/build-windows.sh): the cross-build of ferdupdate.exe and its tests.
set -euo pipefail

set_name=${1:-test}

# Building and running: compiler, CMake, Qt, the MIDI backends, the command line, the sleep lock,
# the man pages; jackd2 for the simulator that scripts/run.sh updates.
run_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libjack-jackd2-dev jackd2 libasound2-dev libcli11-dev libsystemd-dev
    nlohmann-json3-dev libssl-dev
    scdoc
)
# Making the packages: dpkg-shlibdeps and dpkg-buildflags.
package_packages=(dpkg-dev file)
# The tests: both compilers and the sanitizer runtime, GoogleTest, Google Benchmark, the format
# check, shellcheck, the window under Xvfb, the private bus with its stand-in for logind, the completion
# under bash-completion, the checks of the packages and the desktop metadata, the kernel test's
# virtual machine (QEMU, its initramfs's shell, modprobe, the ALSA tools in the guest), and
# PipeWire with its JACK and its session manager (the MIDI bridge) for the updates through
# PipeWire; a compiler cache, so that a later run on the same machine compiles only what changed.
test_packages=(
    clang libclang-rt-14-dev clang-format shellcheck ccache
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth xdotool
    dbus-daemon python3-dbus python3-gi
    bash-completion lintian appstream desktop-file-utils
    qemu-system-x86 busybox-static kmod alsa-utils
    pipewire pipewire-jack wireplumber
)

# The Windows cross-build: mingw-w64's g++ with POSIX threads (std::thread), Wine to run the
# tests, GoogleTest's sources to build it with the cross compiler, the header-only command line
# and JSON libraries; for the window's tests a virtual display, Wine's own fonts and a Japanese
# font for its dialog font; NSIS and zip for the setup program and the archive.
windows_packages=(
    cmake ninja-build g++ g++-mingw-w64-x86-64-posix wine wine64 googletest
    libcli11-dev nlohmann-json3-dev
    xvfb fonts-wine fonts-ipafont-gothic nsis zip
)

case "$set_name" in
run) packages=("${run_packages[@]}") ;;
package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
test) packages=("${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}") ;;
windows) packages=("${windows_packages[@]}") ;;
*)
    echo "usage: $0 [run|package|test|windows]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd=(sudo)
    fi
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
fi
