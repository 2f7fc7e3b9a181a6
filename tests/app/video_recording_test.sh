#!/usr/bin/env bash
# WebM recordings against the GIF of the same run, for each way of
# recording: ffmpeg decodes every frame of the video equal to the GIF's as
# Pillow decodes it, at the GIF's times (compare_video.py). Then the
# recording's memory: twenty cycles take no more than one.
# Usage: video_recording_test.sh PATH-TO-ormit-demo
# Exit status 77 (skipped) when ffmpeg or Pillow is missing (scripts/setup.sh
# --tests installs them).
set -uo pipefail

here=$(dirname "$(realpath -- "$0")")
# shellcheck source=tests/support/script.sh
. "$here/../support/script.sh"
program_under_test "$1"
find_python_with_pil
if ! command -v ffmpeg >/dev/null || ! command -v ffprobe >/dev/null || [ -z "$python" ]; then
    echo "skipped: needs ffmpeg and python3-pil (scripts/setup.sh --tests installs them)"
    exit 77
fi

# Each line: the options of both recordings.
cases=(
    ""
    "--record-scale=2 --record-aspect=4:3"
    "--record-frames=screen --record-start=still"
)
for options in "${cases[@]}"; do
    # shellcheck disable=SC2086 # the options are words
    for ending in gif webm; do
        if ! "$program" --display=headless --keys='\r' --record="$work/cycle.$ending" $options \
            >/dev/null 2>"$work/said.$ending"; then
            fail "[$options] the $ending recording failed: $(cat "$work/said.$ending")"
            continue 2
        fi
    done
    if frames=$("$python" "$here/compare_video.py" "$work/cycle.gif" "$work/cycle.webm" 2>"$work/compared"); then
        echo "[$options] $frames frames equal to the GIF's, $(stat -c %s "$work/cycle.webm") bytes"
    else
        fail "[$options] the video is not the GIF: $(cat "$work/compared")"
    fi
done

# The largest resident size of a run of N cycles, in KiB, recording to the
# file given or, with none, not recording. Under AddressSanitizer what is
# freed is not held back for a while, which would grow with the run.
peak_kib() {
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0" \
        "$python" - "$program" "$@" <<'EOF'
import os
import subprocess
import sys

program, cycles = sys.argv[1:3]
options = ["--display=headless", "--keys=" + "\\r" * int(cycles)] + ["--record=" + path for path in sys.argv[3:]]
child = subprocess.Popen([program] + options, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, status, usage = os.wait4(child.pid, 0)
if status != 0:
    sys.exit(f"the run of {cycles} cycles ended with status {status}")
print(usage.ru_maxrss)
EOF
}
# What the recording adds over twenty cycles to what the run itself adds
# (which a sanitizer's allocator makes a few MB): less than keeping the
# encoded frames would (600 KB), far less than keeping a picture a frame.
allowed_kib=512
if one=$(peak_kib 1 "$work/cycles.webm") && twenty=$(peak_kib 20 "$work/cycles.webm") \
    && bare_one=$(peak_kib 1) && bare_twenty=$(peak_kib 20); then
    grown=$(((twenty - one) - (bare_twenty - bare_one)))
    echo "memory: $one KiB recording one cycle, $twenty KiB recording twenty ($bare_one and $bare_twenty KiB without recording): $grown KiB grown by the recording"
    [ "$grown" -le "$allowed_kib" ] || fail "twenty cycles' recording takes $grown KiB more than one cycle's"
else
    fail "the memory runs failed"
fi

[ "$failures" = 0 ] || exit 1
