#!/usr/bin/env bash
# Installs what is missing, builds, and starts the demonstration.
# Options are passed on to the program (see ormit-demo --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DORMIT_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
exec build/src/app/ormit-demo "$@"
