#!/usr/bin/env bash
# Draws the program's icons from its own still picture: the disc with its
# stand, cut out of the picture, its outside made transparent, shown in the
# 4:3 shape of the original screen and point-sampled (no blur) to 16, 32, 48,
# 64 and 128 pixels; and the whole still picture at 640 x 480.
#
# Usage: scripts/make-icons.sh PATH-TO-ormit-demo   (writes packaging/icons/)
set -euo pipefail
program=$(realpath "$1")
cd "$(dirname "$0")/.."
out=packaging/icons
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$program" --display=headless --keys='\r' --shot=1:"$work/still.png"

# PNG files that depend on nothing but the pixels.
png=(-strip -define 'png:exclude-chunks=date,time')

# The disc and its stand fill x 50..213, y 43..126 of the 320 x 200 picture.
# A pixel of the picture is 1.2 times as tall as wide on the 4:3 screen, so
# the 164 x 84 cut shows as 164 x 101.
convert "$work/still.png" -crop 164x84+50+43 +repage -alpha set \
    -fill none -fuzz 0 -draw 'color 0,0 floodfill' -draw 'color 0,83 floodfill' \
    -draw 'color 163,0 floodfill' -draw 'color 163,83 floodfill' "PNG32:$work/disc.png"
for size in 16 32 48 64 128; do
    height=$(((size * 101 + 82) / 164))
    convert "$work/disc.png" -filter point -resize "${size}x${height}!" \
        -background none -gravity center -extent "${size}x${size}" "${png[@]}" "PNG32:$out/ormit-demo-$size.png"
done
convert "$work/still.png" -filter point -resize '640x480!' "${png[@]}" "$out/still-640x480.png"
ls -l "$out"
