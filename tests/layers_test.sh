#!/usr/bin/env bash
# No include runs back up the layers: the core (screen, draw, demo) includes
# nothing of the platform or the front ends, the platform nothing of the
# front ends, and a back end nothing of another back end.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
failures=0
refuse() { # FOLDER PATTERN WHAT
    local found
    found=$(grep -rnE "^#include \"($2)" "$1" --include='*.cpp' --include='*.hpp' --include='*.in')
    if [ -n "$found" ]; then
        echo "FAILED: $3:" >&2
        echo "$found" >&2
        failures=$((failures + 1))
    fi
}
for core in screen draw demo; do
    refuse "src/$core" 'platform/|app/' "src/$core includes the platform or a front end"
done
refuse src/platform 'app/' "the platform includes a front end"
for backend in src/platform/*/; do
    name=$(basename "$backend")
    others=$(find src/platform -mindepth 1 -maxdepth 1 -type d ! -name "$name" ! -name record -printf '%f|' | sed 's/|$//')
    refuse "$backend" "platform/($others)/" "the back end $name includes another back end"
done
[ "$failures" -eq 0 ] || exit 1
echo "layers: no include runs back up"
