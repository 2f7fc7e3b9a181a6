#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
werror=OFF
[ "${CI:-}" = true ] && werror=ON
jobs=$(nproc)

cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORMIT_BUILD_TESTS=ON -DORMIT_BUILD_BENCH=ON -DORMIT_WERROR=$werror
cmake --build build-tests -j"$jobs"
ctest --test-dir build-tests --output-on-failure -j"$jobs"
