# The scenarios of the kernel test, one function each: scenario_NAME DETAILS_FILE, true when it
# passed; what it measured and why it failed go to the details file. Sourced by guest.sh.

ferdupdate=$BUILD/cli/ferdupdate
devsim=$BUILD/sim/devsim/ferd-devsim
# An update takes about three minutes under TCG: a run that takes far longer has hung.
update_limit=600

# Starts ferd-devsim on gadget N's end with the extra flags; its pid in devsim_pid.
start_devsim() {
    local n=$1 log=$2
    shift 2
    "$devsim" --rawmidi "hw:$(gadget_card "$n"),0" --trace "$log.trace" "$@" >"$log" 2>&1 &
    devsim_pid=$!
    for _ in $(seq 100); do
        grep -q "ready as" "$log" && return 0
        kill -0 "$devsim_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# The messages of one direction of a trace, without their times: "size hex" a line.
trace_messages() {
    awk -v dir="$2" '$2 == dir { $1 = ""; $2 = ""; sub(/^  /, ""); print }' "$1"
}

# Compares what one end sent with what the other received whole, in order; writes the counts.
compare_traces() {
    local sent=$1 received=$2 label=$3 details=$4
    trace_messages "$sent" OUT >"$scratch/sent"
    trace_messages "$received" IN >"$scratch/received"
    local nsent nreceived differing
    nsent=$(wc -l <"$scratch/sent")
    nreceived=$(wc -l <"$scratch/received")
    # A line of the diff is a message lost, added or changed.
    differing=$(diff "$scratch/sent" "$scratch/received" | grep -c '^[<>]')
    echo "$label: $nsent sent, $nreceived received, $differing differ" >>"$details"
    if [ "$differing" -ne 0 ]; then
        diff "$scratch/sent" "$scratch/received" | grep '^[<>]' | cut -c1-120 | head -n 6 >>"$details"
        return 1
    fi
}

# The figures of one update from ferdupdate's JSON lines: whole time, write phase, ms per block.
update_figures() {
    awk '
        /"event":"summary"/ { match($0, /"blocks":[0-9]+/); blocks = substr($0, RSTART + 9, RLENGTH - 9) }
        /"event":"phase"/ {
            match($0, /"t":[0-9.]+/); t = substr($0, RSTART + 4, RLENGTH - 4)
            if (writing) write += t - since
            writing = ($0 ~ /"phase":"write"/); since = t
        }
        /"event":"outcome"/ { match($0, /"t":[0-9.]+/); total = substr($0, RSTART + 4, RLENGTH - 4) }
        END {
            if (blocks > 0) printf "update %.1f s, write phase %.1f s for %d blocks: %.2f ms/block\n", total, write, blocks, 1000 * write / blocks
        }' "$1"
}

# One whole update over gadget 0: the device end must judge its flash as the plan's, both traces
# must agree message for message, and no input may overrun.
one_update() {
    local details=$1 tag=$2 ok=0
    local log=$scratch/$tag
    start_devsim 0 "$log.devsim" --once || { echo "ferd-devsim did not start: $(cat "$log.devsim")" >>"$details"; return 1; }
    timeout "$update_limit" "$ferdupdate" --allow-placeholder-firmware --json \
        --trace "$log.trace" >"$log.json" 2>"$log.err"
    local status=$?
    wait "$devsim_pid"
    local devsim_status=$?
    {
        echo "$tag: ferdupdate exit $status, ferd-devsim exit $devsim_status"
        update_figures "$log.json"
        grep -E "^flash|overruns" "$log.devsim"
    } >>"$details"
    [ "$status" -eq 0 ] || ok=1
    [ "$devsim_status" -eq 0 ] || ok=1
    grep -q '"address":"hw:'"$(host_cards | tail -n 1)"',0,0"' "$log.json" ||
        { echo "$tag: not the USB device's port: $(grep -m1 summary "$log.json")" >>"$details"; ok=1; }
    grep -q "^flash matches" "$log.devsim" || ok=1
    grep -q "rawmidi input overruns: 0 bytes" "$log.devsim" || ok=1
    compare_traces "$log.trace" "$log.devsim.trace" "host to device" "$details" || ok=1
    compare_traces "$log.devsim.trace" "$log.trace" "device to host" "$details" || ok=1
    [ "$ok" -eq 0 ] || tail -n 3 "$log.err" >>"$details"
    rm -f "$log.trace" "$log.devsim.trace"
    return "$ok"
}

scenario_rawmidi() {
    local details=$1 failed=0
    for run in $(seq "${RUNS:-1}"); do
        one_update "$details" "update-$run" || failed=1
    done
    return "$failed"
}
