#!/usr/bin/env bash
# Starts the updater window under Xvfb against ferd-devsim on a JACK server of its own, presses
# Rescan Device (the device line) and Execute, and saves a picture of the window during the
# update; then presses Esc and saves a picture of the question that asks before the update is
# stopped (beside the first, "-question" added to its name), and answers Continue.
# Arguments: the picture (default docs/screenshot.png) and a build folder (default build/release).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
out=${1:-docs/screenshot.png}
build=${2:-build/release}

if [ -z "${FERD_SCREENSHOT_DISPLAY:-}" ]; then
    scripts/install-deps.sh
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
    fi
    cmake --build "$build" --target FerdUpdator ferd-devsim ferd_screen_grab
    # Again, inside a virtual X display of its own.
    exec xvfb-run -a -s "-screen 0 640x480x24" env FERD_SCREENSHOT_DISPLAY=1 "$0" "$out" "$build"
fi

# Private runtime folder: the JACK server's state stays in it. The window's slot lock lives in the
# user's lock folder: with a copy of the window running already, the caption carries "(2)".
runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
export JACK_DEFAULT_SERVER="ferd-shot-$$"
devsim_pid=
window_pid=
cleanup() {
    for pid in $window_pid $devsim_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    scripts/jack.sh stop || true
    rm -rf "$runtime"
}
trap cleanup EXIT

scripts/jack.sh start >/dev/null
# The device answers each request 5 ms late, so that the update lasts long enough to be seen.
"$build/sim/devsim/ferd-devsim" --name "USB Audio Device" --initial-flash old --reply-delay 5 \
    --exit-after 600 >"$runtime/devsim.log" 2>&1 &
devsim_pid=$!
if ! wait_for_ready "$runtime/devsim.log" "$devsim_pid"; then
    echo "screenshot: ferd-devsim did not start; its log follows" >&2
    cat "$runtime/devsim.log" >&2
    exit 1
fi

"$build/ui/FerdUpdator" --allow-placeholder-firmware 2>"$runtime/window.log" &
window_pid=$!
window=$(timeout 20 xdotool search --sync --name '^VARO Pell System v3\.00 Updater$' | head -n 1)
if [ -z "$window" ]; then
    echo "screenshot.sh: the window did not appear" >&2
    cat "$runtime/window.log" >&2
    exit 1
fi
# Execute has the focus when the window opens. Six tabs on is Rescan Device, whose Enter asks the
# device who it is; two more wrap round to Execute.
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers Tab Tab Tab Tab Tab Tab Return
sleep 1
xdotool key --clearmodifiers Tab Tab Return
sleep "${FERD_SCREENSHOT_AFTER:-6}"

mkdir -p "$(dirname "$out")"
"$build/ui/ferd_screen_grab" "$window" "$out" 2>/dev/null
echo "screenshot.sh: saved $out"

# Esc during the update asks first; the whole screen shows the question over the window.
question_out="${out%.png}-question.png"
xdotool key --clearmodifiers Escape
question=$(timeout 10 xdotool search --sync --name '^Update running$' | head -n 1)
if [ -z "$question" ]; then
    echo "screenshot.sh: Esc during the update asked nothing" >&2
    exit 1
fi
sleep 0.5
"$build/ui/ferd_screen_grab" 0 "$question_out" 2>/dev/null
echo "screenshot.sh: saved $question_out"
# Continue (the default): the update goes on.
xdotool key --clearmodifiers Return 2>/dev/null || true
