#!/bin/bash
# The guest's first process (after the initramfs): loads the USB MIDI modules from the unpacked
# kernel package, makes the gadgets, runs the scenarios the host asked for, writes a result file
# per scenario into the shared results folder and powers the machine off.
set -u
# The whole script is one function, read before it runs: an edit while a run goes on (it takes
# minutes) cannot change what it does halfway.
main() {
    results=$1
    export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    # shellcheck source=/dev/null
    source "$results/guest.env"
    # The host's / is read-only here, root's home with it: the updaters' lock folder goes under
    # the runtime folder that logind would make, /run/user/<uid>.
    export HOME=/run/home XDG_RUNTIME_DIR=/run/user/$UID JACK_NO_START_SERVER=1 LC_ALL=C.UTF-8
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    scratch=/run/ferd
    mkdir -p "$scratch"

    poweroff_now() {
        sync
        echo o >/proc/sysrq-trigger
        sleep 30
    }

    cut -d' ' -f1 /proc/uptime >"$results/booted"
    echo "guest: up after $(cat "$results/booted") s, kernel $(uname -r)"

    # Two dummy host controllers, for the scenario with two devices.
    if ! modprobe -d "$TREE" dummy_hcd num=2 ||
        ! modprobe -d "$TREE" -a libcomposite usb_f_midi snd-usb-audio snd-seq snd-seq-midi snd-seq-dummy; then
        echo "guest: the modules did not load" >"$results/modules.log"
        poweroff_now
    fi
    mount -t configfs none /sys/kernel/config

    # shellcheck source=scripts/lib.sh
    source "$ROOT/scripts/lib.sh"
    # shellcheck source=scripts/kernel/gadget.sh
    source "$ROOT/scripts/kernel/gadget.sh"
    # shellcheck source=scripts/kernel/scenarios.sh
    source "$ROOT/scripts/kernel/scenarios.sh"

    if ! make_gadget 0; then
        echo "guest: the gadget did not come up as a USB MIDI device"
        cat /proc/asound/cards
        poweroff_now
    fi
    echo "guest: ready after $(cut -d' ' -f1 /proc/uptime) s"
    cat /proc/asound/cards

    for scenario in $SCENARIOS; do
        start=$(date +%s.%N)
        details=$scratch/$scenario.details
        : >"$details"
        if "scenario_${scenario//-/_}" "$details"; then verdict=PASS; else verdict=FAIL; fi
        took=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
        {
            echo "$verdict $scenario (${took} s)"
            sed 's/^/    /' "$details"
        } >"$results/$scenario.result"
        cat "$results/$scenario.result"
    done
    dmesg >"$results/dmesg.log"
    poweroff_now
}

main "$@"
