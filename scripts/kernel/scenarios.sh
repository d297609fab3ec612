# shellcheck shell=bash disable=SC2154  # scratch, BUILD and the rest come from guest.sh
# The scenarios of the kernel test, one function each: scenario_NAME DETAILS_FILE, true when it
# passed; what it measured and why it failed go to the details file. Sourced by guest.sh.

ferdupdate=$BUILD/cli/ferdupdate
devsim=$BUILD/sim/devsim/ferd-devsim
# An update takes about three minutes under TCG: a run that takes far longer has hung.
update_limit=600

# Waits for ferd-devsim to end by itself (--once ends it after the finish), at most 10 s; then it
# is stopped, as after an update that failed before its finish. Its exit status.
end_devsim() {
    end_within "$devsim_pid" 10
}

# Starts ferd-devsim on gadget N's end with the extra flags; its pid in devsim_pid.
start_devsim() {
    local n=$1 log=$2
    shift 2
    "$devsim" --rawmidi "hw:$(gadget_card "$n"),0" --trace "$log.trace" "$@" >"$log" 2>&1 &
    devsim_pid=$!
    wait_for_ready "$log" "$devsim_pid" && return 0
    echo "ferd-devsim did not start; its last words:" >&2
    tail -n 5 "$log" >&2
    return 1
}

# The messages of one direction of a trace, without their times: "size hex" a line.
trace_messages() {
    awk -v dir="$2" '$2 == dir { $1 = ""; $2 = ""; sub(/^  /, ""); print }' "$1"
}

# Compares what one end sent with what the other received whole, in order; writes the counts
# and, for each message that differs, where it was in both traces, when it was sent, its size
# and its last bytes (a note such as "(send failed)" shows there).
compare_traces() {
    local sent=$1 received=$2 label=$3 details=$4
    trace_messages "$sent" OUT >"$sent.sent"
    trace_messages "$received" IN >"$received.received"
    local nsent nreceived differing
    nsent=$(wc -l <"$sent.sent")
    nreceived=$(wc -l <"$received.received")
    # A line of the diff is a message lost, added or changed.
    differing=$(diff "$sent.sent" "$received.received" | grep -c '^[<>]')
    echo "$label: $nsent sent, $nreceived received, $differing differ" >>"$details"
    [ "$differing" -eq 0 ] && return 0
    diff "$sent.sent" "$received.received" | grep -E '^[0-9]' | head -n 8 | while read -r hunk; do
        local first=${hunk%%[acd]*}
        first=${first%%,*}
        echo "  at $hunk: sent $(awk -v dir=OUT -v n="$first" '$2 == dir && ++i == n { print "at " $1 " s, " $3 " bytes, ending " substr($0, length($0) - 50); exit }' "$sent")" >>"$details"
    done
    return 1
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

# A kernel byte counter of a card's first RawMIDI device: "Tx" (what the driver took from the
# writer) or "Rx" (what it handed to the reader). The kernel keeps counting across opens, so an
# update's share is the difference to a reading before it.
midi_counter() {
    awk -v what="$2" '$1 == what && $2 == "bytes" { print $4; exit }' "/proc/asound/card$1/midi0"
}

# rawmidi_held CARD Input|Output: true while a program (or the sequencer's MIDI driver) holds that
# direction of the card's first RawMIDI device open: the kernel names its owner then.
rawmidi_held() {
    awk -v dir="$2" '/^(Input|Output)/ { mine = ($1 == dir) } mine && /Owner PID/ { held = 1 }
        END { exit !held }' "/proc/asound/card$1/midi0"
}

# The bytes of one direction's messages in a trace.
trace_bytes() {
    awk -v dir="$2" '$2 == dir { sum += $3 } END { print sum + 0 }' "$1"
}

# Where the bytes of one direction went: what the sender wrote, what the sending end's driver
# took, what the receiving end's driver handed on, what the receiver took whole. Ours are the
# ends; between the two drivers lie the USB MIDI drivers and the emulated controller. Prints the
# line; sets path_lost to the bytes lost between the drivers, own_lost to those the sender wrote
# and its driver never took, reader_lost to those handed on but not received in whole messages.
account_bytes() {
    local label=$1 written=$2 taken=$3 handed=$4 whole=$5
    path_lost=$((taken - handed))
    own_lost=$((written - taken))
    reader_lost=$((handed - whole))
    echo "$label bytes: written $written, taken by the driver $taken, handed on by the other end's driver $handed, received whole $whole; lost between the drivers: $path_lost"
}

wire=$ROOT/scripts/kernel/usb_wire.py

# With WIRE set (FERD_KERNEL_WIRE=1 on the host), the bulk transfers of the host card's USB bus
# are captured during each update (usbmon), to place a lost message before or after the bus.
wire_start() {
    wire_pid=
    [ -n "${WIRE:-}" ] || return 0
    local bus
    bus=$(cut -d/ -f1 "/proc/asound/card$1/usbbus") || return 0
    [ -e "/dev/usbmon$((10#$bus))" ] || modprobe -d "$TREE" usbmon || return 0
    python3 "$wire" capture "$((10#$bus))" "$2" &
    wire_pid=$!
}

wire_stop() {
    [ -n "$wire_pid" ] || return 0
    kill "$wire_pid" 2>/dev/null
    wait "$wire_pid"
}

# Where one direction's differences lie against the bus capture: the messages on the bus that
# differ from what the sender sent (lost or changed before the bus, in the sending driver) and
# from what the receiver got (after it, in the receiving driver).
wire_placement() {
    local capture=$1 usb_direction=$2 sent=$3 received=$4
    [ -s "$capture" ] || return 0
    python3 "$wire" messages "$capture" "$usb_direction" >"$capture.$usb_direction"
    local before after
    before=$(diff "$sent" "$capture.$usb_direction" | grep -c '^[<>]')
    after=$(diff "$capture.$usb_direction" "$received" | grep -c '^[<>]')
    echo "  on the bus ($(head -n 1 "$capture" | tr -d '#')): $(wc -l <"$capture.$usb_direction") messages; lines that differ from what was sent: $before, from what was received: $after"
    python3 "$wire" errors "$capture" | sort | uniq -c | sed 's/^/  bus errors: /'
}

# One whole update over gadget N (ferdupdate's extra flags after it: the ports, else its own
# choice): it must have picked gadget N's host side, the device end must judge its flash as the
# plan's, both traces must agree message for message, and no input may overrun.
one_update() {
    local details=$1 tag=$2 n=$3 ok=0
    shift 3
    local log=$scratch/$tag
    start_devsim "$n" "$log.devsim" --once || { echo "ferd-devsim did not start: $(cat "$log.devsim")" >>"$details"; return 1; }
    local gadget host
    gadget=$(gadget_card "$n")
    host=$(host_cards | sed -n "$((n + 1))p")
    local -A before
    local card what
    for card in "$gadget" "$host"; do
        for what in Tx Rx; do
            before[$card.$what]=$(midi_counter "$card" "$what")
        done
    done
    wire_start "$host" "$log.wire"
    timeout "$update_limit" "$ferdupdate" --allow-placeholder-firmware --json \
        --trace "$log.trace" "$@" >"$log.json" 2>"$log.err"
    local status=$?
    wire_stop
    end_devsim
    local devsim_status=$?
    {
        echo "$tag: ferdupdate exit $status, ferd-devsim exit $devsim_status"
        update_figures "$log.json" | tee "$log.figures"
        grep -E "^flash|overruns|^messages received|^replies" "$log.devsim"
    } >>"$details"
    [ "$status" -eq 0 ] || ok=1
    [ "$devsim_status" -eq 0 ] || ok=1
    grep -q '"address":"'"${expect_address:-hw:$host,0,0}"'"' "$log.json" ||
        { echo "$tag: not the USB device's port: $(grep -m1 summary "$log.json")" >>"$details"; ok=1; }
    grep -q "^flash matches" "$log.devsim" || ok=1
    grep -q "rawmidi input overruns: 0 bytes" "$log.devsim" || ok=1
    # A message lost or changed on the way is ours unless the drivers' own counters show the
    # bytes missing between them (the kernel's USB path, which the read-back covers).
    local direction
    for direction in "host to device" "device to host"; do
        local sender=$log.trace receiver=$log.devsim.trace from=$host to=$gadget
        if [ "$direction" = "device to host" ]; then
            sender=$log.devsim.trace receiver=$log.trace from=$gadget to=$host
        fi
        compare_traces "$sender" "$receiver" "$direction" "$details" && continue
        local usb_direction=OUT
        [ "$direction" = "host to device" ] || usb_direction=IN
        wire_placement "$log.wire" "$usb_direction" "$sender.sent" "$receiver.received" >>"$details"
        account_bytes "$direction" "$(trace_bytes "$sender" OUT)" \
            "$(($(midi_counter "$from" Tx) - ${before[$from.Tx]:-0}))" \
            "$(($(midi_counter "$to" Rx) - ${before[$to.Rx]:-0}))" \
            "$(trace_bytes "$receiver" IN)" >>"$details"
        # Ours: bytes the writer never handed to the kernel, or bytes the kernel handed to the
        # reader that no whole message holds although none went missing on the way. The kernel's:
        # bytes missing between the two drivers, or every byte there but some changed or out of
        # place (the counters count, they do not compare).
        if [ "$own_lost" -ne 0 ] || { [ "$path_lost" -eq 0 ] && [ "$reader_lost" -ne 0 ]; }; then
            ok=1
        elif [ -n "${STRICT:-}" ]; then
            echo "  (in the kernel's USB path; failing as FERD_KERNEL_STRICT asks)" >>"$details"
            ok=1
        else
            echo "  (in the kernel's USB path, not in either program: the update read the rows back)" >>"$details"
        fi
    done
    [ "$ok" -eq 0 ] || tail -n 3 "$log.err" >>"$details"
    awk '{ sub(/ ms\/block/, ""); print $NF }' "$log.figures" >"$scratch/update-ms-per-block"
    rm -f "$log".*trace* "$log".wire*
    return "$ok"
}

scenario_rawmidi() {
    local details=$1 failed=0
    for run in $(seq "${RUNS:-1}"); do
        one_update "$details" "update-$run" 0 || failed=1
    done
    return "$failed"
}

# Seconds since the epoch, with fractions.
now() { date +%s.%N; }
# b - a in seconds, one decimal.
seconds_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }

# Unbinds gadget 0 at about block 300 of an update: ferdupdate must end within 2 s with the
# disconnect (exit 7) and send nothing after; bound again, the device is listed again.
scenario_unplug() { unplug_run "$1" unplug; }

# The same through the sequencer, by the card's port's address: the System Announce port's
# client-exit ends the update. The kernel announces it only after it has closed the card's
# RawMIDI output, and that close waits up to 10 s for bytes that an unplug left in its buffer (it
# logs "rawmidi drain error"). Only then may this update take longer than 2 s: up to 12 s, said
# in the details.
scenario_sequencer_unplug() {
    local port
    port=$(seq_port_of_card "$(host_cards | head -n 1)")
    [ -n "$port" ] || { echo "no sequencer port: $(aconnect -l | tr '\n' ' ')" >>"$1"; return 1; }
    kernel_drain_allowed=1 unplug_run "$1" sequencer-unplug --in "$port" --out "$port"
}

drains_logged() { dmesg | grep -c "rawmidi drain error"; }

# The 4 KB blocks written so far, as the last progress report of ferdupdate's JSON says (the
# reports come at most ten a second, so they count no blocks).
# True once an update's JSON lines tell of written blocks, or once the update (PID) has ended.
writing_or_ended() { grep -q '"event":"progress"' "$1" 2>/dev/null || ! kill -0 "$2" 2>/dev/null; }

blocks_written() {
    grep '"event":"progress"' "$1" | tail -n 1 |
        sed -n 's/.*"overall_bytes":\([0-9]*\).*/\1/p' | awk '{ print int($1 / 4096) } END { if (!NR) print 0 }'
}

# unplug_run DETAILS TAG [FERDUPDATE FLAGS...]
unplug_run() {
    local details=$1 ok=0 log=$scratch/$2
    shift 2
    rm -f "$log".*  # a scenario named twice runs twice
    start_devsim 0 "$log.devsim" || { echo "ferd-devsim did not start" >>"$details"; return 1; }
    local started drains limit=2.0
    drains=$(drains_logged)
    started=$(now)
    timeout "$update_limit" "$ferdupdate" --allow-placeholder-firmware --json \
        --trace "$log.trace" "$@" >"$log.json" 2>"$log.err" &
    local updater=$!
    for _ in $(seq 3000); do
        [ "$(blocks_written "$log.json")" -ge 300 ] && break
        kill -0 "$updater" 2>/dev/null || break
        sleep 0.1
    done
    local unplugged
    unplugged=$(now)
    # Unbinding returns only once the gadget's end is closed (ferd-devsim's): in the background,
    # so that ferdupdate's own time is measured.
    (unbind_gadget 0; now >"$log.unbound") &
    local unbinder=$!
    wait "$updater"
    local status=$? ended
    ended=$(now)
    end_devsim
    wait "$unbinder"
    local took after
    took=$(seconds_between "$unplugged" "$ended")
    # Messages whose send began after the unplug (the trace's times count from the start).
    after=$(awk -v at="$(seconds_between "$started" "$unplugged")" \
        '$2 == "OUT" && $1 > at + 0.5 && !/send failed/' "$log.trace" | wc -l)
    echo "unplugged at block $(blocks_written "$log.json"); ferdupdate exit $status after ${took} s; $after messages sent afterwards; a send cut off: $(grep -c "send failed" "$log.trace"); the gadget unbound after $(seconds_between "$unplugged" "$(cat "$log.unbound")") s" >>"$details"
    [ "$status" -eq 7 ] || ok=1
    grep -q "The MIDI device was disconnected." "$log.err" || { tail -n 3 "$log.err" >>"$details"; ok=1; }
    if [ -n "${kernel_drain_allowed:-}" ] && [ "$(drains_logged)" -gt "$drains" ]; then
        limit=12.0
        echo "the kernel told the card's end only after draining its RawMIDI output for 10 s (dmesg: \"rawmidi drain error\"): allowed up to $limit s" >>"$details"
    fi
    awk -v t="$took" -v limit="$limit" 'BEGIN { exit !(t <= limit) }' || ok=1
    [ "$after" -eq 0 ] || ok=1
    if bind_gadget 0 && "$ferdupdate" --list | grep -q "USB Audio Device"; then
        echo "bound again: ferdupdate --list shows the device" >>"$details"
    else
        echo "bound again: the device is not listed: $("$ferdupdate" --list 2>&1 | tr '\n' ' ')" >>"$details"
        ok=1
    fi
    return "$ok"
}

# A program that holds the device's RawMIDI input itself (amidi): ferdupdate's open is refused as
# busy (exit 3), also through the sequencer, whose MIDI driver cannot open it either, and nothing
# reaches the device.
scenario_busy() {
    local details=$1 ok=0 log=$scratch/busy
    start_devsim 0 "$log.devsim" || { echo "ferd-devsim did not start" >>"$details"; return 1; }
    local host
    host=$(host_cards | head -n 1)
    amidi -p "hw:$host,0,0" -d >"$log.amidi" 2>&1 &
    local holder=$!
    wait_until 10 rawmidi_held "$host" Input ||
        { echo "amidi did not open the input: $(cat "$log.amidi")" >>"$details"; ok=1; }
    timeout 60 "$ferdupdate" --allow-placeholder-firmware >"$log.out" 2>"$log.err"
    local status=$?
    kill "$holder" "$devsim_pid"
    wait "$holder" "$devsim_pid"
    local received
    received=$(awk '/^messages received:/ { print $3 }' "$log.devsim")
    echo "ferdupdate exit $status: $(grep -m1 -i "the device is busy" "$log.err"); the device received ${received:-?} messages" >>"$details"
    [ "$status" -eq 3 ] || { tail -n 3 "$log.err" >>"$details"; ok=1; }
    grep -qi "the device is busy: another program has it open" "$log.err" || ok=1
    [ "${received:-1}" -eq 0 ] || ok=1
    return "$ok"
}

# ferdupdate --identify on the USB device that it picks itself: the device code and revision come
# back through snd-usb-audio, and the device received one identity request and nothing else.
scenario_identify() {
    local details=$1 ok=0 log=$scratch/identify
    start_devsim 0 "$log.devsim" || { echo "ferd-devsim did not start" >>"$details"; return 1; }
    timeout 60 "$ferdupdate" --identify >"$log.out" 2>"$log.err"
    local status=$?
    kill "$devsim_pid"
    wait "$devsim_pid"
    local received requests
    received=$(awk '/^messages received:/ { print $3 }' "$log.devsim")
    requests=$(awk -F'[:,] *' '/^identity requests:/ { print $2 }' "$log.devsim")
    echo "ferdupdate --identify exit $status: $(grep -m1 '^Device code' "$log.out"); $(grep -m1 '^Software revision' "$log.out"); the device received ${received:-?} messages, ${requests:-?} identity requests" >>"$details"
    [ "$status" -eq 0 ] || { tail -n 3 "$log.err" >>"$details"; ok=1; }
    grep -q '^Device code: 6E 00 00 00' "$log.out" || ok=1
    grep -q '^Software revision: 31 30 30 30' "$log.out" || ok=1
    [ "${received:-0}" -eq 1 ] && [ "${requests:-0}" -eq 1 ] || ok=1
    return "$ok"
}

# The sequencer client of card N's first port: "client:0".
seq_port_of_card() {
    aconnect -l | awk -v card="card=$1]" '/^client / && index($0, card) { sub(/:$/, "", $2); print $2 ":0"; exit }'
}

# The kernel's complaints about events that did not fit the RawMIDI output buffer.
overruns_logged() { dmesg | grep -c "MIDI output buffer overrun"; }

# Through the sequencer, beside other subscribers: (a) a desktop's MIDI bridge holds the device
# (aseqdump reads from it, Midi Through writes to it, so both RawMIDI directions are held by the
# sequencer's driver): ferdupdate's own choice goes through the sequencer and says so; (b) the
# sequencer's port chosen by address. Both complete with the flash verified and the traces equal,
# and the kernel logs no overrun.
scenario_sequencer() {
    local details=$1 ok=0 log=$scratch/sequencer
    local host port overruns
    host=$(host_cards | head -n 1)
    port=$(seq_port_of_card "$host")
    [ -n "$port" ] || { echo "no sequencer port for card $host: $(aconnect -l | tr '\n' ' ')" >>"$details"; return 1; }
    overruns=$(overruns_logged)
    aseqdump -p "$port" >"$log.aseqdump" 2>&1 &
    local dumper=$!
    aconnect 14:0 "$port" || { echo "aconnect 14:0 $port failed" >>"$details"; ok=1; }
    # The sequencer's driver opens the card's RawMIDI for the dump (input) and the connection.
    if ! wait_until 10 rawmidi_held "$host" Input || ! wait_until 10 rawmidi_held "$host" Output; then
        echo "the sequencer did not open the card's RawMIDI: $(tr '\n' ' ' <"/proc/asound/card$host/midi0")" >>"$details"
        ok=1
    fi
    one_update "$details" sequencer-fallback 0 || ok=1
    local summary
    summary=$(grep -m1 '"event":"summary"' "$scratch/sequencer-fallback.json")
    grep -q '"route":"through the ALSA sequencer: RawMIDI is held by another program"' <<<"$summary" ||
        { echo "sequencer-fallback: the summary names no route: $summary" >>"$details"; ok=1; }
    aconnect -d 14:0 "$port"
    kill "$dumper"
    wait "$dumper"
    expect_address=$port one_update "$details" sequencer-address 0 --in "$port" --out "$port" || ok=1
    local logged=$(($(overruns_logged) - overruns))
    echo "kernel: $logged \"MIDI output buffer overrun\" lines during the two updates" >>"$details"
    [ "$logged" -eq 0 ] || ok=1
    return "$ok"
}

# One update against a device with a scripted fault: the fault must be answered as on JACK (a
# first retry of the given phase and reason, or with reason "settled" no failure, then the update
# goes on); it is stopped 20 blocks later.
fault_run() {
    local details=$1 name=$2 phase=$3 reason=$4 ok=0 log=$scratch/fault-$2
    shift 4
    start_devsim 0 "$log.devsim" "$@" || { echo "$name: ferd-devsim did not start" >>"$details"; return 1; }
    timeout "$update_limit" "$ferdupdate" --allow-placeholder-firmware --json \
        >"$log.json" 2>"$log.err" &
    local updater=$! retry="" progress=0 at_retry=""
    for _ in $(seq 3000); do
        kill -0 "$updater" 2>/dev/null || break
        retry=$(grep -m1 '"event":"retry"' "$log.json")
        # A block whose answer is lost or late is settled by the fence on it: nothing is resent,
        # and the update goes on 20 blocks past it (the fault is at reply 20, block 13).
        if [ "$reason" = settled ]; then
            progress=$(($(blocks_written "$log.json") - 13))
            [ "$progress" -ge 20 ] && break
        elif [ -n "$retry" ]; then
            at_retry=${at_retry:-$(blocks_written "$log.json")}
            progress=$(($(blocks_written "$log.json") - at_retry))
            [ "$progress" -ge 20 ] && break
        fi
        sleep 0.1
    done
    kill "$updater" 2>/dev/null
    wait "$updater"
    local status=$?
    kill "$devsim_pid" 2>/dev/null
    wait "$devsim_pid"
    echo "$name: ${retry:-no retry}; $progress blocks on; ferdupdate exit $status" >>"$details"
    if [ "$reason" = settled ]; then
        grep -q '"event":"error"' "$log.json" && ok=1
    else
        grep -q "\"phase\":\"$phase\".*\"reason\":\"$reason\"" <<<"$retry" || ok=1
    fi
    # 20 blocks on, or the whole update done since.
    [ "$progress" -ge 20 ] || [ "$status" -eq 0 ] || { tail -n 2 "$log.err" >>"$details"; ok=1; }
    # Stopped on purpose (130), or done by then.
    [ "$status" -eq 130 ] || [ "$status" -eq 143 ] || [ "$status" -eq 0 ] || ok=1
    return "$ok"
}

scenario_faults() {
    local details=$1 ok=0
    fault_run "$details" dropped write settled --drop-replies 20-20 || ok=1
    fault_run "$details" delayed write settled --delay-replies 20-20 --reply-delay 2500 || ok=1
    fault_run "$details" refused write device-error --block-errors 10-10 || ok=1
    # Lost answers to requests that are sent again after a silence: the identity (3 s), the boot
    # stamp's read (3 s) and the first erase (20 s).
    fault_run "$details" lost-identity identify timeout --drop-replies 1-1 || ok=1
    fault_run "$details" lost-read boot-stamp timeout --drop-replies 3-3 || ok=1
    fault_run "$details" lost-erase erase timeout --drop-replies 4-4 || ok=1
    return "$ok"
}

# The floor: a bare stop-and-wait loop over the same path (bench/rawmidi_floor), and the update's
# write phase next to it (from the rawmidi scenario, when it ran before).
scenario_floor() {
    local details=$1 ok=0 log=$scratch/floor
    start_devsim 0 "$log.devsim" || { echo "ferd-devsim did not start" >>"$details"; return 1; }
    timeout "$update_limit" "$BUILD/bench/rawmidi_floor" "hw:$(host_cards | head -n 1),0,0" \
        >"$log.out" 2>&1 || ok=1
    kill "$devsim_pid"
    wait "$devsim_pid"
    cat "$log.out" >>"$details"
    local floor update
    floor=$(awk '/^floor:/ { print $7 }' "$log.out")
    update=$(cat "$scratch/update-ms-per-block" 2>/dev/null)
    if [ -n "$floor" ] && [ -n "$update" ]; then
        awk -v u="$update" -v f="$floor" \
            'BEGIN { printf "write phase / floor = %.2f / %.2f ms a block = %.3f (goal <= 1.05)\n", u, f, u / f }' >>"$details"
    fi
    return "$ok"
}

# A second gadget of the same product name: the lists number it " (2)", ferdupdate's own choice
# is the first device, and two updates side by side both complete.
scenario_two_devices() {
    local details=$1 ok=0
    make_gadget 1 || { echo "the second gadget did not come up" >>"$details"; return 1; }
    local list
    list=$("$ferdupdate" --list 2>&1)
    grep -E "USB Audio Device" <<<"$list" | tr -s ' ' | sed 's/^/  /' >>"$details"
    grep -q "USB Audio Device (2)" <<<"$list" || ok=1
    # Each writes its own details, so that their lines do not mingle.
    one_update "$details.first" first 0 &
    local first=$!
    # The first holds its ports (it writes) before the second names its own.
    wait_until 120 writing_or_ended "$scratch/first.json" "$first" ||
        echo "the first update wrote nothing within 120 s" >>"$details"
    one_update "$details.second" second 1 --in "USB Audio Device (2)" \
        --out "USB Audio Device (2)" || ok=1
    wait "$first" || ok=1
    cat "$details.first" "$details.second" >>"$details"
    unbind_gadget 1
    return "$ok"
}

# PipeWire as on a desktop: the server and its session manager, whose ALSA MIDI bridge shows each
# sequencer port as a JACK port of "Midi-Bridge". True once the bridge shows the USB device.
pipewire_start() {
    local log=$1
    # WirePlumber wants a session bus; / is read-only here.
    DBUS_SESSION_BUS_ADDRESS=$(dbus-daemon --session --address="unix:path=$log.bus" --fork \
        --print-address=1 --print-pid=3 3>"$log.dbus.pid")
    export DBUS_SESSION_BUS_ADDRESS
    start_pipewire "$log.pipewire" || return 1
    # Its main part alone: the devices and the MIDI bridge (no Bluetooth, no logind here).
    wireplumber -c main.conf >"$log.wireplumber" 2>&1 &
    wireplumber_pid=$!
    wait_until 30 bridge_shows_device
}
bridge_shows_device() { pw-jack jack_lsp 2>/dev/null | grep -q "Midi-Bridge:.*USB Audio Device"; }

pipewire_stop() {
    kill "$wireplumber_pid" "$pipewire_pid" 2>/dev/null
    wait "$wireplumber_pid" "$pipewire_pid" 2>/dev/null
    kill "$(cat "$1.dbus.pid")" 2>/dev/null
    unset DBUS_SESSION_BUS_ADDRESS
}

# With PipeWire's bridge up: (a) an update through the sequencer by address, beside the bridge;
# (b) ferdupdate on PipeWire's JACK, given the bridge's JACK ports of the device: it goes around
# the bridge by ALSA (the bridge hands a 4.7 KB block to the kernel unpaced, and the kernel drops
# what does not fit its buffer) and says so. Both complete with the flash right, no overrun.
scenario_pipewire() {
    local details=$1 ok=0 log=$scratch/pipewire
    local host port overruns
    host=$(host_cards | head -n 1)
    port=$(seq_port_of_card "$host")
    if ! pipewire_start "$log"; then
        {
            echo "PipeWire's bridge did not show the device"
            tail -n 20 "$log.pipewire" "$log.wireplumber"
        } >>"$details" 2>&1
        pipewire_stop "$log"
        return 1
    fi
    overruns=$(overruns_logged)
    expect_address=$port one_update "$details" pipewire-sequencer 0 --in "$port" --out "$port" || ok=1
    local jack_in jack_out list
    # shellcheck disable=SC2016  # ${LIB} is the dynamic loader's, as pw-jack sets it
    local pipewire_jack='/usr/${LIB}/pipewire-0.3/jack'
    list=$(LD_LIBRARY_PATH=$pipewire_jack "$ferdupdate" --list)
    jack_in=$(sed -n '/^MIDI IN/,/^MIDI OUT/p' <<<"$list" | grep "(JACK Midi-Bridge:.*USB Audio Device" |
        head -n 1 | sed 's/.*(JACK \(.*\))$/\1/')
    jack_out=$(sed -n '/^MIDI OUT/,$p' <<<"$list" | grep "(JACK Midi-Bridge:.*USB Audio Device" |
        head -n 1 | sed 's/.*(JACK \(.*\))$/\1/')
    echo "the bridge's ports of the device: in '$jack_in', out '$jack_out'" >>"$details"
    if [ -n "$jack_in" ] && [ -n "$jack_out" ]; then
        LD_LIBRARY_PATH=$pipewire_jack expect_address=$jack_in \
            one_update "$details" pipewire-bridge 0 --in "$jack_in" --out "$jack_out" || ok=1
        local summary
        summary=$(grep -m1 '"event":"summary"' "$scratch/pipewire-bridge.json")
        grep -q "around PipeWire's MIDI bridge" <<<"$summary" ||
            { echo "pipewire-bridge: the summary names no route around the bridge: $summary" >>"$details"; ok=1; }
    else
        echo "$list" >>"$details"
        ok=1
    fi
    local logged=$(($(overruns_logged) - overruns))
    echo "kernel: $logged \"MIDI output buffer overrun\" lines during the two updates" >>"$details"
    [ "$logged" -eq 0 ] || ok=1
    pipewire_stop "$log"
    return "$ok"
}

# ferdupdate.exe under Wine, whose WinMM reaches MIDI through the ALSA sequencer: its list must
# show the USB device; an update against ferd-devsim on the device's end is run and reported
# (what Wine's driver makes of a 4.7 KB System Exclusive message is Wine's, not ours), with the
# kernel's overrun count. Needs the Windows build (scripts/build-windows.sh) and its Wine prefix.
scenario_wine() {
    local details=$1 ok=0 log=$scratch/wine
    local exe=$WINDOWS_BUILD/cli/ferdupdate.exe prefix=$WINDOWS_BUILD/wine
    if [ ! -f "$exe" ] || [ ! -d "$prefix" ]; then
        echo "no Windows build with a Wine prefix in $WINDOWS_BUILD: run scripts/build-windows.sh first" >>"$details"
        return 1
    fi
    # Wine writes into its prefix and keeps its server's socket under /tmp, which are the host's
    # and read-only here: the prefix (700 MB) under a writable layer in /run, and /tmp of Wine's
    # own.
    mkdir -p "$scratch/wine/upper" "$scratch/wine/work" "$scratch/wine/prefix"
    cp "$exe" "$scratch/wine/ferdupdate.exe"
    if ! modprobe -d "$TREE" overlay || ! mount -t overlay wine-prefix -o "lowerdir=$prefix,upperdir=$scratch/wine/upper,workdir=$scratch/wine/work" \
        "$scratch/wine/prefix"; then
        echo "the Wine prefix could not be overlaid" >>"$details"
        return 1
    fi
    wine_run() {
        local limit=$1
        shift
        # shellcheck disable=SC2016  # expanded by the inner sh
        WINEPREFIX=$scratch/wine/prefix WINEDEBUG=${WINE_DEBUG:--all} unshare -m sh -c \
            'mount -t tmpfs wine-tmp /tmp && exec timeout "$0" wine "$@"' \
            "$limit" "$scratch/wine/ferdupdate.exe" "$@"
    }
    local started list
    started=$(now)
    list=$(wine_run 300 --list 2>&1)
    echo "ferdupdate.exe --list after $(seconds_between "$started" "$(now)") s:" >>"$details"
    # shellcheck disable=SC2001  # a prefix on every line
    sed 's/^/  /' <<<"$list" >>"$details"
    local port
    port=$(sed -n '/^MIDI OUT/,$p' <<<"$list" | grep -m1 "USB Audio Device" |
        sed 's/^ *\([0-9]*\).*/\1/')
    if [ -z "$port" ]; then
        echo "Wine's WinMM lists no USB Audio Device" >>"$details"
        return 1
    fi
    local in_port
    in_port=$(sed -n '/^MIDI IN/,/^MIDI OUT/p' <<<"$list" | grep -m1 "USB Audio Device" |
        sed 's/^ *\([0-9]*\).*/\1/')
    # The update: reported, not judged.
    local overruns
    overruns=$(overruns_logged)
    start_devsim 0 "$log.devsim" --once || { echo "ferd-devsim did not start" >>"$details"; return 1; }
    started=$(now)
    wine_run "$update_limit" --allow-placeholder-firmware --json --in "$in_port" --out "$port" \
        >"$log.json" 2>"$log.err"
    local status=$?
    end_devsim
    {
        echo "update through Wine's WinMM: ferdupdate.exe exit $status after $(seconds_between "$started" "$(now)") s"
        grep -m1 '"event":"outcome"' "$log.json"
        tail -n 3 "$log.err"
        grep -E "^flash|overruns|^messages received|^replies" "$log.devsim"
        echo "kernel: $(($(overruns_logged) - overruns)) \"MIDI output buffer overrun\" lines during it"
    } >>"$details"
    cp "$log.err" "$results/wine.err"
    return "$ok"
}
