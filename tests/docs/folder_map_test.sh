#!/usr/bin/env bash
# The README's folder map names every folder of the sources (the seeds and
# past findings of each fuzz target are named by their parent folder).
#
# Usage: folder_map_test.sh
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
map=$(sed -n '/^## How it is built$/,/^## /p' README.md)
missing=0
for folder in $(find src tests bench fuzz cmake packaging scripts docs .ci -type d \
    -not -path 'fuzz/corpus/*' -not -path 'fuzz/regressions/*' -not -path 'tests/web/node_modules*' | sort); do
    if ! grep -qF -- "$folder/" <<<"$map"; then
        echo "FAILED: the README's folder map does not name $folder/" >&2
        missing=$((missing + 1))
    fi
done
[ "$missing" -eq 0 ] || exit 1
echo "folder map: every folder named"
