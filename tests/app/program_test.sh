#!/usr/bin/env bash
# Runs the program headless and checks what it shows, what it writes and how
# it ends. Usage: program_test.sh PATH-TO-ormit-demo
set -uo pipefail

# shellcheck source=tests/support/script.sh
. "$(dirname "$0")/../support/script.sh"
program_under_test "$1"

# run NAME ARGS...: runs the program, keeping its status, stdout and stderr.
run() {
    local name=$1
    shift
    "$program" "$@" >"$work/$name.out" 2>"$work/$name.err"
    echo $? >"$work/$name.status"
}

expect_status() { # NAME STATUS
    local got
    got=$(cat "$work/$1.status")
    [ "$got" = "$2" ] || fail "$1: exit status $got, expected $2 ($(head -c 300 "$work/$1.err"))"
}

expect_line() { # WHAT FILE LINE-NUMBER TEXT
    local got
    got=$(sed -n "$3p" "$2")
    [ "$got" = "$4" ] || fail "$1: line $3 is '$got', expected '$4'"
}

expect_in() { # WHAT FILE TEXT
    grep -qF -- "$3" "$2" || fail "$1: '$3' not in $(basename "$2"): $(head -c 300 "$2")"
}

expect_said() { # NAME LINE... : what the run wrote on stderr, line by line; nothing on stdout
    local want
    want=$(printf '%s\n' "${@:2}")
    [ "$(cat "$work/$1.err")" = "$want" ] || fail "$1: stderr is '$(cat "$work/$1.err")', expected '$want'"
    [ ! -s "$work/$1.out" ] || fail "$1: wrote to stdout: $(head -c 300 "$work/$1.out")"
}

# The width and bit depth of a PNG, from its header.
png_shape() {
    od -An -tu1 -j16 -N9 "$1" | awk '{ print $3 * 256 + $4, $9 }'
}

prompt='   Demo program. Return or No?'

# N at the first prompt: the text screen keeps the prompt and the answer.
run quit --display=headless --keys='N\r' --shot=end:"$work/quit.txt" --shot=end:"$work/quit.png"
expect_status quit 0
expect_line quit "$work/quit.txt" 10 "$prompt N"
expect_line quit "$work/quit.txt" 1 ""
[ "$(wc -l <"$work/quit.txt")" = 25 ] || fail "quit: the text shot has not 25 rows"
[ "$(png_shape "$work/quit.png")" = "640 4" ] || fail "quit: text screen PNG is $(png_shape "$work/quit.png")"

# Lower-case n and blanks before it end the program too.
run quit_lower --display=headless --keys='  n\r' --shot=end:"$work/quit_lower.txt"
expect_status quit_lower 0
expect_line quit_lower "$work/quit_lower.txt" 10 "$prompt   n"

# Any other answer: one cycle, then the prompt again on the graphics screen,
# where the keyboard closes.
run hello --display=headless --keys='Hello\r' --shot=end:"$work/hello.txt" --shot=end:"$work/hello.png"
expect_status hello 0
expect_line hello "$work/hello.txt" 10 "$prompt"
[ "$(png_shape "$work/hello.png")" = "320 2" ] || fail "hello: graphics PNG is $(png_shape "$work/hello.png")"
expect_said hello "ormit-demo: shot written to $work/hello.txt, 40 × 25 characters" \
    "ormit-demo: shot written to $work/hello.png, 320 × 200 pixels"

# The README's first example: the file is named as given, with its size.
(cd "$work" && run readme --display=headless --keys='\r' --shot=1:scene.png)
expect_status readme 0
expect_said readme "ormit-demo: shot written to scene.png, 320 × 200 pixels"
[ "$(png_shape "$work/scene.png")" = "320 2" ] || fail "readme: the still picture is $(png_shape "$work/scene.png")"

# Keys typed ahead answer the next prompt.
run ahead --display=headless --keys='x\rN\r' --shot=end:"$work/ahead.txt"
expect_status ahead 0
expect_line ahead "$work/ahead.txt" 10 "$prompt N"

# A closed keyboard at the first prompt ends with status 0.
run closed --display=headless --keys='ab' --shot=end:"$work/closed.txt"
expect_status closed 0
expect_line closed "$work/closed.txt" 10 "$prompt ab"

# CGASNOWCHK changes nothing that can be seen.
CGASNOWCHK=F run snow --display=headless --keys='Hello\r' --shot=end:"$work/snow.png"
expect_status snow 0
cmp -s "$work/snow.png" "$work/hello.png" || fail "snow: CGASNOWCHK=F changed the picture"

# Bad command lines: what is wrong and a usage line on stderr, status 2,
# before anything starts.
bad=(--bogus --display=nowhere --display= --speed=0 --speed=fast --shot=0:a.png --shot=1:a.gif --shot=end:
    "--display=headless --keys=\\q" "--display=headless --keys=\\x4"
    --record=a.jpg --record= --record-scale=0 --record-scale=9 --record-aspect=8:5 --record-frames=all
    --record-start=end --shot-aspect=wide --aspect=wide --scale=0 --scale=13)
i=0
for arguments in "${bad[@]}"; do
    i=$((i + 1))
    # shellcheck disable=SC2086 # the arguments are split on purpose
    run "bad$i" $arguments --shot=end:"$work/bad$i.txt"
    expect_status "bad$i" 2
    expect_in "bad$i ($arguments)" "$work/bad$i.err" "Usage: ormit-demo"
    [ ! -e "$work/bad$i.txt" ] || fail "bad$i ($arguments): a shot was written"
done

# Keys beyond the bound are refused whole, in the words the web page uses
# too; a script of the bound's length is read.
long_keys=$(head -c 65537 /dev/zero | tr '\0' x)
run long_keys --display=headless --keys="$long_keys" --shot=end:"$work/long_keys.txt"
expect_status long_keys 2
expect_in long_keys "$work/long_keys.err" "ormit-demo: bad keys: the keys are longer than 65536 bytes"
[ ! -e "$work/long_keys.txt" ] || fail "long_keys: a shot was written"
run longest_keys --display=headless --keys="N\\r${long_keys:4}"
expect_status longest_keys 0

# Help and version go to stdout.
run help --help
expect_status help 0
expect_in help "$work/help.out" "Usage: ormit-demo"
expect_in help "$work/help.out" "--shot=end:FILE"
run version --version
expect_status version 0
expect_in version "$work/version.out" "ormit-demo "

# A shot that cannot be written: status 2, a message naming the path, no file.
run missing_dir --display=headless --keys='N\r' --shot=end:"$work/no-such-dir/a.txt"
expect_status missing_dir 2
expect_in missing_dir "$work/missing_dir.err" "$work/no-such-dir/a.txt"
[ ! -e "$work/no-such-dir" ] || fail "missing_dir: something was created"

# Found only when it is written: a directory stands where the file should go.
mkdir "$work/taken"
mkdir "$work/taken/end.png"
run taken --display=headless --keys='N\r' --shot=end:"$work/taken/end.png"
expect_status taken 2
expect_in taken "$work/taken.err" "$work/taken/end.png"
[ "$(ls -A "$work/taken")" = "end.png" ] || fail "taken: left $(ls -A "$work/taken")"
grep -q "written to" "$work/taken.err" && fail "taken: a file that was not written is named: $(cat "$work/taken.err")"
[ -z "$(ls -A "$work/taken/end.png")" ] || fail "taken: wrote into the directory"

# A recording: an animated GIF of the logical size 640 x 400, or 640 x 480
# at 4:3; an animated PNG and, where the build has it, a WebP file.
run record --display=headless --keys='\r' --record="$work/cycle.gif"
expect_status record 0
[ "$(head -c 6 "$work/cycle.gif")" = GIF89a ] || fail "record: not a GIF89a file"
[ "$(od -An -tu1 -j6 -N4 "$work/cycle.gif" | awk '{ print $1 + 256 * $2, $3 + 256 * $4 }')" = "640 400" ] \
    || fail "record: the GIF is not 640 x 400"
run record_png --display=headless --keys='\r' --record="$work/cycle.png" --record-aspect=4:3 --record-frames=screen
expect_status record_png 0
[ "$(od -An -tu1 -j16 -N8 "$work/cycle.png" | awk '{ print $3 * 256 + $4, $7 * 256 + $8 }')" = "640 480" ] \
    || fail "record_png: the PNG is not 640 x 480"
[ "$(od -An -c -j37 -N4 "$work/cycle.png" | tr -d ' ')" = acTL ] || fail "record_png: not an animated PNG"
if [ "${ORMIT_WITH_WEBP:-0}" = 1 ]; then
    run record_webp --display=headless --keys='\r' --record="$work/cycle.webp" --record-start=still
    expect_status record_webp 0
    [ "$(head -c 4 "$work/cycle.webp")$(od -An -c -j8 -N8 "$work/cycle.webp" | tr -d ' ')" = RIFFWEBPVP8X ] \
        || fail "record_webp: not a WebP file"
fi
run shot_aspect --display=headless --keys='\r' --shot=1:"$work/still43.png" --shot-aspect=4:3
expect_status shot_aspect 0
[ "$(od -An -tu1 -j16 -N8 "$work/still43.png" | awk '{ print $3 * 256 + $4, $7 * 256 + $8 }')" = "640 480" ] \
    || fail "shot_aspect: the shot is not 640 x 480"
run record_missing_dir --display=headless --keys='N\r' --record="$work/no-such-dir/a.gif"
expect_status record_missing_dir 2
expect_in record_missing_dir "$work/record_missing_dir.err" "$work/no-such-dir/a.gif"

# Without a desktop or a terminal, auto says what a headless run is for.
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$program" </dev/null >"$work/auto.out" 2>"$work/auto.err"
echo $? >"$work/auto.status"
expect_status auto 2
expect_in auto "$work/auto.err" "--display=headless --keys='\r' --shot=1:still.png"
expect_in auto "$work/auto.err" "--record=cycle.gif"

# A folder, a FIFO or a device as the target is refused before anything
# runs; a symbolic link is written through, and stays a link.
mkdir "$work/folder.gif" "$work/folder.png"
mkfifo "$work/fifo.txt"
ln -s /dev/null "$work/device.txt"
for target in --record="$work/folder.gif" --shot=end:"$work/folder.png" --shot=end:"$work/fifo.txt" \
    --shot=end:"$work/device.txt"; do
    run odd_target --display=headless --keys='N\r' "$target"
    expect_status odd_target 2
    expect_in odd_target "$work/odd_target.err" "cannot write"
done
[ -p "$work/fifo.txt" ] || fail "odd_target: the FIFO was replaced"
mkdir "$work/real"
ln -s real/still.png "$work/link.png"
ln -s "$work/real/cycle.gif" "$work/link.gif"
run through_link --display=headless --keys='\r' --shot=1:"$work/link.png" --record="$work/link.gif"
expect_status through_link 0
[ -L "$work/link.png" ] && [ -L "$work/link.gif" ] || fail "through_link: a link was replaced by a file"
expect_in through_link "$work/through_link.err" "ormit-demo: shot written to $work/link.png, 320 × 200 pixels"
expect_in through_link "$work/through_link.err" "ormit-demo: recording written to $work/link.gif, 640 × 400 pixels, "
[ "$(png_shape "$work/real/still.png")" = "320 2" ] || fail "through_link: no still picture behind the link"
[ -s "$work/real/cycle.gif" ] || fail "through_link: no recording behind the link"

# A target its owner made read-only is refused before anything runs, as cp
# refuses it (whoever runs the program), and stays as it was.
echo old >"$work/read-only.txt"
chmod 444 "$work/read-only.txt"
run read_only --display=headless --keys='N\r' --shot=end:"$work/read-only.txt"
expect_status read_only 2
expect_said read_only "ormit-demo: cannot write $work/read-only.txt: it is read-only"
[ "$(cat "$work/read-only.txt")" = old ] || fail "read_only: the file was replaced"

# A file name from outside reaches the terminal only escaped: an OSC that
# would set the title, a raw C1 CSI and a byte that is not UTF-8 come out as
# \xHH; Cyrillic stays.
hostile=$'\e]0;pwned\a/\x9b31m\xff\u0441.gif'
run hostile --display=headless --keys='N\r' --record="$hostile"
expect_status hostile 2
expect_said hostile 'ormit-demo: cannot write \x1B]0;pwned\x07/\x9B31m\xFF'$'\u0441''.gif: No such file or directory'
LC_ALL=C grep -q -e $'\e' -e $'\a' -e $'\x9b' -e $'\xff' "$work/hostile.err" && fail "hostile: raw bytes of the name on stderr"

# A GIF written whole: it ends with its trailer, and gifsicle (when there)
# finds pictures in it.
gif_whole() {
    [ "$(tail -c 1 "$1" | od -An -tx1 | tr -d ' ')" = 3b ] || return 1
    command -v gifsicle >/dev/null || return 0
    gifsicle --info "$1" 2>/dev/null | sed -n 1p | grep -qE ' [1-9][0-9]* images?$'
}

# Every signal whose default ends the process ends a headless run through
# the program's own end: the recording and the end shot are written, no
# temporary is left, the status says which signal.
for signal in TERM INT HUP QUIT USR1 USR2 PIPE ALRM XCPU XFSZ VTALRM PROF IO PWR STKFLT RTMIN RTMAX-1; do
    "$program" --display=headless --speed=original --keys='\r' --record="$work/signal.gif" \
        --shot=end:"$work/signal.txt" >"$work/signal.out" 2>"$work/signal.err" &
    pid=$!
    # The run is under way once its recording holds frames (the empty file
    # made at the start to see that it can be written comes before the
    # signals are caught); a generous time for that.
    for _ in $(seq 600); do
        [ -s "$work/signal.gif.tmp$pid" ] && break
        sleep 0.05
    done
    [ -s "$work/signal.gif.tmp$pid" ] || fail "SIG$signal: no frames were recorded"
    kill -s "$signal" "$pid"
    wait "$pid"
    status=$?
    want=$((128 + $(kill -l "$signal")))
    [ "$status" = "$want" ] || fail "SIG$signal: exit status $status, expected $want"
    [ "$(head -c 6 "$work/signal.gif")" = GIF89a ] || fail "SIG$signal: no recording"
    gif_whole "$work/signal.gif" || fail "SIG$signal: the recording is not whole"
    [ -s "$work/signal.txt" ] || fail "SIG$signal: no end shot"
    [ -e "$work/signal.gif.tmp$pid" ] && fail "SIG$signal: the recording's temporary is left"
    rm -f "$work/signal.gif" "$work/signal.txt"
done

# A crash signal kills with its default action: nothing more is written from
# a state that cannot be trusted (no core file here). Not SIGSEGV: in the
# sanitizers' build their own handler takes that one.
for signal in ABRT TRAP SYS; do
    (
        ulimit -c 0
        exec "$program" --display=headless --speed=original --keys='\r' --record="$work/crash.gif" \
            --shot=end:"$work/crash.txt" >/dev/null 2>&1
    ) &
    pid=$!
    for _ in $(seq 600); do
        compgen -G "$work/crash.gif.tmp*" >/dev/null && [ -s "$(compgen -G "$work/crash.gif.tmp*")" ] && break
        sleep 0.05
    done
    kill -s "$signal" "$pid"
    { wait "$pid"; } 2>/dev/null
    status=$?
    [ "$status" = $((128 + $(kill -l "$signal"))) ] || fail "SIG$signal: exit status $status, expected death by it"
    [ -e "$work/crash.txt" ] && fail "SIG$signal: an end shot was written after a crash"
    rm -f "$work"/crash.*
done

# The file-size limit is reached while recording (SIGXFSZ, then the write
# fails): the recording fails with its reason and leaves no temporary, the
# shots are written, and the run ends through its own end; the status is
# that of a file that failed, or that of the signal.
(
    ulimit -f 64
    exec "$program" --display=headless --keys='\r' --record="$work/limit.gif" --shot=1:"$work/limit1.png" \
        --shot=end:"$work/limit.png" >"$work/limit.out" 2>"$work/limit.err"
)
status=$?
case $status in 2 | $((128 + $(kill -l XFSZ)))) ;; *) fail "file-size limit: exit status $status" ;; esac
expect_in limit "$work/limit.err" "ormit-demo: cannot write the recording $work/limit.gif: File too large"
[ "$(png_shape "$work/limit1.png")" = "320 2" ] || fail "file-size limit: no still picture"
[ "$(png_shape "$work/limit.png")" = "320 2" ] || fail "file-size limit: no end shot"
compgen -G "$work/limit.gif*" >/dev/null && fail "file-size limit: left $(compgen -G "$work/limit.gif*")"

# Unattended, nobody answers: Return is typed at each prompt, and the program
# ends at the prompt after the cycles asked for.
run attract --display=headless --attract --cycles=2 --shot=404:"$work/attract_last.txt" \
    --shot=405:"$work/attract_none.txt" --shot=end:"$work/attract_end.txt"
expect_status attract 0
[ -s "$work/attract_last.txt" ] || fail "attract: the second cycle did not run to its end"
[ -e "$work/attract_none.txt" ] && fail "attract: a third cycle began"
expect_in attract "$work/attract_end.txt" "Return or No?"
expect_said attract "ormit-demo: shot written to $work/attract_last.txt, 40 × 25 characters" \
    "ormit-demo: shot written to $work/attract_end.txt, 40 × 25 characters"

# Ctrl+D among the scripted keys is a control code the editor ignores, as on
# every display; only Ctrl+D typed at a terminal closes the keyboard.
run ctrl_d --display=headless --keys='\x04a\x04\bN\r' --shot=end:"$work/ctrl_d.txt"
expect_status ctrl_d 0
expect_line ctrl_d "$work/ctrl_d.txt" 10 "$prompt N"

# Help that cannot be written is a failure, not a success.
if [ -w /dev/full ]; then
    "$program" --help >/dev/full 2>"$work/full.err"
    status=$?
    [ "$status" -ne 0 ] || fail "help to a full device: exit status 0"
    expect_in full "$work/full.err" "cannot write"
fi

# Headless with no keys ends at the first prompt and says why; with keys or
# a file written it says nothing of the kind.
run no_keys --display=headless
expect_status no_keys 0
expect_in no_keys "$work/no_keys.err" "no keys were given"
run end_shot --display=headless --shot=end:"$work/end_shot.txt"
expect_status end_shot 0
expect_said end_shot "ormit-demo: shot written to $work/end_shot.txt, 80 × 25 characters"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks passed"
