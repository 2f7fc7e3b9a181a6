#!/usr/bin/env bash
# Installs the Debian packages that are missing, as root directly, otherwise
# through sudo.
#
#   scripts/setup.sh            what building and running the program needs
#   scripts/setup.sh --package  that, and what making the Debian package needs
#   scripts/setup.sh --tests    all that, and what the tests, the fuzzing, the
#                               static checks, the package checks and the
#                               web page's tests add
#   scripts/setup.sh --web      what building the web page needs
set -euo pipefail
source "$(dirname "$0")/as-root.sh"

run_packages=(
  g++ cmake make pkg-config
  libpng-dev zlib1g-dev libgif-dev libwebp-dev libsdl2-dev libsixel-dev libvpx-dev
)
# dpkg-shlibdeps finds the Depends, cpack needs file, help2man makes the
# manual page.
package_packages=(
  dpkg-dev file help2man
)
test_packages=(
  python3 libgtest-dev libgmock-dev libbenchmark-dev libwebm-dev
  tmux xvfb openbox libgl1-mesa-dri imagemagick gifsicle webp apngdis ffmpeg python3-pil xterm kitty xdotool x11-apps x11-utils xdg-user-dirs
  strace
  clang libclang-rt-14-dev clang-tidy clang-format
  lintian man-db desktop-file-utils bash-completion appstream
  nodejs npm chromium-headless-shell iproute2 util-linux
)
web_packages=(
  emscripten
)

packages=("${run_packages[@]}")
case "${1:-}" in
  "") ;;
  --package) packages+=("${package_packages[@]}") ;;
  --tests) packages+=("${package_packages[@]}" "${test_packages[@]}" "${web_packages[@]}") ;;
  --web) packages=("${web_packages[@]}") ;;
  *)
    echo "Usage: scripts/setup.sh [--package|--tests|--web]" >&2
    exit 2
    ;;
esac

# What the installed packages provide counts as installed (a Node.js that
# brings its own npm, for one).
provided=" $(dpkg-query -W -f='${Status}|${Provides}\n' 2>/dev/null | sed -n 's/^install ok installed|//p' \
  | tr ',' '\n' | sed 's/(.*)//; s/ //g' | sort -u | tr '\n' ' ') "
missing=()
for package in "${packages[@]}"; do
  [[ $provided == *" $package "* ]] && continue
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: every package needed is installed" >&2
  exit 0
fi

if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null 2>&1; then
  echo "setup: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi
echo "setup: installing ${missing[*]} and what they need" >&2
echo "setup: reading the package lists" >&2
# Another apt (an unattended upgrade, a second set-up) may hold the lock for a while: wait for it.
lock=(-o DPkg::Lock::Timeout=600)
as_root apt-get "${lock[@]}" update -q
as_root env DEBIAN_FRONTEND=noninteractive apt-get "${lock[@]}" install -y --no-install-recommends "${missing[@]}"
echo "setup: done" >&2
