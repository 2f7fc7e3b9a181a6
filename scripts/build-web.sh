#!/usr/bin/env bash
# Builds the program as WebAssembly with Debian's emscripten (installed when
# missing) into build-web/, and makes the static site in build-web/site/: the
# page, its script, the program's .js and .wasm, the icons, the web app
# manifest and the service worker that keeps them for visits without a
# network. Nothing is fetched from elsewhere, at build time or by the page;
# serve the folder with any static server, for example
#
#   python3 -m http.server -d build-web/site 8000
#
# The web build has the core, the shared platform part and the web back end:
# no libraries but the standard one (no emscripten ports).
#
# ORMIT_WERROR=ON treats warnings as errors; ORMIT_JOBS sets the parallel
# compiles (default 4).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --web
# em++ runs its own helper scripts with the node on the path, which finds
# Debian's JavaScript modules only when told where they are.
export NODE_PATH=/usr/share/nodejs
out=build-web
jobs=${ORMIT_JOBS:-4}
mkdir -p "$out/obj" "$out/site"

sources=(
  src/screen/*.cpp src/draw/*.cpp src/demo/*.cpp
  src/platform/clock.cpp src/platform/files.cpp src/platform/font_data.cpp src/platform/frame.cpp src/platform/host.cpp
  src/platform/key_queue.cpp src/platform/utf8.cpp
  src/app/key_script.cpp src/app/values.cpp
  src/platform/web/web.cpp src/platform/web/web_main.cpp
)
compile_flags=(-std=c++20 -O2 -fexceptions -Isrc
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow)
[ "${ORMIT_WERROR:-OFF}" = ON ] && compile_flags+=(-Werror)
# The core blocks in its own loop; Asyncify lets it hand the thread to the
# browser whenever it sleeps or waits for a key, and resume there.
link_flags=(-O2 -fexceptions -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sMODULARIZE -sEXPORT_NAME=createOrmitDemo -sENVIRONMENT=web,node
  -sINITIAL_MEMORY=16777216 -sALLOW_MEMORY_GROWTH=0 -sEXPORTED_RUNTIME_METHODS=UTF8ToString)

objects=()
for source in "${sources[@]}"; do
  objects+=("$out/obj/$(echo "${source#src/}" | tr / _).o")
done
echo "build-web: compiling ${#sources[@]} files" >&2
rm -f "${objects[@]}"
export ORMIT_WEB_FLAGS="${compile_flags[*]}"
if ! for i in "${!sources[@]}"; do printf '%s\0%s\0' "${sources[$i]}" "${objects[$i]}"; done \
  | xargs -0 -n2 -P"$jobs" sh -c 'exec em++ $ORMIT_WEB_FLAGS -c "$1" -o "$2"' sh; then
  echo "build-web: a file did not compile" >&2
  exit 1
fi
em++ "${link_flags[@]}" "${objects[@]}" -o "$out/ormit-demo.js"

site=$out/site
rm -rf "$site"
mkdir -p "$site"
cp "$out/ormit-demo.js" "$out/ormit-demo.wasm" src/platform/web/index.html src/platform/web/page.js \
  src/platform/web/manifest.webmanifest "$site/"
cp packaging/icons/ormit-demo-64.png "$site/icon.png"
cp packaging/icons/ormit-demo-128.png "$site/icon-128.png"
# The service worker keeps the files of this build under a name made of
# their contents, so that a visitor gets all of a new build or none of it.
version=$(cat "$site"/* | sha256sum | cut -c1-16)
sed "s/@VERSION@/ormit-demo-$version/" src/platform/web/service-worker.js >"$site/service-worker.js"
echo "build-web: the site is $PWD/$site ($(du -cb "$site"/* | tail -n1 | cut -f1) bytes)" >&2
