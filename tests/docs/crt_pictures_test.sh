#!/usr/bin/env bash
# docs/look-sharp.png and docs/look-crt.png are what crt_pictures makes from
# docs/still.png with this build, byte for byte (scripts/make-docs.sh makes
# them so).
#
# Usage: crt_pictures_test.sh PATH-TO-crt_pictures
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$1" "$root/docs/still.png" "$work/look-sharp.png" "$work/look-crt.png"
status=0
for name in look-sharp.png look-crt.png; do
    if ! cmp -s "$work/$name" "$root/docs/$name"; then
        echo "FAILED: docs/$name is not what crt_pictures makes of docs/still.png (run scripts/make-docs.sh)" >&2
        status=1
    fi
done
exit $status
