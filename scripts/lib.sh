# shellcheck shell=bash
# Helpers the scripts share; sourced, never run: `source scripts/lib.sh` from the tree's root, or
# "$ROOT/scripts/lib.sh" in the kernel test's guest. Every wait is on a condition, with a bound.

# wait_until SECONDS COMMAND...: true as soon as COMMAND succeeds (tried every tenth of a second),
# false once SECONDS have passed without it.
wait_until() {
    local limit=$1
    shift
    local deadline=$((SECONDS + limit))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# True when FILE holds TEXT, or when PID is given and has ended.
_lib_text_or_ended() {
    grep -qF -- "$2" "$1" 2>/dev/null || { [ -n "$3" ] && ! kill -0 "$3" 2>/dev/null; }
}

# wait_for_text FILE TEXT SECONDS [PID]: true once FILE holds TEXT; false after SECONDS, or as soon
# as PID (when given, the process that writes FILE) has ended without writing it.
wait_for_text() {
    local file=$1 text=$2 limit=$3 pid=${4:-}
    wait_until "$limit" _lib_text_or_ended "$file" "$text" "$pid"
    grep -qF -- "$text" "$file" 2>/dev/null
}

# wait_for_ready LOG PID [SECONDS]: ferd-devsim's "ready" in its LOG (its ports exist), at most
# SECONDS (default 10; opening a JACK client waits for a server that stalls).
wait_for_ready() {
    wait_for_text "$1" "ready as" "${3:-10}" "$2"
}

# end_within PID SECONDS: lets PID end by itself for up to SECONDS (ferd-devsim --once ends after
# the finish), then stops it with SIGTERM; its exit status.
end_within() {
    local pid=$1 limit=$2
    wait_until "$limit" _lib_ended "$pid" || kill "$pid" 2>/dev/null
    wait "$pid"
}
_lib_ended() { ! kill -0 "$1" 2>/dev/null; }

# release_build BUILD TARGETS...: configures BUILD as a release build of the programs alone
# (no window, no tests; warnings as errors, through ccache where it is installed) and builds the
# targets.
release_build() {
    local build=$1
    shift
    local launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFERD_BUILD_UI=OFF \
        -DFERD_BUILD_TESTS=OFF -DFERD_WERROR=ON "${launcher[@]}" >/dev/null
    cmake --build "$build" --target "$@"
}

# start_pipewire LOG: a PipeWire server in $XDG_RUNTIME_DIR, its output in LOG, its pid in
# pipewire_pid, with a quantum of 128 frames; false when its socket did not come within 10 s.
start_pipewire() {
    pipewire >"$1" 2>&1 &
    # shellcheck disable=SC2034  # the caller's, which stops the server
    pipewire_pid=$!
    wait_until 10 test -S "$XDG_RUNTIME_DIR/pipewire-0" || return 1
    pw-metadata -n settings 0 clock.force-quantum 128 >/dev/null
}
