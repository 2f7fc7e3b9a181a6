#!/usr/bin/env bash
# Installs the Debian packages that are missing, as root directly, otherwise
# through sudo.
#
#   scripts/setup.sh           what building and running the program needs
#   scripts/setup.sh --tests   that, and what the tests, the fuzzing, the
#                              static checks and the package checks add
set -euo pipefail

run_packages=(
  g++ cmake make pkg-config
  libpng-dev libgif-dev libsdl2-dev libsixel-dev
)
test_packages=(
  python3 libgtest-dev libgmock-dev libbenchmark-dev
  tmux xvfb imagemagick xterm kitty xdotool x11-apps
  clang libclang-rt-14-dev clang-tidy clang-format
  dpkg-dev file lintian help2man man-db desktop-file-utils bash-completion
)

packages=("${run_packages[@]}")
case "${1:-}" in
  "") ;;
  --tests) packages+=("${test_packages[@]}") ;;
  *)
    echo "Usage: scripts/setup.sh [--tests]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: every package needed is installed" >&2
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "setup: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi
echo "setup: installing ${missing[*]} and what they need" >&2
echo "setup: reading the package lists" >&2
"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
echo "setup: done" >&2
