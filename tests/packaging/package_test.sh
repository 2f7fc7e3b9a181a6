#!/usr/bin/env bash
# Makes the Debian package from a Release build and checks it as it will be
# installed: lintian finds nothing to report, the program unpacked from it
# runs and draws the same still picture as the build's own, the manual page
# renders, the desktop entry is valid and the bash completion completes.
#
# Usage: tests/packaging/package_test.sh BUILD-FOLDER [JOBS]
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
build=$1
jobs=${2:-4}
# shellcheck source=tests/support/script.sh
. tests/support/script.sh

# Made as the README says, which also checks its Depends and manual page.
ORMIT_JOBS=$jobs scripts/make-package.sh "$build" || exit 1
package=$(ls "$build"/ormit-demo_*.deb)
version=$(dpkg-deb -f "$package" Version)
[ "$(basename "$package")" = "ormit-demo_${version}_$(dpkg --print-architecture).deb" ] \
    || fail "the package is named $(basename "$package")"

# Every tag lintian knows, down to the informational ones, is reported.
if lintian --pedantic --info --fail-on error,warning "$package" >"$work/lintian.log" 2>&1; then
    echo "lintian: $(grep -cE '^[EWIP]: ' "$work/lintian.log") tag(s)"
else
    fail "lintian: $(cat "$work/lintian.log")"
fi
grep -E '^[EWIP]: ' "$work/lintian.log"

root=$work/root
dpkg -x "$package" "$root"
program=$root/usr/bin/ormit-demo
for file in usr/share/man/man1/ormit-demo.1.gz usr/share/applications/ormit-demo.desktop \
    usr/share/bash-completion/completions/ormit-demo usr/share/doc/ormit-demo/copyright \
    usr/share/metainfo/ormit-demo.metainfo.xml \
    usr/share/doc/ormit-demo/changelog.gz usr/lib/ormit-demo/modules/ormit-window.so; do
    [ -f "$root/$file" ] || fail "the package holds no $file"
done
for size in 16 32 48 64 128; do
    icon=$root/usr/share/icons/hicolor/${size}x$size/apps/ormit-demo.png
    [ "$(identify -format '%wx%h' "$icon" 2>&1)" = "${size}x$size" ] || fail "no ${size}x$size icon"
done

# The program unpacked finds the window's module beside it: without a
# desktop it says there is none, not that the module is missing.
said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --display=window 2>&1)
case $said in
    *"no desktop"* | *"cannot open a window"*) ;;
    *) fail "the unpacked program opening a window says '$said'" ;;
esac
case $said in *"module"*) fail "the unpacked program does not find its window module: $said" ;; esac

# The version the package carries is the program's.
got=$("$program" --version)
[ "$got" = "ormit-demo $version" ] || fail "--version says '$got', the package $version"

"$program" --display=headless --keys='\r' --shot=1:"$work/installed.png" || fail "the installed program failed"
"$build/src/app/ormit-demo" --display=headless --keys='\r' --shot=1:"$work/built.png"
cmp -s "$work/installed.png" "$work/built.png" || fail "the installed program draws another still picture"

# The manual page renders without a warning and has the usual sections.
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/man1/ormit-demo.1.gz" \
    >"$work/man.txt" 2>"$work/man.err"
[ ! -s "$work/man.err" ] || fail "man: $(cat "$work/man.err")"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS'; do
    grep -q "^$section\$" "$work/man.txt" || fail "the manual page has no $section"
done

# Each option of --help is an entry of its own: its tag holds the option
# alone (help2man runs the text into the tag after a single blank).
zcat "$root/usr/share/man/man1/ormit-demo.1.gz" >"$work/page.1"
tags=$(sed -n '/^\.SH OPTIONS/,/^\.SH /{/^\.TP/{n;p}}' "$work/page.1")
[ "$(echo "$tags" | grep -c '^\\fB\\-')" -eq "$("$program" --help | grep -cE '^  -')" ] \
    || fail "the manual page's options are not the help's: $tags"
running=$(echo "$tags" | sed 's/, \\fB/\\fB/' | grep ' ')
[ -z "$running" ] || fail "options of the manual page run into their text: $running"
# Every variable of the environment that the program reads is described.
sed -n '/^ENVIRONMENT$/,/^[A-Z]/p' "$work/man.txt" >"$work/environment.txt"
for name in $(grep -rhoE '(getenv|has_value)\("[A-Z_]+"\)' src | grep -oE '[A-Z_]{2,}' | sort -u); do
    grep -qw -- "$name" "$work/environment.txt" || fail "the manual page's ENVIRONMENT lacks $name"
done

desktop-file-validate "$root/usr/share/applications/ormit-demo.desktop" || fail "desktop-file-validate"

# What software centres read: valid, and naming the licence, the desktop
# entry and the release the changelog names.
metainfo=$root/usr/share/metainfo/ormit-demo.metainfo.xml
appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.log" 2>&1 \
    || fail "appstreamcli: $(cat "$work/appstream.log")"
for wanted in "<project_license>MIT</project_license>" ">ormit-demo.desktop</launchable>" \
    "<release version=\"$version\" date=\"$(dpkg-parsechangelog -l packaging/changelog -S Date | date -f - -u +%F)\"/>"; do
    grep -qF "$wanted" "$metainfo" || fail "the metainfo has no $wanted"
done
grep -q '^License: Expat' "$root/usr/share/doc/ormit-demo/copyright" || fail "the copyright file names no licence"

# completions LINE: what the completion offers for the last word of LINE,
# and "(nospace)" when it asks bash to add no blank after it. Called here
# rather than from bash's completion, where compopt alone can work: a stand-in
# notes what it is asked.
completions() {
    bash --norc -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"
        complete -p ormit-demo | grep -q " -F _ormit_demo " || echo "(not registered)"
        compopt() { [ "$*" = "-o nospace" ] && echo "(nospace)"; }
        COMP_LINE=$2
        COMP_POINT=${#COMP_LINE}
        # Split as bash splits: = and : are words of their own.
        read -ra COMP_WORDS <<<"$(sed "s/[=:]/ & /g" <<<"$COMP_LINE")"
        [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        _ormit_demo ormit-demo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' \
        completion "$root/usr/share/bash-completion/completions/ormit-demo" "$1" 2>&1
}
expect_completion() { # LINE EXPECTED
    local got
    got=$(completions "$1" | tr '\n' ' ')
    [ "$got" = "$2 " ] || fail "completing '$1' offers '$got', expected '$2'"
}
expect_completion "ormit-demo --dis" "(nospace) --display="
expect_completion "ormit-demo --ve" "--version"
expect_completion "ormit-demo --record-sc" "(nospace) --record-scale="
expect_completion "ormit-demo --record-start=st" "still"
expect_completion "ormit-demo --display=he" "headless"
expect_completion "ormit-demo --aspect=4" "4:3"
expect_completion "ormit-demo --shot=e" "(nospace) end:"
expect_completion "ormit-demo --terminal-g" "(nospace) --terminal-graphics="
expect_completion "ormit-demo --terminal-graphics=s" "sixel"
expect_completion "ormit-demo --colours=2" "256 24bit"
expect_completion "ormit-demo --crt=o" "on off"
expect_completion "ormit-demo --com" "(nospace) --completion="

if [ "$failures" -ne 0 ]; then
    echo "$failures packaging check(s) failed" >&2
    exit 1
fi
echo "package: $(basename "$package") checked"
