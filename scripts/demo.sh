#!/usr/bin/env bash
# The simulator demo: ferd-devsim plays the device "USB Audio Device" on a JACK server (its own,
# unless JACK_DEFAULT_SERVER names one that runs), and ferdupdate updates it, or with --identify
# asks it who it is; the simulator's summary follows. scripts/run.sh calls it after building.
# Usage: scripts/demo.sh BUILD_DIR [FERDUPDATE_OPTIONS...]
#   FERDUPDATE_OPTIONS: any of ferdupdate's but --in, --out and --list (--json, --verify,
#   --trace FILE, --quiet, --identify, --firmware DIR, ...); a --firmware folder is given to the
#   simulator too, which judges the flash against it.
# cleanup runs from the trap, which shellcheck does not follow.
# shellcheck disable=SC2317
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
build=${1:?usage: scripts/demo.sh BUILD_DIR [FERDUPDATE_OPTIONS...]}
shift

identify=0
placeholder=1
devsim_args=()
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
    case ${args[i]} in
    --in | --in=* | --out | --out=* | --list)
        echo "scripts/demo.sh: ${args[i]} is not for the demo: the simulator is the device" >&2
        exit 2
        ;;
    --identify) identify=1 ;;
    --allow-placeholder-firmware) placeholder=0 ;;
    --firmware) devsim_args+=(--firmware "${args[i + 1]:-}") ;;
    --firmware=*) devsim_args+=(--firmware "${args[i]#--firmware=}") ;;
    esac
done
# The updates of the demo write this build's images to a simulator, never to a device.
if ((placeholder && !identify)); then
    args+=(--allow-placeholder-firmware)
fi
# An identify sends no finish, so the simulator runs until it is stopped.
((identify)) || devsim_args+=(--once)

if [ -z "${JACK_DEFAULT_SERVER:-}" ]; then
    export JACK_DEFAULT_SERVER="ferd-run-$$"
fi
devsim_pid=
devsim_log=$(mktemp)
cleanup() {
    if [ -n "$devsim_pid" ]; then
        kill "$devsim_pid" 2>/dev/null || true
    fi
    rm -f "$devsim_log"
    scripts/jack.sh stop
}
trap cleanup EXIT
scripts/jack.sh start

name="USB Audio Device"
"$build/sim/devsim/ferd-devsim" --name "$name" --initial-flash old "${devsim_args[@]}" \
    >"$devsim_log" 2>&1 &
devsim_pid=$!
if ! wait_for_ready "$devsim_log" "$devsim_pid"; then
    cat "$devsim_log" >&2
    exit 1
fi
# The simulator's lines go to standard error, so that --json leaves standard output to JSON.
echo "ferdupdate ${args[*]} on the simulated device '$name':" >&2
status=0
"$build/cli/ferdupdate" --in "$name" --out "$name" "${args[@]}" || status=$?
if ((identify)); then
    kill -TERM "$devsim_pid" 2>/dev/null || true
fi
devsim_status=0
wait "$devsim_pid" || devsim_status=$?
devsim_pid=
if ((identify)); then
    echo "The simulator's summary (nothing was written: its flash is as it began):" >&2
else
    echo "The simulator's summary:" >&2
fi
sed -n '/ready/!p' "$devsim_log" >&2
# After an update the simulator's verdict counts: a flash that is not the plan's fails the demo.
if ((status == 0 && devsim_status != 0 && !identify)); then
    status=1
fi
exit "$status"
