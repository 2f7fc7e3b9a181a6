#!/usr/bin/env bash
# A recording cut off by kill -9: what the killed run leaves under the
# temporary name, renamed as the README says, decodes in the common tools up
# to its last frame, every frame of it, in its colours.
# Usage: killed_recording_test.sh PATH-TO-ormit-demo
# ORMIT_WITH_WEBP=1 when the build writes WebP, ORMIT_WITH_VIDEO=1 when it
# writes WebM. Exit status 77 (skipped) when
# a decoder is missing (scripts/setup.sh --tests installs them).
set -uo pipefail

# shellcheck source=tests/support/script.sh
. "$(dirname "$0")/../support/script.sh"
program_under_test "$1"
find_python_with_pil

# One function a decoder: each prints the number of frames in FILE and fails
# when a frame does not decode or the decoder says anything on stderr.
gifsicle_frames() {
    gifsicle --unoptimize "$1" -o /dev/null 2>"$work/said" && [ ! -s "$work/said" ] \
        && gifsicle --info "$1" | sed -n 's/^\* .* \([0-9]\+\) images\?$/\1/p'
}
imagemagick_frames() {
    convert "$1" null: 2>"$work/said" && [ ! -s "$work/said" ] \
        && identify -format '%n\n' "$1" | head -n 1
}
webpmux_frames() {
    webpmux -info "$1" 2>"$work/said" | sed -n 's/^Number of frames: *//p'
}
apngdis_frames() { # writes the frames as files beside the one it reads
    local folder=$work/apngdis
    rm -rf "$folder" && mkdir "$folder" && cp "$1" "$folder/" \
        && apngdis "$folder/$(basename "$1")" >/dev/null 2>"$work/said" && [ ! -s "$work/said" ] \
        && find "$folder" -name 'apngframe*.png' | wc -l
}
# The frames ffmpeg decodes; a frame cut off shows as an error.
ffmpeg_frames() {
    ffmpeg -v error -i "$1" -f framecrc -fps_mode passthrough - 2>"$work/said" | grep -vc '^#' \
        && [ ! -s "$work/said" ]
}
# Pillow reads acTL for the number of frames of an APNG, and takes one that
# holds none for a plain PNG (with a warning). A frame that shows but one
# colour is the picture of a colour table not yet written.
pillow_frames() {
    "$python" -W error::UserWarning - "$1" 2>"$work/said" <<'EOF'
import sys
from PIL import Image

with Image.open(sys.argv[1]) as image:
    frames = getattr(image, "n_frames", 1)
    for frame in range(frames):
        image.seek(frame)
        image.load()
        if frame == 0 and len(image.convert("RGB").getcolors(1 << 24)) < 2:
            sys.exit("the first frame shows one colour")
print(frames)
EOF
}

missing=()
command -v gifsicle >/dev/null || missing+=(gifsicle)
command -v convert >/dev/null && command -v identify >/dev/null || missing+=(imagemagick)
command -v webpmux >/dev/null || missing+=(webp)
command -v apngdis >/dev/null || missing+=(apngdis)
[ -n "$python" ] || missing+=(python3-pil)
command -v ffmpeg >/dev/null || missing+=(ffmpeg)
if [ ${#missing[@]} -gt 0 ]; then
    echo "skipped: missing ${missing[*]} (scripts/setup.sh --tests installs them)"
    exit 77
fi

# Format, then the decoders that read it. ImageMagick shows an APNG's first
# frame alone, and webpmux reads the container without decoding.
cases=(
    "gif gifsicle imagemagick pillow"
    "png apngdis pillow"
    "webp webpmux imagemagick pillow"
    "webm ffmpeg"
)
for case in "${cases[@]}"; do
    read -r format decoders <<<"$case"
    if [ "$format" = webp ] && [ "${ORMIT_WITH_WEBP:-0}" != 1 ]; then
        continue
    fi
    if [ "$format" = webm ] && [ "${ORMIT_WITH_VIDEO:-0}" != 1 ]; then
        continue
    fi
    target=$work/killed.$format
    "$program" --display=headless --speed=original --keys='\r' --record="$target" >/dev/null 2>&1 &
    pid=$!
    temporary=$target.tmp$pid
    # Many frames in, on a generous deadline.
    for _ in $(seq 1200); do
        [ "$(stat -c %s "$temporary" 2>/dev/null || echo 0)" -ge 16384 ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -KILL "$pid"
    { wait "$pid"; } 2>/dev/null # without the shell's line on the killed job
    status=$?
    [ "$status" = 137 ] || fail "$format: the run ended with status $status before it was killed"
    if ! mv "$temporary" "$target"; then
        fail "$format: the killed run left no $(basename "$temporary")"
        continue
    fi
    counts=()
    for decoder in $decoders; do
        if ! frames=$("${decoder}_frames" "$target") || [ -z "$frames" ]; then
            fail "$format: $decoder cannot read what the killed run left: $(tail -c 300 "$work/said")"
            continue
        fi
        [ "$frames" -ge 1 ] || fail "$format: $decoder finds no frame in what the killed run left"
        counts+=("$decoder $frames")
    done
    [ "$(printf '%s\n' "${counts[@]}" | awk '{ print $2 }' | sort -u | wc -l)" -le 1 ] \
        || fail "$format: the decoders find different numbers of frames: ${counts[*]}"
    echo "$format: ${counts[*]}"
    rm -f "$target"
done

[ "$failures" = 0 ] || exit 1
