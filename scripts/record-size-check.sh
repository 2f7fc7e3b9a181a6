#!/usr/bin/env bash
# Compares the size of a recorded cycle with what gifsicle -O3 makes of the
# same recording, at scales 1 and 2, and prints the sizes of the cycle in
# every format. Fails when a GIF is more than 5 % larger than gifsicle's.
#
#   scripts/record-size-check.sh BUILD/src/app/ormit-demo [more options]
#
# Further options (--record-frames=screen, --record-aspect=4:3) go to every
# recording.
set -euo pipefail

program=${1:?"Usage: scripts/record-size-check.sh ORMIT-DEMO [OPTION]..."}
shift
command -v gifsicle >/dev/null || { echo "record-size-check: gifsicle is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for scale in 1 2; do
    for ending in gif png webp webm; do
        file="$work/cycle-$scale.$ending"
        if "$program" --display=headless --keys='\r' --record="$file" --record-scale="$scale" "$@" 2>/dev/null; then
            printf 'scale %s %-5s %9d bytes\n' "$scale" "$ending" "$(stat -c %s "$file")"
        else
            printf 'scale %s %-5s (not written by this build)\n' "$scale" "$ending"
        fi
    done
    gif="$work/cycle-$scale.gif"
    gifsicle -O3 "$gif" -o "$work/optimised-$scale.gif"
    ours=$(stat -c %s "$gif")
    theirs=$(stat -c %s "$work/optimised-$scale.gif")
    percent=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%+.1f", (a - b) * 100 / b }')
    printf 'scale %s gifsicle -O3 %9d bytes: the GIF is %s %%\n' "$scale" "$theirs" "$percent"
    awk -v a="$ours" -v b="$theirs" 'BEGIN { exit !(a > b * 1.05) }' && status=1
done
exit $status
