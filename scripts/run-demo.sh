#!/usr/bin/env bash
# Installs what building and running need when it is missing, builds the
# program alone (no tests) in build-demo/ of the project's folder, and starts
# the demonstration. Options are passed on to the program (see ormit-demo
# --help); the names of files in them are read from the folder it is run in.
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
"$project/scripts/setup.sh"
echo "run-demo: building into $project/build-demo/" >&2
cmake -S "$project" -B "$project/build-demo" -DCMAKE_BUILD_TYPE=Release -DORMIT_BUILD_TESTS=OFF \
  -DORMIT_BUILD_BENCH=OFF -DORMIT_BUILD_FUZZ=OFF
cmake --build "$project/build-demo" -j"$(nproc)" --target ormit-demo
echo "run-demo: the program is $project/build-demo/src/app/ormit-demo" >&2
exec "$project/build-demo/src/app/ormit-demo" "$@"
