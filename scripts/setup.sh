#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing:
# as root directly, otherwise through sudo.
set -euo pipefail

packages=(
  g++ cmake make pkg-config python3
  libpng-dev libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libgif-dev
  tmux xvfb imagemagick
  clang libclang-rt-14-dev clang-tidy clang-format
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "setup: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi
echo "setup: installing ${missing[*]}" >&2
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
