#!/usr/bin/env bash
# Twenty devices from one command: `ferdupdate --all` against one `ferd-devsim --count N` (default
# 20) on one JACK server (dummy driver, 48000 Hz, 128 frames, synchronous), against one update
# alone in the same run on the same server:
#   clean   every device completes, its flash verified by its simulator; the wall time against
#           the one update alone, the CPU time per device against the one alone's, peak memory
#   faults  the same with device 3 refusing blocks, device 7 losing answers and device 12
#           unplugged (its simulator, a process of its own, ended) at block 300: the others
#           complete in about the time they take without them, the three end with their own
#           outcomes, and the exit status is the first one's (table order)
# Argument: a build folder (default build/release; configured and built here when it lacks the
# programs); FERD_MANY_DEVICES sets N. Prints one line for each; exit status 1 when a device that
# should have completed did not.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib.sh
source scripts/lib.sh
build=${1:-build/release}
count=${FERD_MANY_DEVICES:-20}

if [ ! -f "$build/CMakeCache.txt" ]; then
    release_build "$build" ferdupdate ferd-devsim >/dev/null
fi
cmake --build "$build" --target ferdupdate ferd-devsim >/dev/null

devsim="$build/sim/devsim/ferd-devsim"
ferdupdate="$build/cli/ferdupdate"
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/ferd-bench-no-bus
export JACK_DEFAULT_SERVER="ferd-many-$$"
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    scripts/jack.sh stop >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
JACK_FRAMES=128 scripts/jack.sh start >/dev/null

# A simulator in the background, ready: its pid in $started.
start_devsim() {
    local log=$1
    shift
    "$devsim" --once "$@" >"$log" 2>&1 &
    started=$!
    pids+=("$started")
    wait_for_ready "$log" "$started" 30 || {
        echo "many_devices: ferd-devsim did not start" >&2
        cat "$log" >&2
        exit 1
    }
}

# Runs ferdupdate ARGS... under /usr/bin/time: "wall user sys maxrss_kb" in $work/$1.time, its
# JSON in $work/$1.json, its exit status in $status.
timed() {
    local name=$1
    shift
    status=0
    /usr/bin/time -f "%e %U %S %M" -o "$work/$name.time" "$ferdupdate" --allow-placeholder-firmware \
        --json "$@" >"$work/$name.json" 2>"$work/$name.err" || status=$?
}

# The latest outcome time ("t") of the devices that completed, in a run's JSON, but devices 3, 7
# and 12 (the faulty ones of the second run).
last_completed() {
    grep -v '"name":"USB Audio Device (\(3\|7\|12\))"' "$1" |
        sed -n 's/^{"t":\([0-9.]*\),"event":"outcome",.*"result":"completed".*/\1/p' |
        sort -n | tail -1
}

# One update alone.
start_devsim "$work/alone.devsim" --name "FerdBench Alone"
alone_pid=$started
timed alone --in "FerdBench Alone" --out "FerdBench Alone"
wait "$alone_pid" || { echo "many_devices: the update alone did not verify" >&2; exit 1; }
read -r alone_wall alone_user alone_sys alone_rss < <(tail -n 1 "$work/alone.time")

# Every device of the rack.
start_devsim "$work/rack.devsim" --count "$count"
rack_pid=$started
timed rack --all
rack_status=0
wait "$rack_pid" || rack_status=$?
read -r rack_wall rack_user rack_sys rack_rss < <(tail -n 1 "$work/rack.time")
if [ "$status" -ne 0 ] || [ "$rack_status" -ne 0 ]; then
    echo "many_devices: $count devices: ferdupdate exit $status, ferd-devsim exit $rack_status" >&2
    tail -n 5 "$work/rack.err" "$work/rack.devsim" >&2
    exit 1
fi
verified=$(grep -c 'verdict: updated' "$work/rack.devsim" || true)
awk -v n="$count" -v aw="$alone_wall" -v au="$alone_user" -v as="$alone_sys" -v ar="$alone_rss" \
    -v rw="$rack_wall" -v ru="$rack_user" -v rs="$rack_sys" -v rr="$rack_rss" -v v="$verified" \
    'BEGIN {
        printf "%d devices: %d completed and verified in %.2f s, %.2f x one update alone (%.2f s); CPU %.3f s a device, %.2f x one alone (%.3f s); peak memory %.0f MiB (one alone %.0f MiB)\n",
            n, v, rw, rw / aw, aw, (ru + rs) / n, (ru + rs) / n / (au + as), au + as, rr / 1024, ar / 1024
    }'
clean_last=$(last_completed "$work/rack.json")

# The same rack with three faulty devices: device 12 is a simulator of its own, ended at block 300.
unplugged="USB Audio Device (12)"
faults=(--device-faults "3:--block-errors=1-3000" --device-faults "7:--drop-replies=200-204")
start_devsim "$work/faults.devsim" --count 11 "${faults[@]}"
faults_pid=$started
start_devsim "$work/unplugged.devsim" --name "$unplugged"
unplugged_pid=$started
if ((count > 12)); then
    start_devsim "$work/rest.devsim" --count "$((count - 12))" --name "FerdBench Rest"
    rest_pid=$started
fi
# The rest's copies carry no preferred name: they are named one by one.
devices=()
for ((i = 1; i <= count; i++)); do
    if ((i == 1)); then
        devices+=(--device "USB Audio Device")
    elif ((i <= 12)); then
        devices+=(--device "USB Audio Device ($i)")
    elif ((i == 13)); then
        devices+=(--device "FerdBench Rest")
    else
        devices+=(--device "FerdBench Rest ($((i - 12)))")
    fi
done
(
    # Block 300 of the unplugged device: its 300th progress line's bytes, 4096 a block.
    wait_until 60 grep -q "\"name\":\"$unplugged\".*\"overall_bytes\":\(1[2-9][0-9]\{5\}\|[2-9][0-9]\{6\}\)" \
        "$work/faults.json" && kill "$unplugged_pid"
) &
pids+=($!)
timed faults "${devices[@]}"
faults_status=$status
read -r faults_wall _ _ _ < <(tail -n 1 "$work/faults.time")
faults_last=$(last_completed "$work/faults.json")
completed=$(grep -c '"event":"outcome",.*"result":"completed"' "$work/faults.json" || true)
outcome() {
    sed -n "s/.*\"event\":\"outcome\",\"device\":{\"name\":\"$1\".*\"error\":\"\([a-z-]*\)\".*/\1/p" \
        "$work/faults.json"
}
result() {
    local line
    line=$(grep "\"event\":\"outcome\",\"device\":{\"name\":\"$1\"" "$work/faults.json")
    sed -n 's/.*"error":"\([a-z-]*\)".*/\1/p; t; s/.*"result":"\([a-z]*\)".*/\1/p' <<<"$line"
}
printf '%d devices, 3 faulty: %d completed, the last of the %d sound ones after %.2f s (%.2f s without the faults); device 3 %s, device 7 %s, device 12 %s; exit status %d in %.2f s\n' \
    "$count" "$completed" "$((count - 3))" "$faults_last" "$clean_last" \
    "$(result 'USB Audio Device (3)')" "$(result 'USB Audio Device (7)')" "$(result "$unplugged")" \
    "$faults_status" "$faults_wall"
# Device 3 never had its finish: its simulator is told to end.
kill "$faults_pid" 2>/dev/null || true
wait "$faults_pid" 2>/dev/null || true
[ -z "${rest_pid:-}" ] || wait "$rest_pid" || true
if ((completed < count - 2)); then
    echo "many_devices: only $completed of the $((count - 2)) devices that could complete did" >&2
    exit 1
fi
