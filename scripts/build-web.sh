#!/usr/bin/env bash
# Builds the program as WebAssembly with Debian's emscripten (installed when
# missing), through CMake's web preset, into build-web/, and makes the static
# site in build-web/site/: the page, its script, the program's .js and .wasm,
# the icons, the web app manifest and the service worker that keeps them for
# visits without a network. Nothing is fetched from elsewhere, at build time
# or by the page; serve the folder with any static server, for example
#
#   python3 -m http.server -d build-web/site 8000
#
# The web build has the core, the shared platform part, the options and the
# web back end: no libraries but the standard one (no emscripten ports).
#
# ORMIT_WERROR=ON treats warnings as errors; ORMIT_JOBS sets the parallel
# compiles (default 4).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --web
# em++ runs its own helper scripts with the node on the path, which finds
# Debian's JavaScript modules only when told where they are.
export NODE_PATH=/usr/share/nodejs
cmake --preset web -DORMIT_WERROR="${ORMIT_WERROR:-OFF}" >/dev/null
if ! cmake --build --preset web -j"${ORMIT_JOBS:-4}"; then
  echo "build-web: the site was not made" >&2
  exit 1
fi
site=build-web/site
echo "build-web: the site is $PWD/$site ($(du -cb "$site"/* | tail -n1 | cut -f1) bytes)" >&2
