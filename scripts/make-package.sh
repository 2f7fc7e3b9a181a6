#!/usr/bin/env bash
# Makes the Debian package ormit-demo_VERSION_ARCH.deb from a Release build,
# after installing what that needs when it is missing (scripts/setup.sh
# --package), and checks that it has its Depends and its manual page.
#
#   scripts/make-package.sh [--install] [FOLDER]
#
# FOLDER is the build folder (build-release unless given); the package is
# made in it. --install then installs it with apt, as root directly,
# otherwise through sudo, fetching what it depends on.
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
source "$project/scripts/as-root.sh"
install=false
build=
for argument in "$@"; do
  case $argument in
    --install) install=true ;;
    -*) echo "Usage: scripts/make-package.sh [--install] [FOLDER]" >&2; exit 2 ;;
    *) build=$argument ;;
  esac
done
build=$(realpath -m "${build:-$project/build-release}")
jobs=${ORMIT_JOBS:-$(nproc)}

"$project/scripts/setup.sh" --package
cmake -S "$project" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORMIT_BUILD_TESTS=OFF -DORMIT_BUILD_BENCH=OFF \
  -DORMIT_BUILD_FUZZ=OFF >/dev/null
cmake --build "$build" -j"$jobs"
rm -f "$build"/ormit-demo_*.deb
(cd "$build" && cpack -G DEB)
package=$(ls "$build"/ormit-demo_*.deb)

# Without dpkg-shlibdeps or help2man cpack still makes a package, one that
# would install without its libraries or its manual page.
[ -n "$(dpkg-deb -f "$package" Depends)" ] || { echo "make-package: $package has no Depends" >&2; exit 1; }
contents=$(dpkg-deb -c "$package")
grep -q '/usr/share/man/man1/ormit-demo\.1\.gz$' <<<"$contents" \
  || { echo "make-package: $package has no manual page" >&2; exit 1; }
echo "make-package: made $package" >&2

if $install; then
  # apt takes a local package by its path, which must not look like a name.
  as_root apt-get -o DPkg::Lock::Timeout=600 install -y "$package"
fi
