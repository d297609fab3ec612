#!/usr/bin/env bash
# Soak: N updates of ferd-devsim by ferdupdate, K at a time, on a JACK server of the soak's own.
# Each run draws its faults from its own seed, knows what they must produce, and is classified:
#   right   completed and the device's flash verified, or the failure its faults call for (exit
#           status and text); after heavy faults (late answers past the wait mixed with refused
#           blocks, or corrupt blocks under --verify) also "The device's flash could not be
#           verified: row N at 0x...." (exit status 6)
#   wrong-success  exit 0 where the faults call for a failure, or whose device says that its flash
#           does NOT match the plan
#   wrong-failure, hang (no end within the hang limit)
# Prints the seed of every run that is not right, with a line to rerun it, and a summary.
#
# usage: scripts/soak.sh [-n N] [-k K] [-s SEED] [--churn] [--no-disconnects] [--no-twins]
#                        [--late] [--build DIR] [--keep DIR]
#   -n N              updates in all (default 150)
#   -k K              updates at a time (default 3)
#   -s SEED           first seed; run i uses SEED+i (default: the time)
#   --only SEED       run just the update of that seed (to look at a failure again)
#   --churn           another process opens and closes a JACK client about every half second
#   --no-disconnects  leave out runs whose device vanishes in the middle (exit 7)
#   --no-twins        leave out runs where a second ferdupdate tries the same device (exit 3)
#   --late            only runs with answers late past the resend, refused and corrupt blocks
#   --build DIR       where ferdupdate and ferd-devsim are built (default build/release)
#   --keep DIR        keep every run's output there (default: a temporary folder, kept only
#                     when a run is not right)
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
source scripts/lib.sh

count=150
parallel=3
seed=$(date +%s)
only=
churn=0
disconnects=1
twins=1
late_only=0
build=build/release
keep=
while (($#)); do
    case "$1" in
    -n) count=$2; shift 2 ;;
    -k) parallel=$2; shift 2 ;;
    -s) seed=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --churn) churn=1; shift ;;
    --no-disconnects) disconnects=0; shift ;;
    --no-twins) twins=0; shift ;;
    --late) late_only=1; shift ;;
    --build) build=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    -h | --help) sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "soak.sh: unknown argument '$1' (--help lists them)" >&2; exit 2 ;;
    esac
done

ferdupdate=$build/cli/ferdupdate
devsim=$build/sim/devsim/ferd-devsim
for program in "$ferdupdate" "$devsim"; do
    if [ ! -x "$program" ]; then
        echo "soak.sh: $program is missing; build it (cmake --build $build --target ferdupdate ferd-devsim) or give --build DIR" >&2
        exit 2
    fi
done

# Blocks that are acknowledged but wrong in the flash are found only by reading every row back:
# drawn only when this ferdupdate can be asked to.
can_verify=0
if "$ferdupdate" --help 2>/dev/null | grep -q -- '--verify'; then
    can_verify=1
fi

# Seconds after which a run counts as hung. The slowest right run waits out a 60 s erase time-out
# or the 30 s identity time-out, and the update itself.
hang_limit=300

work=${keep:-$(mktemp -d "${TMPDIR:-/tmp}/ferd-soak-XXXXXX")}
mkdir -p "$work"
export JACK_DEFAULT_SERVER="ferd-soak-$$"
churn_pid=
cleanup() {
    if [ -n "$churn_pid" ]; then
        kill "$churn_pid" 2>/dev/null
        wait "$churn_pid" 2>/dev/null
    fi
    scripts/jack.sh stop
}
trap cleanup EXIT
trap 'exit 130' INT TERM
scripts/jack.sh start >/dev/null || exit 1

if ((churn)); then
    # Each jack_lsp opens a client, lists the ports and closes it again.
    (while :; do
        jack_lsp >/dev/null 2>&1
        sleep 0.5
    done) &
    churn_pid=$!
fi

# The faults of one run and what they must produce: sets flags (ferd-devsim's), update_flags
# (ferdupdate's), expect_exit, expect_text, heavy (1: a flash that could not be verified is a
# right end too), vanish_after (seconds; 0: the device stays) and twin (1: a second updater tries
# the device while the first runs).
draw() {
    RANDOM=$1
    flags=()
    update_flags=()
    expect_exit=0
    expect_text="Version update completed."
    heavy=0
    vanish_after=0
    twin=0
    local kind=$((RANDOM % 20))
    ((late_only)) && kind=$((16 + kind % 4))
    case $kind in
    0 | 1) ;;  # healthy
    2) flags+=(--device-code 6D000000) ;;
    3) flags+=(--device-code 12345678); expect_exit=5; expect_text="Illegal device connected." ;;
    4) flags+=(--not-in-update-mode); expect_exit=5; expect_text="Please set the Version update mode." ;;
    5) flags+=(--erase-errors $((1 + RANDOM % 6))) ;;
    6) flags+=(--erase-errors 7); expect_exit=6; expect_text="Transfer error occurred." ;;
    7)
        local first=$((1 + RANDOM % 200)) length=$((1 + RANDOM % 31))
        flags+=(--block-errors "$first-$((first + length - 1))")
        ;;
    8)
        local first=$((1 + RANDOM % 200))
        flags+=(--block-errors "$first-$((first + 31))")
        expect_exit=6
        expect_text="Transfer error occurred."
        ;;
    9)
        local first=$((1 + RANDOM % 300))
        flags+=(--delay-replies "$first-$((first + RANDOM % 20))" --reply-delay $((RANDOM % 600)))
        ;;
    # Replies 300 to 503 answer blocks of the longest row, whatever the boot region's decision;
    # an erase's answer that cannot be read rightly ends the update at the erase's time-out.
    10)
        local first=$((300 + RANDOM % 200))
        flags+=(--garble-replies "$first-$((first + RANDOM % 4))")
        ;;
    11)
        local first=$((300 + RANDOM % 200))
        flags+=(--truncate-replies "$first-$((first + RANDOM % 4))")
        ;;
    12) flags+=(--unsolicited-after "1-$((1 + RANDOM % 100))" --unsolicited identity) ;;
    # One lost answer to the identity request, the boot stamp's read or the first erase: the
    # request goes out again after a silence and the update completes.
    13) flags+=(--drop-replies "$(((RANDOM % 3 == 0) ? 1 : 3 + RANDOM % 2))") ;;
    14)
        if ((disconnects)); then
            vanish_after=$((2 + RANDOM % 5))
            expect_exit=7
            expect_text="The MIDI device was disconnected."
        fi
        ;;
    15) ((twins)) && twin=1 ;;
    # Late answers past the block's wait (1000 ms): a few answers to blocks of the longest row
    # come 1.1 to 3 s late, so that the answers after them could count for the wrong blocks
    # unless the fence after the wait settles them.
    # Write-block messages 300 to 1700 are blocks of that row too, resends included.
    16 | 17 | 18)
        local first=$((300 + RANDOM % 200))
        flags+=(--delay-replies "$first-$((first + RANDOM % 3))" --reply-delay $((1100 + RANDOM % 1901)))
        if ((kind == 17)); then
            local refused=$((300 + RANDOM % 1400))
            flags+=(--block-errors "$refused-$((refused + RANDOM % 8))")
            heavy=1
        elif ((kind == 18)) && ((can_verify)); then
            # A block acknowledged but wrong shows only when it is read back: a late answer is
            # settled at its fence without reading the row, so only --verify finds the cell.
            local corrupt=$((300 + RANDOM % 1400))
            flags+=(--corrupt-blocks "$corrupt-$((corrupt + RANDOM % 3))")
            update_flags+=(--verify)
            heavy=1
        fi
        ;;
    # Blocks acknowledged but wrong in the flash, anywhere in the plan: only a read-back of every
    # row finds them.
    19)
        if ((can_verify)); then
            local corrupt=$((1 + RANDOM % 1800))
            update_flags+=(--verify)
            # A worn cell stays bad; a sound one that lost a bit once holds after its rewrite.
            if ((RANDOM % 2)); then
                flags+=(--corrupt-blocks "$corrupt-$((corrupt + RANDOM % 3))")
                heavy=1
            else
                flags+=(--corrupt-once "$corrupt-$corrupt")
            fi
        fi
        ;;
    esac
    # Half of the runs start from the old firmware, half from erased flash.
    if ((RANDOM % 2)); then
        flags+=(--initial-flash old)
    fi
}

# Waits for a process for up to limit seconds; its exit status, or 255 when it had to be killed.
# With a third argument, the stacks of a process that has to be killed go to that file first
# (where gdb is installed), to show where it hung.
wait_for() {
    local pid=$1 limit=$2 stacks=${3:-}
    local deadline=$((SECONDS + limit))
    while kill -0 "$pid" 2>/dev/null; do
        if ((SECONDS >= deadline)); then
            if [ -n "$stacks" ] && command -v gdb >/dev/null; then
                gdb -p "$pid" -batch -ex "thread apply all bt" >"$stacks" 2>&1 || true
            fi
            kill -KILL "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
            return 255
        fi
        sleep 0.2
    done
    wait "$pid"
}

# One run: writes "<seed> <verdict> <detail>" to $work/<seed>.result.
run_one() {
    local seed=$1
    draw "$seed"
    local dir=$work/$seed
    mkdir -p "$dir"
    local name="Soak $seed"
    : >"$dir/devsim.out"  # the wait below reads it before the simulator may have made it
    "$devsim" --name "$name" --once "${flags[@]}" >"$dir/devsim.out" 2>&1 &
    local devsim_pid=$!
    # Up to 30 s: opening a JACK client waits for a server that stalls.
    if ! wait_for_ready "$dir/devsim.out" "$devsim_pid" 30; then
        kill "$devsim_pid" 2>/dev/null
        wait "$devsim_pid" 2>/dev/null
        echo "$seed wrong-failure ferd-devsim did not start: $(tail -1 "$dir/devsim.out")" >"$work/$seed.result"
        return
    fi

    local started=$SECONDS
    "$ferdupdate" --allow-placeholder-firmware "${update_flags[@]}" --in "$name" --out "$name" >"$dir/ferdupdate.out" 2>"$dir/ferdupdate.err" &
    local updater_pid=$!
    local twin_pid=
    if ((twin)); then
        sleep 1
        "$ferdupdate" --allow-placeholder-firmware "${update_flags[@]}" --in "$name" --out "$name" >"$dir/twin.out" 2>"$dir/twin.err" &
        twin_pid=$!
    fi
    local vanished_at=
    if ((vanish_after)); then
        sleep "$vanish_after"
        kill -TERM "$devsim_pid" 2>/dev/null
        vanished_at=$(date +%s%N)
    fi

    wait_for "$updater_pid" "$hang_limit" "$dir/ferdupdate.stacks"
    local status=$?
    local ended_at
    ended_at=$(date +%s%N)
    local twin_status=
    if [ -n "$twin_pid" ]; then
        wait_for "$twin_pid" "$hang_limit" "$dir/twin.stacks"
        twin_status=$?
        # Under a busy server the twin, started a second later, may reach the device first: then
        # the first is the one refused, and the twin's run is judged against the faults.
        if ((status == 3 && twin_status != 3)) &&
            grep -q "in use by another updater" "$dir/ferdupdate.err"; then
            local ext
            for ext in out err; do
                mv "$dir/ferdupdate.$ext" "$dir/swap.$ext"
                mv "$dir/twin.$ext" "$dir/ferdupdate.$ext"
                mv "$dir/swap.$ext" "$dir/twin.$ext"
            done
            local first_status=$status
            status=$twin_status
            twin_status=$first_status
        fi
    fi
    # After a completed update the device ends by itself (--once) with its verdict on the flash;
    # after a failure it is stopped.
    ((status == 0)) || kill -TERM "$devsim_pid" 2>/dev/null
    wait_for "$devsim_pid" 10
    local devsim_status=$?

    local all
    all=$(cat "$dir/ferdupdate.out" "$dir/ferdupdate.err")
    local verdict=right detail="exit $status in $((SECONDS - started)) s"
    if ((status == 255)); then
        verdict=hang
        detail="no end within $hang_limit s"
    elif ((status == 0)); then
        if ((expect_exit != 0)); then
            verdict=wrong-success
            detail="exit 0, expected $expect_exit \"$expect_text\""
        elif ! grep -qF "$expect_text" <<<"$all"; then
            verdict=wrong-success
            detail="exit 0 without \"$expect_text\""
        elif ((devsim_status == 255)); then
            verdict=wrong-success
            detail="exit 0, but ferd-devsim did not see the update end (no finish request)"
        elif ((devsim_status != 0)) || grep -q "does NOT match" "$dir/devsim.out"; then
            verdict=wrong-success
            detail="exit 0, but ferd-devsim says its flash does NOT match the plan (status $devsim_status)"
        fi
    elif ((heavy && status == 6)) &&
        grep -qE "The device's flash could not be verified: row [0-9]+ at 0x[0-9A-F]+" <<<"$all"; then
        : # the tool found the flash wrong after heavy faults and said so
    elif ((status != expect_exit)) || ! grep -qF "$expect_text" <<<"$all"; then
        verdict=wrong-failure
        detail="exit $status after $((SECONDS - started)) s \"$(tail -1 "$dir/ferdupdate.err")\", expected $expect_exit \"$expect_text\""
    elif [ -n "$vanished_at" ] && (((ended_at - vanished_at) / 1000000 > 2000)); then
        verdict=wrong-failure
        detail="the disconnect was told $(((ended_at - vanished_at) / 1000000)) ms after the device vanished"
    fi
    if [ -n "$twin_pid" ] && [ "$verdict" = right ]; then
        if ((twin_status == 0)); then
            verdict=wrong-success
            detail="the second updater on the device exited 0"
        elif ((twin_status == 255)); then
            verdict=hang
            detail="the second updater on the device did not end within $hang_limit s"
        elif ((twin_status != 3)) || ! grep -q "in use by another updater" "$dir/twin.err"; then
            verdict=wrong-failure
            detail="the second updater exited $twin_status \"$(tail -1 "$dir/twin.err")\", expected 3 \"in use by another updater\""
        fi
    fi
    local faults="${flags[*]}"
    ((${#update_flags[@]})) && faults+=" ferdupdate ${update_flags[*]}"
    ((vanish_after)) && faults+=" vanish@${vanish_after}s"
    ((twin)) && faults+=" twin"
    # A completed run that rewrote a row read back wrong, and then read it back right.
    if [ "$verdict" = right ] && ((status == 0)) && grep -qE 'Read back:.* [1-9][0-9]* rewrite' "$dir/ferdupdate.out"; then
        detail+=", rewritten"
    fi
    echo "$seed $verdict $detail [${faults# }]" >"$work/$seed.result"
}

if [ -n "$only" ]; then
    seeds=("$only")
else
    seeds=()
    for ((i = 0; i < count; i++)); do
        seeds+=($((seed + i)))
    done
fi

echo "soak: ${#seeds[@]} updates, $parallel at a time, first seed ${seeds[0]}, churn $churn, server $JACK_DEFAULT_SERVER, output in $work"
running=0
runs=()
for s in "${seeds[@]}"; do
    if ((running >= parallel)); then
        wait -n
        running=$((running - 1))
    fi
    run_one "$s" &
    runs+=($!)
    running=$((running + 1))
done
# The runs only: a bare wait would also wait for the churn, which never ends.
wait "${runs[@]}"

declare -A totals=([right]=0 [wrong-failure]=0 [wrong-success]=0 [hang]=0)
bad=0
for s in "${seeds[@]}"; do
    if [ ! -f "$work/$s.result" ]; then
        echo "$s hang the run left no result" >"$work/$s.result"
    fi
    read -r _ verdict rest <"$work/$s.result"
    totals[$verdict]=$((${totals[$verdict]:-0} + 1))
    if [ "$verdict" != right ]; then
        bad=$((bad + 1))
        echo "NOT RIGHT seed $s: $verdict: $rest"
        echo "    rerun: scripts/soak.sh --only $s$( ((churn)) && echo ' --churn')$( ((late_only)) && echo ' --late') --build $build"
    fi
done
rewritten=$(cat "$work"/*.result | grep -c ', rewritten \[' || true)
echo "summary: ${#seeds[@]} updates: right ${totals[right]}, wrong failures ${totals[wrong-failure]}, wrong successes ${totals[wrong-success]}, hangs ${totals[hang]}; completed after a rewrite: $rewritten"
if ((bad == 0)) && [ -z "$keep" ]; then
    rm -rf "$work"
fi
((bad == 0))
