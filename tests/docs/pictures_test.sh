#!/usr/bin/env bash
# The pictures of docs/ are what scripts/make-docs.sh makes with this build,
# byte for byte, and the README shows the very commands the script runs.
# The web page's screenshot comes from a browser and is not compared. A
# picture in a format this build does not write is skipped (exit status 77).
#
# Usage: pictures_test.sh PATH-TO-ormit-demo
# ORMIT_WITH_PNG and ORMIT_WITH_GIF (1 or 0) say which formats the build writes.
set -uo pipefail

program=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
# What this build makes stays here for a look when it differs.
made=$PWD/made
rm -rf "$made"
mkdir -p "$made"
failures=0

fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

listed=$("$root/scripts/make-docs.sh" --list)
shown=$(grep -E '^ormit-demo .*docs/' "$root/README.md")
while read -r command; do
    grep -qxF -- "$command" <<<"$shown" || fail "the README does not show scripts/make-docs.sh's command: $command"
done <<<"$listed"
while read -r command; do
    grep -qxF -- "$command" <<<"$listed" || fail "the README shows a command scripts/make-docs.sh does not run: $command"
done <<<"$shown"

names=()
skipped=()
while read -r command; do
    name=$(grep -oE 'docs/[^ ]+' <<<"$command" | head -n1)
    name=${name#docs/}
    case $name in
        *.png) [ "${ORMIT_WITH_PNG:-1}" = 1 ] && names+=("$name") || skipped+=("$name (this build writes no PNG)") ;;
        *.gif) [ "${ORMIT_WITH_GIF:-1}" = 1 ] && names+=("$name") || skipped+=("$name (this build writes no GIF)") ;;
        *) fail "scripts/make-docs.sh makes $name, of a format this test does not know" ;;
    esac
done <<<"$listed"

if [ ${#names[@]} -gt 0 ]; then
    "$root/scripts/make-docs.sh" --no-web-page "$program" "$made" "${names[@]}" 2>/dev/null \
        || fail "scripts/make-docs.sh --no-web-page $program did not finish"
fi
for name in "${names[@]}"; do
    if [ ! -f "$made/$name" ]; then
        fail "scripts/make-docs.sh made no $name"
    elif ! cmp -s "$made/$name" "$root/docs/$name"; then
        fail "docs/$name is not what the program makes now ($made/$name): run scripts/make-docs.sh and commit docs/"
    fi
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "docs/: ${#names[@]} pictures as the program makes them"
if [ ${#skipped[@]} -gt 0 ]; then
    printf 'skipped: %s\n' "${skipped[@]}"
    exit 77
fi
