#!/usr/bin/env bash
# Makes every picture of docs/ that the README shows: the shots and
# recordings with the program itself, by the very commands the README gives
# for them (run in a scratch folder, where docs/ is the folder they go to),
# the window's two looks, drawn from the still picture by the tests' helper
# crt_pictures, and the screenshots of the web page, taken in headless Chromium by
# tests/web/measure.mjs and, on a phone, tests/web/phone.test.mjs from the
# site that scripts/build-web.sh builds.
#
#   scripts/make-docs.sh [--no-web-page] [PROGRAM] [FOLDER] [NAME]...
#   scripts/make-docs.sh --list
#
# PROGRAM is the ormit-demo to run; without it the program alone is built
# into build-demo/ (Release) first. FOLDER is where the pictures go (default
# docs/). NAMEs, such as still.png, make only those pictures. The program's pictures depend on nothing but the program, so the
# same program makes the same bytes; the web page's screenshot depends on the
# browser and is left out with --no-web-page. --list prints the program's
# commands as the README shows them, one a line.
#
# ORMIT_JOBS sets the parallel compiles (default 4).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# The options of each of the program's pictures, written as in the README.
commands=(
  "--display=headless --keys='\r' --monitor=green --files-look=monitor --shot-aspect=4:3 --shot=1:docs/monitor-green.png"
  "--display=headless --keys='\r' --monitor=amber --files-look=monitor --shot-aspect=4:3 --shot=1:docs/monitor-amber.png"
  "--display=headless --keys='\r' --monitor=white --files-look=monitor --shot-aspect=4:3 --shot=1:docs/monitor-white.png"
  "--display=headless --keys='\r' --palette=dark-yellow --files-look=monitor --shot-aspect=4:3 --shot=1:docs/palette-dark-yellow.png"
  "--display=headless --keys='\r' --record=docs/cycle.gif"
  "--display=headless --keys='\r' --shot=1:docs/still.png"
  "--display=headless --keys='\r' --record=docs/cycle-4x3.gif --record-aspect=4:3"
)

if [ "${1:-}" = --list ]; then
  printf 'ormit-demo %s\n' "${commands[@]}"
  exit 0
fi
web_page=yes
if [ "${1:-}" = --no-web-page ]; then
  web_page=no
  shift
fi
jobs=${ORMIT_JOBS:-4}
if [ $# -ge 1 ]; then
  program=$(realpath "$1")
else
  echo "make-docs: building the program into build-demo/" >&2
  cmake -S "$root" -B "$root/build-demo" -DCMAKE_BUILD_TYPE=Release -DORMIT_BUILD_TESTS=OFF \
    -DORMIT_BUILD_BENCH=OFF -DORMIT_BUILD_FUZZ=OFF >/dev/null
  cmake --build "$root/build-demo" -j"$jobs" --target ormit-demo >/dev/null
  program=$root/build-demo/src/app/ormit-demo
fi
mkdir -p "${2:-$root/docs}"
out=$(realpath "${2:-$root/docs}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# wanted NAME: whether NAME is to be made.
names=("${@:3}")
wanted() {
  [ ${#names[@]} -eq 0 ] && return 0
  local name
  for name in "${names[@]}"; do
    [ "$name" = "$1" ] && return 0
  done
  return 1
}

mkdir "$work/docs"
for options in "${commands[@]}"; do
  [[ $options =~ docs/([^ ]*) ]] || continue
  if wanted "${BASH_REMATCH[1]}"; then
    # The options are this script's own, quoted as a shell reads them.
    words=()
    eval "words=($options)"
    (cd "$work" && "$program" "${words[@]}")
  fi
done
shopt -s nullglob
for file in "$work"/docs/*; do
  mv "$file" "$out/"
  echo "make-docs: $out/$(basename "$file")" >&2
done

# The window's two looks side by side: crt_pictures (a helper of the tests'
# build, or ORMIT_CRT_PICTURES) draws docs/still.png with the window's own
# code, sharp and as a picture tube, and crops both at one pixel a pixel.
if wanted look-sharp.png || wanted look-crt.png; then
  helper=${ORMIT_CRT_PICTURES:-$root/build-tests/tests/docs/crt_pictures}
  if [ -x "$helper" ]; then
    "$helper" "$out/still.png" "$out/look-sharp.png" "$out/look-crt.png"
    echo "make-docs: $out/look-sharp.png $out/look-crt.png" >&2
  else
    echo "make-docs: look-sharp.png and look-crt.png left as they are: no $helper (build the tests)" >&2
  fi
fi

if [ "$web_page" = yes ] && { wanted web-page.png || wanted web-phone.png; }; then
  ORMIT_JOBS=$jobs "$root/scripts/build-web.sh"
  # The server and the browser in a network namespace of their own.
  netns=(unshare -n)
  [ "$(id -u)" -ne 0 ] && netns=(unshare -rn)
  if wanted web-page.png; then
    # shellcheck disable=SC2016 # $1 is the inner shell's
    (cd "$root" && "${netns[@]}" sh -c 'ip link set lo up && exec node tests/web/measure.mjs --screenshot="$1"' \
      sh "$work/web-page.png")
    mv "$work/web-page.png" "$out/web-page.png"
    echo "make-docs: $out/web-page.png" >&2
  fi
  if wanted web-phone.png; then
    # The phone's test takes it, at the prompt with the Return and No buttons.
    (cd "$root" && ORMIT_PHONE_SHOT="$work/web-phone.png" "${netns[@]}" sh -c 'ip link set lo up &&
      exec node --test --test-name-pattern="Return button" tests/web/phone.test.mjs' >/dev/null)
    mv "$work/web-phone.png" "$out/web-phone.png"
    echo "make-docs: $out/web-phone.png" >&2
  fi
fi
