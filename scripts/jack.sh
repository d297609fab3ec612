#!/usr/bin/env bash
# A JACK server for the tests: "start" runs one with the dummy driver when none runs under the
# server name ($JACK_DEFAULT_SERVER, else "default") and waits until it takes clients; "stop" ends
# the server only when the same caller started it; "status" says whether one runs.
# "run COMMAND..." runs one command on a server of its own, started before and stopped after it
# (the test suite runs each JACK test so): a server that a test leaves stalled, as a synchronous
# server can stay after a client died in the middle of a cycle, fails that test only. Without
# jackd, or for a test listing, the command runs alone.
# The caller is the process that runs this script (a script's shell, or an interactive one), or
# FERD_JACK_OWNER when set (any name: for a start and a stop from different shells): a server
# that another caller started earlier under the same name is never stopped.
# $JACK_FRAMES sets the period (default 128 frames at 48000 Hz).
# Synchronous mode (-S): in the default asynchronous mode a busy machine now and then loses MIDI
# events between clients; the tests and the benchmark must not.
# JACK keeps its servers in a registry of 8 places in /dev/shm, and a server that was killed keeps
# its place until a server of the same name starts. So "run" names its servers from a pool of 8
# (ferd-test-0 to ferd-test-7, each held by a lock while its server runs) and ties each server's
# life to the script's; and before a server starts, when no jackd runs on the machine, what dead
# servers of this user left in /dev/shm is removed.
set -euo pipefail

server=${JACK_DEFAULT_SERVER:-default}
frames=${JACK_FRAMES:-128}
state_dir=${XDG_RUNTIME_DIR:-${TMPDIR:-/tmp}}
owner=${FERD_JACK_OWNER:-$PPID}
pid_file="$state_dir/ferd-jack-$server.$owner.pid"
log_file="$state_dir/ferd-jack-$server.log"

runs() {
    jack_wait -s "$server" -c 2>/dev/null | grep -qx running
}

jackd_options=(-S --no-realtime -d dummy -r 48000 -p "$frames")

jackd_runs_anywhere() {
    local comm name
    for comm in /proc/[0-9]*/comm; do
        read -r name 2>/dev/null <"$comm" || continue
        [[ "$name" == jackd ]] && return 0
    done
    return 1
}

# Removes, when no jackd runs on the machine, what dead servers of this user left in /dev/shm.
# Under a lock held until the caller's server runs (unlock_registry), so that no server of ours
# starts while the files are removed.
clear_dead_servers() {
    exec {registry_lock}>>"$state_dir/ferd-jack.lock"
    flock "$registry_lock"
    if ! jackd_runs_anywhere; then
        find /dev/shm -maxdepth 1 -user "$(id -u)" -name 'jack*' -exec rm -rf {} + 2>/dev/null || true
    fi
}

unlock_registry() {
    exec {registry_lock}>&-
}

case "${1:-}" in
run)
    shift
    if ! command -v jackd >/dev/null || [[ " $* " == *" --gtest_list_tests "* ]]; then
        exec "$@"
    fi
    stop_server() {
        [ -n "${pid:-}" ] || return 0
        kill "$pid" 2>/dev/null || return 0
        for _ in $(seq 250); do
            kill -0 "$pid" 2>/dev/null || return 0
            sleep 0.02
        done
        kill -KILL "$pid" 2>/dev/null || true
    }
    trap stop_server EXIT
    # The command is waited for in the background: a stop ends it too.
    trap '[ -z "${command_pid:-}" ] || kill "$command_pid" 2>/dev/null; exit 143' TERM INT
    clear_dead_servers
    server=""
    for slot in 0 1 2 3 4 5 6 7; do
        exec {slot_lock}>>"$state_dir/ferd-jack-slot-$slot.lock"
        if ! flock -n "$slot_lock"; then
            exec {slot_lock}>&-
            continue
        fi
        server="ferd-test-$slot"
        log_file="$state_dir/ferd-jack-$server.log"
        # A child of this script, so that a test runner that ends the test's process tree ends it
        # too, and killed with it when the script is killed. The server holds the slot's lock as
        # well, so that the name is free again only when both are gone.
        setpriv --pdeathsig KILL jackd -n "$server" "${jackd_options[@]}" </dev/null >"$log_file" \
            2>&1 {registry_lock}>&- &
        pid=$!
        # Polled briefly: jack_wait -w waits whole seconds.
        for _ in $(seq 1000); do
            ! runs || break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.02
        done
        runs && break
        # A server of this name that was just killed may not be gone yet: the next name.
        grep -q "server already active" "$log_file" || break
        stop_server
        pid=""
        server=""
        exec {slot_lock}>&-
    done
    unlock_registry
    if [ -z "$server" ]; then
        echo "jack.sh: no JACK test server could start: 8 run already, or were just killed" >&2
        exit 1
    fi
    if ! runs; then
        echo "jack.sh: the JACK server '$server' did not start; its log follows" >&2
        cat "$log_file" >&2
        exit 1
    fi
    status=0
    JACK_DEFAULT_SERVER=$server "$@" {slot_lock}>&- &
    command_pid=$!
    # A command still running after FERD_JACK_RUN_LIMIT seconds (the test's own limit less a
    # margin) has hung: its threads' stacks and the server's log are printed before it is ended,
    # so that the hang can be read afterwards.
    watchdog=""
    if [ -n "${FERD_JACK_RUN_LIMIT:-}" ]; then
        (
            # The sleep holds none of the command's output open, and goes when the watchdog does.
            sleeper=""
            trap '[ -z "$sleeper" ] || kill "$sleeper" 2>/dev/null; exit 0' TERM
            sleep "$FERD_JACK_RUN_LIMIT" >/dev/null 2>&1 &
            sleeper=$!
            wait "$sleeper"
            kill -0 "$command_pid" 2>/dev/null || exit 0
            echo "jack.sh: still running after $FERD_JACK_RUN_LIMIT s; its threads:" >&2
            timeout 60 gdb -p "$command_pid" -batch -ex "thread apply all bt" 2>&1 |
                grep -E '^(Thread|#)' | head -n 300 >&2 || true
            echo "jack.sh: the JACK server '$server' logged:" >&2
            tail -n +10 "$log_file" | grep -v 'XRun' | tail -n 40 >&2 || true
            kill "$command_pid" 2>/dev/null
        ) {slot_lock}>&- &
        watchdog=$!
    fi
    wait "$command_pid" || status=$?
    [ -z "$watchdog" ] || kill "$watchdog" 2>/dev/null || true
    stop_server
    if ((status != 0)); then
        # What the server saw is part of a failed test's story.
        echo "jack.sh: the JACK server '$server' logged (cycle overruns left out):" >&2
        tail -n +10 "$log_file" | grep -v 'XRun' | tail -n 40 >&2 || true
    fi
    rm -f "$log_file"
    exit "$status"
    ;;
start)
    if runs; then
        exit 0
    fi
    clear_dead_servers
    # Detached from this shell (own session, no shared output), so that nothing waits for it.
    setsid jackd -n "$server" "${jackd_options[@]}" </dev/null >"$log_file" 2>&1 {registry_lock}>&- &
    echo $! >"$pid_file"
    jack_wait -s "$server" -w -t 20 >/dev/null 2>&1 || true
    unlock_registry
    if ! runs; then
        echo "jack.sh: the JACK server '$server' did not start; its log follows" >&2
        cat "$log_file" >&2
        exit 1
    fi
    echo "jack.sh: started JACK server '$server' (dummy driver, 48000 Hz, $frames frames, synchronous)"
    ;;
stop)
    if [ ! -f "$pid_file" ]; then
        for other in "$state_dir/ferd-jack-$server".*.pid; do
            [ -f "$other" ] || continue
            other_owner=${other%.pid}
            other_owner=${other_owner##*.}
            echo "jack.sh: the JACK server '$server' was started by another caller" \
                "($other_owner) and stays; FERD_JACK_OWNER=$other_owner $0 stop ends it" >&2
        done
    fi
    if [ -f "$pid_file" ]; then
        pid=$(cat "$pid_file")
        rm -f "$pid_file"
        # Only the jackd we started: the number may belong to another program by now.
        if tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q "jackd -n $server " &&
            kill "$pid" 2>/dev/null; then
            for _ in $(seq 50); do
                kill -0 "$pid" 2>/dev/null || exit 0
                sleep 0.1
            done
            kill -KILL "$pid" 2>/dev/null || true
        fi
    fi
    ;;
status)
    if runs; then
        echo "running"
    else
        echo "not running"
        exit 1
    fi
    ;;
*)
    echo "usage: $0 start|stop|status|run COMMAND..." >&2
    exit 2
    ;;
esac
