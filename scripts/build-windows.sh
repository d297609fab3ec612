#!/usr/bin/env bash
# Cross-builds FerdUpdator.exe (the window), ferdupdate.exe and the test programs for 64-bit
# Windows with mingw-w64 and runs the tests under Wine (the window's on a virtual display), then
# makes the release files in BUILD_DIR/release (the programs stripped, their debug information
# beside them, a .zip and the setup program made with NSIS) and installs, starts and uninstalls
# the setup program silently under Wine.
# Usage: scripts/build-windows.sh [BUILD_DIR]   (default build/windows)
# Needs: scripts/install-deps.sh windows. Set FERD_JOBS to build with more than one job.
# The checks are functions that check() runs by name, which shellcheck cannot follow.
# shellcheck disable=SC2317
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${1:-$root/build/windows}" && cd "${1:-$root/build/windows}" && pwd)
jobs=${FERD_JOBS:-1}
toolchain="$root/cmake/mingw-w64.cmake"
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# Tools that run here while building: the placeholder images' maker, and the writer of the
# window's resource script from its dialog layout and string table. Each is built again when a
# source of it is newer.
host_tool() {
    local tool=$1
    shift
    local source
    for source in "$@"; do
        if [ ! -x "$tool" ] || [ "$source" -nt "$tool" ]; then
            mkdir -p "$(dirname "$tool")"
            local sources=() file
            for file in "$@"; do
                [[ $file == *.cpp ]] && sources+=("$file")
            done
            g++ -std=c++20 -O2 -Wall -Wextra -I"$root" -o "$tool" "${sources[@]}"
            return
        fi
    done
}
host_tool="$build/host/ferd_make_placeholder_image"
host_tool "$host_tool" "$root/firmware/tools/make_placeholder_image.cpp"
rc_tool="$build/host/ferd_write_window_rc"
host_tool "$rc_tool" "$root/ui/tools/write_window_rc.cpp" "$root/engine/string_table.cpp" \
    "$root/ui/dialog_templates.h" "$root/engine/string_table.h"

# GoogleTest from Debian's sources (googletest), built once with the cross compiler.
gtest_prefix="$build/gtest"
if [ ! -f "$gtest_prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
    echo "== building GoogleTest for mingw-w64 from /usr/src/googletest"
    cmake -S /usr/src/googletest -B "$build/gtest-build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$gtest_prefix" -DBUILD_GMOCK=ON "${launcher[@]}" >/dev/null
    nice -n 19 ninja -C "$build/gtest-build" -j "$jobs" install >/dev/null
fi

# The same optimisation as the Linux test builds (g++ 12 warns falsely of overlapping string
# copies at -O3).
echo "== configuring $build"
cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFERD_WERROR=ON -DFERD_BUILD_UI=OFF -DFERD_BUILD_BENCH=OFF \
    -DGTest_DIR="$gtest_prefix/lib/cmake/GTest" \
    -DFERD_HOST_PLACEHOLDER_TOOL="$host_tool" -DFERD_HOST_WINDOW_RC_TOOL="$rc_tool" \
    "${launcher[@]}" >/dev/null
echo "== building"
nice -n 19 ninja -C "$build" -j "$jobs"

# Wine keeps its prefix in the build folder, quiet, set up here for the window: Wine's own fonts
# in the prefix (fonts-wine is only recommended by wine), the dialog font "MS UI Gothic" drawn
# with IPA Gothic (fonts-ipafont-gothic) as on a Japanese system, and windows that Wine's X11
# driver neither manages nor decorates (closing a managed window costs 2 s).
export WINEPREFIX="$build/wine" WINEDEBUG=-all
if [ ! -d "$WINEPREFIX" ]; then
    echo "== making the Wine prefix $WINEPREFIX"
    wineboot --init >/dev/null 2>&1 || true
fi
wine_fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$wine_fonts"
cp -u /usr/share/wine/fonts/* /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf "$wine_fonts/"
wine_settings="$WINEPREFIX/ferd-settings.reg"
cat >"$wine_settings.new" <<'EOF'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"
"Decorated"="N"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"MS UI Gothic"="IPAGothic"
EOF
if ! cmp -s "$wine_settings.new" "$wine_settings"; then
    wine regedit /S "$wine_settings.new"
    mv "$wine_settings.new" "$wine_settings"
fi
# Every later program starts on a prefix that is up to date.
wineserver -w

# The window's tests draw on a virtual X display of the stage's own; it goes with Wine's server
# when the stage ends.
display_fifo="$build/xvfb.display"
rm -f "$display_fifo"
mkfifo "$display_fifo"
Xvfb -displayfd 7 -screen 0 1280x1024x24 -nolisten tcp 7>"$display_fifo" 2>"$build/xvfb.log" &
xvfb_pid=$!
trap 'wineserver -k 2>/dev/null || true; kill "$xvfb_pid" 2>/dev/null || true' EXIT
display=
read -r -t 30 display <"$display_fifo" || true
rm -f "$display_fifo"
if [ -z "$display" ]; then
    echo "build-windows: Xvfb did not start (log: $build/xvfb.log)" >&2
    exit 1
fi
export DISPLAY=":$display"

failed=0
summary=()
test_limit=600
mapfile -t programs < <(find "$build/tests" -name '*_tests.exe' | sort)
for program in "${programs[@]}"; do
    name=$(basename "$program" .exe)
    log="$build/$name.log"
    echo "== $name"
    status=0
    # A test that hangs fails its program instead of holding up the stage.
    (cd "$(dirname "$program")" && timeout --kill-after=10 "$test_limit" wine "$program" \
        --gtest_brief=1) >"$log" 2>&1 || status=$?
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        echo "$name: still running after $test_limit s, stopped" >>"$log"
    fi
    passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' "$log" | tail -1)
    failures=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\{0,1\}, listed below.*/\1/p' "$log" | tail -1)
    passed=${passed:-0}
    failures=${failures:-0}
    if [ "$status" -ne 0 ] && [ "$failures" -eq 0 ]; then
        failures=1  # it ended before reporting: a crash counts as a failure
    fi
    if [ "$failures" -ne 0 ]; then
        failed=1
        grep -E '^\[  FAILED  \]' "$log" | head -20 || true
    fi
    summary+=("$name: $passed passed, $failures failed (log: $log)")
done

ferdupdate="$build/cli/ferdupdate.exe"
window="$build/ui/win32/FerdUpdator.exe"
# check NAME COMMAND...: runs a check of the programs, counted in the summary; its output is kept.
check() {
    local name=$1
    shift
    echo "== $name"
    local status=0
    "$@" >"$build/check.log" 2>&1 || status=$?
    grep -v '^ALSA lib' "$build/check.log" || true
    if [ "$status" -eq 0 ]; then
        summary+=("$name: ok")
    else
        summary+=("$name: FAILED")
        failed=1
    fi
}
# A Japanese port name given by name reaches the program and is printed as it is (no such port
# exists here: the refusal names it).
japanese_name_is_kept() {
    local name="USB オーディオ デバイス" out
    out=$(wine "$ferdupdate" --in "$name" --out "$name" --allow-placeholder-firmware 2>&1) || true
    printf '%s\n' "$out" | grep -v '^ALSA lib'
    printf '%s\n' "$out" | grep -qF "No MIDI OUT port is named, addressed or numbered \"$name\"."
}
# --help names the requests to stop that Windows has.
help_names_windows_stops() {
    local out
    out=$(wine "$ferdupdate" --help)
    printf '%s\n' "$out" | grep -F 'aborted by Ctrl-C, Ctrl-Break or closing the console' &&
        ! printf '%s\n' "$out" | grep -q 'SIGHUP'
}
check "ferdupdate.exe --version" wine "$ferdupdate" --version
echo "== ferdupdate.exe --list"
wine "$ferdupdate" --list 2>&1 | grep -v '^ALSA lib' || true
check "ferdupdate.exe takes and prints a Japanese port name" japanese_name_is_kept
check "ferdupdate.exe --help names Ctrl-C, Ctrl-Break and the console's close" \
    help_names_windows_stops

# The release files: each program stripped of its debug sections, which stay beside the release
# in debug/<program>.debug (the program names it, so that a debugger finds it there).
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
release="$build/release"
rm -rf "$release"
mkdir -p "$release/debug"
objcopy=x86_64-w64-mingw32-objcopy
for program in "$window" "$ferdupdate"; do
    name=$(basename "$program")
    "$objcopy" --only-keep-debug "$program" "$release/debug/$name.debug"
    "$objcopy" --strip-debug --strip-unneeded \
        --add-gnu-debuglink="$release/debug/$name.debug" "$program" "$release/$name"
done
# The README as Windows' Notepad has always read a text file: CRLF line ends.
sed 's/$/\r/' "$root/README.md" >"$release/README.txt"
zip_file="$release/FerdUpdator-$version-windows-x64.zip"
(cd "$release" && zip -q -X "$zip_file" FerdUpdator.exe ferdupdate.exe README.txt)
setup="$release/FerdUpdator-$version-setup.exe"
echo "== making $(basename "$setup")"
makensis -V2 -DVERSION="$version" -DRELEASE="$release" -DICON="$root/ui/win32/ferdupdator.ico" \
    -DOUTFILE="$setup" "$root/packaging/windows/setup.nsi"
# shellcheck disable=SC2012  # ls for its sizes: the names are ours
summary+=("release: $(cd "$release" && ls -s --block-size=K FerdUpdator.exe ferdupdate.exe \
    "$(basename "$zip_file")" "$(basename "$setup")" | tr '\n' ' ')")
# shellcheck disable=SC2016  # expanded by the inner bash
check "released programs carry no debug sections" \
    bash -c '! x86_64-w64-mingw32-objdump -h "$1" "$2" | grep -q "\.debug_"' check \
    "$release/FerdUpdator.exe" "$release/ferdupdate.exe"

# The setup program under Wine: a silent install puts both programs, the README, the Start-menu
# entry and the uninstall entry in place; the entry starts the window, which opens as designed
# and closes; a silent uninstall removes all of it.
# Waits until every program in the prefix has ended; one that still runs after 120 s is ended
# with the rest, and the check fails.
wine_idle() {
    timeout 120 wineserver -w && return 0
    echo "programs under Wine still running after 120 s: ended"
    wineserver -k || true
    return 1
}
installed="$WINEPREFIX/drive_c/Program Files/FerdUpdator"
shortcut_dir="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\FerdUpdator'
install_silently() {
    wine "$setup" /S && wine_idle &&
        for file in FerdUpdator.exe ferdupdate.exe README.txt Uninstall.exe; do
            [ -f "$installed/$file" ] || { echo "not installed: $file"; return 1; }
        done &&
        [ -f "$shortcut_dir/FerdUpdator.lnk" ] &&
        wine reg query "$uninstall_key" /v UninstallString
}
start_menu_entry_starts_the_window() {
    wine start "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\FerdUpdator.lnk" ||
        return 1
    # The probe closes the window; when it can't, the window is ended with the prefix's programs.
    local status=0
    timeout 120 wine "$build/tests/ui/win32/window_probe.exe" || status=$?
    [ "$status" -eq 0 ] || wineserver -k || true
    wine_idle && [ "$status" -eq 0 ]
}
uninstall_silently() {
    wine "$installed/Uninstall.exe" /S && wine_idle &&
        [ ! -e "$installed" ] && [ ! -e "$shortcut_dir/FerdUpdator.lnk" ] &&
        ! wine reg query "$uninstall_key" >/dev/null 2>&1
}
check "setup /S installs" install_silently
check "the Start-menu entry starts the window" start_menu_entry_starts_the_window
check "the uninstaller /S removes everything it installed" uninstall_silently

echo "== summary"
printf '%s\n' "${summary[@]}"
echo "window after an update: $build/FerdUpdator-after-update.png"
echo "window asking before a running update is stopped: $build/FerdUpdator-stop-question.png"
echo "release files: $release"
exit "$failed"
