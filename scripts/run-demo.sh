#!/usr/bin/env bash
# Installs what building and running need when it is missing, builds the
# program alone (no tests) in build-demo/, and starts the demonstration.
# Options are passed on to the program (see ormit-demo --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
echo "run-demo: building into build-demo/" >&2
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DORMIT_BUILD_TESTS=OFF -DORMIT_BUILD_BENCH=OFF -DORMIT_BUILD_FUZZ=OFF
cmake --build build-demo -j"$(nproc)" --target ormit-demo
echo "run-demo: the program is $PWD/build-demo/src/app/ormit-demo" >&2
exec build-demo/src/app/ormit-demo "$@"
