#!/usr/bin/env bash
# A disk that fills during a run: the recording that cannot go on is said at
# once and its temporary removed, so the end shot still finds room, and the
# run keeps the status of its ending (130 after SIGINT). The disk is a small
# tmpfs of its own, mounted in a user and mount namespace.
# Usage: full_disk_test.sh PATH-TO-ormit-demo
set -uo pipefail

program=$(realpath -- "$1")
skip=77

if [ "${FULL_DISK_INSIDE:-}" != 1 ]; then
    if ! unshare -rm true 2>/dev/null; then
        echo "SKIPPED: this machine lets no user and mount namespace be made (unshare -rm)"
        exit $skip
    fi
    FULL_DISK_INSIDE=1 exec unshare -rm bash "$0" "$@"
fi

disk=$(mktemp -d)
# What the program says goes beside the disk: on it, it would be lost too.
said=$(mktemp -d)
trap 'umount "$disk" 2>/dev/null; rmdir "$disk"; rm -rf "$said"' EXIT
if ! mount -t tmpfs -o size=256k ormit-full "$disk"; then
    echo "SKIPPED: no tmpfs can be mounted in the namespace"
    exit $skip
fi
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# wait_for WHAT COMMAND...: a generous deadline for what a busy machine
# makes slow.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 1200); do
        "$@" && return 0
        sleep 0.05
    done
    fail "$what did not happen"
    return 1
}

# A recording eight times the size fills the 256 kB in its first frames;
# unattended, the run goes on until the signal.
"$program" --display=headless --speed=original --attract --record-scale=8 --record="$disk/cycle.gif" \
    --shot=end:"$disk/end.png" >"$said/out" 2>"$said/err" &
pid=$!
full_said() { grep -q "cannot write the recording $disk/cycle.gif: No space left on device" "$said/err"; }
# Said while the run goes on, not only at its end.
wait_for "the full disk being said at once" full_said
kill -0 "$pid" 2>/dev/null || fail "the run ended by itself before the signal"
temporaries() { compgen -G "$disk/cycle.gif.tmp*" >/dev/null; }
temporaries && fail "the failed recording's temporary is still there: $(ls "$disk")"
kill -s INT "$pid"
wait "$pid"
status=$?
[ "$status" = 130 ] || fail "exit status $status after SIGINT, expected 130"
[ "$(head -c 8 "$disk/end.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "no end shot"
[ -e "$disk/cycle.gif" ] && fail "a recording that failed was renamed into place"
temporaries && fail "a temporary was left: $(ls "$disk")"
want="ormit-demo: cannot write the recording $disk/cycle.gif: No space left on device
ormit-demo: shot written to $disk/end.png, 320 × 200 pixels"
[ "$(cat "$said/err")" = "$want" ] || fail "stderr is '$(cat "$said/err")', expected '$want'"

# Ended by itself, a run whose recording failed ends with status 2.
rm -f "$disk/end.png"
"$program" --display=headless --keys='\rN\r' --record-scale=8 --record="$disk/cycle.gif" \
    --shot=end:"$disk/end.png" >"$said/out" 2>"$said/err"
status=$?
[ "$status" = 2 ] || fail "exit status $status for a run that ended well but for its recording, expected 2"
[ -s "$disk/end.png" ] || fail "no end shot when the run ended by itself"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks passed"
