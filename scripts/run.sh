#!/usr/bin/env bash
# The main job: installs what is missing, builds ferdupdate and ferd-devsim, and runs a whole
# update. Without arguments it updates the bundled simulator on a JACK server of its own; with
# arguments they go to ferdupdate, for a real device (see README: --list, --in, --out).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh run
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFERD_BUILD_TESTS=OFF \
    -DFERD_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target ferdupdate ferd-devsim

if (($#)); then
    exec "$build/cli/ferdupdate" "$@"
fi

# No device chosen: a JACK server with the dummy driver and the simulator stand in for one.
if [ -z "${JACK_DEFAULT_SERVER:-}" ]; then
    export JACK_DEFAULT_SERVER="ferd-run-$$"
fi
devsim_pid=
cleanup() {
    if [ -n "$devsim_pid" ]; then
        kill "$devsim_pid" 2>/dev/null || true
    fi
    scripts/jack.sh stop
}
trap cleanup EXIT
scripts/jack.sh start

name="USB Audio Device"
devsim_log=$(mktemp)
"$build/sim/devsim/ferd-devsim" --name "$name" --initial-flash old --once >"$devsim_log" 2>&1 &
devsim_pid=$!
for _ in $(seq 100); do
    grep -q ready "$devsim_log" && break
    sleep 0.1
done
if ! grep -q ready "$devsim_log"; then
    cat "$devsim_log" >&2
    exit 1
fi
echo "Updating the simulated device '$name' with ferdupdate:"
status=0
"$build/cli/ferdupdate" --allow-placeholder-firmware --in "$name" --out "$name" || status=$?
devsim_status=0
wait "$devsim_pid" || devsim_status=$?
devsim_pid=
echo "The simulator's verdict:"
sed -n '/ready/!p' "$devsim_log"
rm -f "$devsim_log"
if ((status == 0 && devsim_status != 0)); then
    status=1
fi
exit "$status"
