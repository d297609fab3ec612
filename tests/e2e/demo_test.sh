#!/usr/bin/env bash
# scripts/demo.sh, which scripts/run.sh --demo runs, as the README gives it: --json, --verify,
# --trace and --identify against the bundled simulator each do what they say.
# Usage: demo_test.sh BUILD_DIR (on a JACK server: scripts/jack.sh run)
set -euo pipefail
build=$1
demo="$(dirname "$0")/../../scripts/demo.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# --json: JSON lines only on standard output, the completed outcome last.
"$demo" "$build" --json >"$work/json.out" 2>"$work/json.err" || fail "--json: exit $?"
python3 - "$work/json.out" <<'PY' || fail "--json: $(cat "$work/json.out")"
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1])]
assert lines[0]["event"] == "summary", lines[0]
assert lines[-1]["event"] == "outcome" and lines[-1]["result"] == "completed", lines[-1]
PY
grep -q "flash matches the flash plan" "$work/json.err" || fail "--json: $(cat "$work/json.err")"

# --verify --quiet: every row read back, and only the outcome's lines.
"$demo" "$build" --verify --quiet >"$work/verify.out" 2>"$work/verify.err" ||
    fail "--verify: exit $?"
grep -q "^Read back: 6 rows right" "$work/verify.out" || fail "--verify: $(cat "$work/verify.out")"
grep -q "^Version update completed.$" "$work/verify.out" || fail "--verify: no outcome"

# --trace: the file holds the messages both ways.
"$demo" "$build" --trace "$work/update.trace" >/dev/null 2>&1 || fail "--trace: exit $?"
[ "$(grep -c . "$work/update.trace")" -gt 3600 ] || fail "--trace: $(head -3 "$work/update.trace")"

# --identify: the device's code and revision, and the simulator got one identity request only.
"$demo" "$build" --identify >"$work/identify.out" 2>"$work/identify.err" ||
    fail "--identify: exit $?"
grep -q "^Device code: 6E 00 00 00, model 6E" "$work/identify.out" ||
    fail "--identify: $(cat "$work/identify.out")"
grep -q "^messages received: 1 (0 ignored)$" "$work/identify.err" ||
    fail "--identify: $(cat "$work/identify.err")"

# What the demo can't do is refused plainly.
if "$demo" "$build" --list >/dev/null 2>"$work/list.err"; then
    fail "--list was taken"
fi
grep -q "is not for the demo" "$work/list.err" || fail "--list: $(cat "$work/list.err")"
echo "demo: --json, --verify, --trace and --identify against the simulator as the README says"
