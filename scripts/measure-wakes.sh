#!/usr/bin/env bash
# Counts from outside how often the program wakes on each display at the
# original pace, while the animation plays and while a prompt waits: the
# voluntary context switches of all its threads (each sleep or wait that ends
# is one) and its processor time over a stretch of SECONDS, after a few
# seconds to settle. Headless, the program records (a watcher that sees every
# present), so that its frames are made.
# Prints one line per display and state, and for a prompt that --attract
# answers (unattended).
#
#   scripts/measure-wakes.sh PROGRAM [SECONDS]
#
# PROGRAM is a built ormit-demo (say build-tests/src/app/ormit-demo);
# SECONDS defaults to 15. The animation plays for the whole stretch whatever
# its length: a cycle lasts 21 s and then waits at the prompt, so the
# animating runs start with a Return queued for every cycle the stretch
# (and the settling before it) can reach, and one more; each queued Return
# waits for the prompt at the cycle's end and starts the next cycle at
# once. The terminals are tmux (half blocks), xterm as a
# VT340 (sixel) and kitty (software GL), the last two and the window (sharp
# and with --crt) on a
# virtual display of their own (Xvfb). The runs go side by side: a count of
# wakes does not depend on what else runs, the processor time a little.
set -euo pipefail

program=$(realpath "$1")
seconds=${2:-15}
settle=4
cycle=21
returns=
for _ in $(seq $(((settle + seconds) / cycle + 2))); do returns+='\r'; done
work=$(mktemp -d)
display=:$((100 + RANDOM % 50))
socket="wakes-$$"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    tmux -L "$socket" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    DISPLAY=$display xdotool getmouselocation >/dev/null 2>&1 && break
    sleep 0.1
done

# switches PID: the voluntary context switches of its threads.
switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null \
        | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'
}
# ticks PID: its processor time in clock ticks.
ticks() { awk '{ print $14 + $15 }' /proc/"$1"/stat; }

# start NAME ARGUMENTS...: the program started as NAME in the background,
# its process number in $work/NAME.pid.
started=()
start() {
    local name=$1
    shift
    # Returns start the cycles one after another; a prompt waits with no key
    # typed, on the headless display (which has no keyboard) for --attract's
    # time.
    local keys=("--keys=$returns")
    case $name in *prompt) keys=() ;; esac
    case $name in headless-prompt | *-unattended) keys=(--attract=1000) ;; esac
    local command=("$program" "$@" "${keys[@]}")
    local quoted
    quoted=$(printf '%q ' "${command[@]}")
    case $name in
        headless*)
            "${command[@]}" >/dev/null 2>&1 &
            echo $! >"$work/$name.pid"
            pids+=($!)
            ;;
        window*)
            DISPLAY=$display "${command[@]}" >/dev/null 2>&1 &
            echo $! >"$work/$name.pid"
            pids+=($!)
            ;;
        tmux*)
            tmux -L "$socket" new-session -d -s "$name" -x 80 -y 24 \
                "echo \$\$ >$work/$name.pid; exec $quoted"
            ;;
        sixel*)
            DISPLAY=$display xterm -ti vt340 -geometry 80x24 \
                -e sh -c "echo \$\$ >$work/$name.pid; exec $quoted" >/dev/null 2>&1 &
            pids+=($!)
            ;;
        kitty*)
            DISPLAY=$display LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o initial_window_width=80c \
                -o initial_window_height=24c \
                sh -c "echo \$\$ >$work/$name.pid; exec $quoted" >/dev/null 2>&1 &
            pids+=($!)
            ;;
    esac
    started+=("$name")
}

for state in animating prompt; do
    start "headless-$state" --display=headless --speed=original --record="$work/headless-$state.gif"
    start "tmux-$state" --display=terminal --terminal-graphics=blocks
    start "sixel-$state" --display=terminal --terminal-graphics=sixel
    start "kitty-$state" --display=terminal --terminal-graphics=kitty
    start "window-$state" --display=window --scale=3
    start "window-crt-$state" --display=window --scale=3 --crt
done
# A prompt that --attract answers after its time.
start tmux-unattended --display=terminal --terminal-graphics=blocks
start window-unattended --display=window --scale=3

sleep "$settle"
declare -A first_switches first_ticks
for name in "${started[@]}"; do
    pid=$(cat "$work/$name.pid" 2>/dev/null || echo 0)
    first_switches[$name]=$(switches "$pid")
    first_ticks[$name]=$(ticks "$pid" 2>/dev/null || echo 0)
done
sleep "$seconds"
hertz=$(getconf CLK_TCK)
for name in "${started[@]}"; do
    pid=$(cat "$work/$name.pid" 2>/dev/null || echo 0)
    if [ ! -d "/proc/$pid" ]; then
        echo "$name: not running"
        continue
    fi
    awk -v name="$name" -v s0="${first_switches[$name]}" -v s1="$(switches "$pid")" \
        -v t0="${first_ticks[$name]}" -v t1="$(ticks "$pid")" -v seconds="$seconds" -v hertz="$hertz" \
        'BEGIN { printf "%s: %.1f wakes/s, %.2f %% of a core\n", name, (s1 - s0) / seconds,
            (t1 - t0) / hertz / seconds * 100 }'
done
