#!/usr/bin/env bash
# Measures the speed goals, each a ratio of a figure of the program to its
# floor: the least that doing the same thing can cost. Every figure is taken
# pinned to one core, in a process of its own (a benchmark's time depends on
# what else ran in its process), measured and floor alternately, round after
# round; a goal's ratio is the median of the rounds' ratios. Prints one line
# per goal with the two figures it compares, and a summary; the exit status
# is 1 when a goal is missed. Timings are noisy: run it on a quiet machine.
#
#   scripts/bench-goals.sh                 build the benchmarks, then measure
#   BENCH_CORE=3 scripts/bench-goals.sh    pin to another core (default 2)
#   BENCH_ROUNDS=9 scripts/bench-goals.sh  more rounds (default 5)
#   BENCH_SECONDS=30 scripts/bench-goals.sh  longer runs on the displays (15)
#   BENCH_ONLY='cpu-(tmux|kitty)' scripts/bench-goals.sh  only the goals whose
#                                          names the pattern finds
#
# The benchmarks are built in their own folder, build-bench (Release).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
core="${BENCH_CORE:-2}"
rounds="${BENCH_ROUNDS:-5}"
seconds="${BENCH_SECONDS:-15}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORMIT_BUILD_BENCH=ON -DORMIT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j4 >/dev/null
program="$build/src/app/ormit-demo"

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

goals=0
missed=0

# wanted NAME...: whether BENCH_ONLY finds any of these goal names.
wanted() {
    local name
    for name in "$@"; do [[ $name =~ ${BENCH_ONLY:-.} ]] && return 0; done
    return 1
}

# check_goal NAME RATIO LIMIT [FIGURES]: one line, ok when RATIO <= LIMIT.
check_goal() {
    local name=$1 ratio=$2 limit=$3 verdict
    goals=$((goals + 1))
    if python3 -c "import sys; sys.exit(0 if float('$ratio') <= float('$limit') else 1)"; then
        verdict=ok
    else
        verdict=MISSED
        missed=$((missed + 1))
    fi
    printf 'goal %s: %s (limit %s) %s%s\n' "$name" "$ratio" "$limit" "$verdict" "${4:+: $4}"
}

# alone PROGRAM BENCHMARK: the benchmark's real time, in its unit, run alone
# in a process of its own on the core.
alone() {
    taskset -c "$core" "$build/bench/$1" --benchmark_filter="^$2\$" --benchmark_format=json 2>/dev/null \
        | python3 -c "import json,sys; print(json.load(sys.stdin)['benchmarks'][0]['real_time'])"
}

# median VALUES...: their median.
median() { python3 -c "import statistics,sys; print(statistics.median(map(float, sys.argv[1:])))" "$@"; }

# paired NAME LIMIT SCALE PROGRAM MEASURED FLOOR_PROGRAM FLOOR: the two
# benchmarks alternately, each alone; the ratio of measured x SCALE to the floor.
paired() {
    local name=$1 limit=$2 scale=$3 ratios=() measured=() floors=() m f
    for _ in $(seq "$rounds"); do
        m=$(alone "$4" "$5")
        f=$(alone "$6" "$7")
        measured+=("$m")
        floors+=("$f")
        ratios+=("$(python3 -c "print($m * $scale / $f)")")
    done
    check_goal "$name" "$(printf '%.2f' "$(median "${ratios[@]}")")" "$limit" \
        "$(printf '%.4g against %.4g' "$(median "${measured[@]}")" "$(median "${floors[@]}")"), medians"
}

# The drawing core against memset and loops that move the same bytes.
if wanted fill; then paired fill 6 1 fill_bench full_screen_fill fill_bench memset_screen_bytes; fi
for action in 0 1 2 3 4; do
    wanted "put-57x42-action-$action" || continue
    paired "put-57x42-action-$action" 1.2 1 image_block_bench "demo_block_put/block:2/action:$action" \
        image_block_bench 'loop_block_rows/w:57/h:42'
done
if wanted frame-work; then paired frame-work 2 1 demo_bench BM_OneFramesWork demo_bench BM_LoopOfAFramesPieces; fi

# The frames of a cycle through the Host (the cycle less its prompt and
# still picture, over its 202 frames) against the frame's work alone.
if wanted host-frames; then
    ratios=()
    for _ in $(seq "$rounds"); do
        cycle=$(alone host_bench BM_CycleThroughTheHost)
        still=$(alone host_bench BM_StillPictureThroughTheHost)
        frame=$(alone demo_bench BM_OneFramesWork)
        ratios+=("$(python3 -c "print(($cycle - $still) * 1000 / 202 / $frame)")")
    done
    check_goal host-frames "$(printf '%.2f' "$(median "${ratios[@]}")")" 1.5 \
        "$(python3 -c "print(f'{($cycle - $still) * 1000 / 202:.4g} ns a frame against {$frame:.4g} ns; the still picture {$still:.4g} us')")"
fi

# Start-up to the prompt and out, against a trivial program linked to the
# same libraries; both timed directly (the timer is pinned, and the commands
# it starts inherit the core), medians of 101 runs, alternately.
if wanted start-up; then
    libraries=$(readelf -d "$program" | sed -n 's/.*Shared library: \[lib\([^.]*\)\.so.*/-l\1/p' | sort -u | tr '\n' ' ')
    echo 'int main() { return 0; }' >"$work/trivial.cpp"
    # shellcheck disable=SC2086 # one word a library
    c++ -O2 "$work/trivial.cpp" -o "$work/trivial" -Wl,--no-as-needed $libraries
    taskset -c "$core" python3 - "$program" "$work/trivial" >"$work/start-up" <<'EOF'
import statistics, subprocess, sys, time
def run(command):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start
commands = [[sys.argv[1], "--display=headless", "--keys=N\\r"], [sys.argv[2]], ["/bin/true"]]
times = [[], [], []]
for _ in range(101):
    for i, command in enumerate(commands):
        times[i].append(run(command))
print(" ".join(str(statistics.median(t) * 1e6) for t in times))
EOF
    read -r program_us trivial_us true_us <"$work/start-up"
    check_goal start-up "$(python3 -c "print(f'{$program_us / $trivial_us:.2f}')")" 1.1 \
        "$(python3 -c "print(f'{$program_us:.4g} us against {$trivial_us:.4g} us; /bin/true {$true_us:.4g} us, {$program_us / $true_us:.2f}x')")"
fi

# Recording one cycle at scale 1 against the cycle's play time (24 s), and
# at scale N against scale 1 x N squared, every format (1 GIF, 2 PNG, 3 WebP).
for format in 1 2 3; do
    wanted "recording-$format-cycle" "recording-$format-scale-[2-5]" || continue
    ms=()
    for _ in $(seq "$rounds"); do
        ms+=("$(alone record_bench "record_cycle/format:$format/scale:1/screen:0")")
    done
    one=$(median "${ms[@]}")
    check_goal "recording-$format-cycle" "$(python3 -c "print(f'{$one / 24000:.4f}')")" 0.02 \
        "$(printf '%.4g ms against 24 s' "$one")"
    for scale in 2 3 4 5; do
        ratios=()
        for _ in $(seq "$rounds"); do
            n=$(alone record_bench "record_cycle/format:$format/scale:$scale/screen:0")
            s=$(alone record_bench "record_cycle/format:$format/scale:1/screen:0")
            ratios+=("$(python3 -c "print($n / ($s * $scale * $scale))")")
        done
        check_goal "recording-$format-scale-$scale" "$(printf '%.2f' "$(median "${ratios[@]}")")" 1 \
            "$(printf 'scale %s over scale 1 x %s' "$scale" $((scale * scale)))"
    done
done

# The GIF recording against gifsicle -O3 optimizing the same GIF: the time
# of a frame of each (the same frames), alternately.
if wanted recording-against-gifsicle && command -v gifsicle >/dev/null 2>&1; then
    taskset -c "$core" python3 - "$program" "$work/cycle.gif" "$work/optimized.gif" "$rounds" >"$work/gif" <<'EOF'
import statistics, subprocess, sys, time
program, gif, optimized, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
def run(command):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start
ours, theirs = [], []
for _ in range(rounds):
    ours.append(run([program, "--display=headless", "--keys=\\r", "--record=" + gif]))
    theirs.append(run(["gifsicle", "-O3", gif, "-o", optimized]))
print(statistics.median(ours) * 1000, statistics.median(theirs) * 1000)
EOF
    read -r ours_ms theirs_ms <"$work/gif"
    check_goal recording-against-gifsicle "$(python3 -c "print(f'{$ours_ms / $theirs_ms:.2f}')")" 0.5 \
        "$(printf '%.4g ms against %.4g ms' "$ours_ms" "$theirs_ms")"
fi

# The minor page faults of the whole program recording one cycle headless,
# in each format at scale 1: a recorder that keeps its buffers from frame to
# frame faults in little more than its own memory once.
faults_of() { # ARGUMENTS...: the program's minor page faults, run once
    python3 -c '
import os, sys
# Spawned without a copy of this process, whose faults would count too.
os.sched_setaffinity(0, {int(sys.argv[1])})
null = os.open(os.devnull, os.O_WRONLY)
child = os.posix_spawn(sys.argv[2], sys.argv[2:], os.environ, file_actions=[
    (os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)])
_, status, usage = os.wait4(child, 0)
if status != 0:
    sys.exit(f"{sys.argv[2]} ended with {status}")
print(usage.ru_minflt)' "$core" "$program" "$@"
}
if wanted recording-faults-gif recording-faults-png recording-faults-webp; then
    plain_faults=$(faults_of --display=headless '--keys=\r' --cycles=1)
    for format in gif png webp; do
        faults=$(faults_of --display=headless '--keys=\r' --cycles=1 "--record=$work/cycle.$format")
        check_goal "recording-faults-$format" "$faults" 2000 "minor page faults, $plain_faults without recording"
    done
fi

# The processor time at the original pace on each display, against an idle
# sleeper that wakes as often: both pinned, each alone for BENCH_SECONDS,
# alternately. The wakes are the context switches of every thread; the time,
# the run time of every thread (the terminals' and the X server's own not
# counted).
cat >"$work/sleeper.cpp" <<'EOF'
// Wakes argv[1] times a second until it is ended, and does nothing else.
#include <cstdlib>
#include <ctime>
int main(int, char** argv)
{
    const long step = static_cast<long>(1e9 / std::atof(argv[1]));
    timespec at {};
    clock_gettime(CLOCK_MONOTONIC, &at);
    for (;;) {
        at.tv_nsec += step;
        while (at.tv_nsec >= 1'000'000'000) {
            at.tv_nsec -= 1'000'000'000;
            ++at.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
    }
}
EOF
c++ -O2 "$work/sleeper.cpp" -o "$work/sleeper"

# A drawing display cannot cost as little as a sleeper that draws nothing:
# its floor is the sleeper that also writes the same bytes to the same
# terminal at the same times, replayed from the writes of a run of the
# program (taken apart, with strace, whose stops would cost the run itself).
# The window's is bench/window_floor: a window of the same size that is sent
# the same areas at the same times, nothing drawn.
cat >"$work/replayer.cpp" <<'EOF'
// Wakes argv[2] times a second, and writes to its standard output the writes
// in the file argv[1] (each an 8-byte time in ns from the first, a 4-byte
// length and the bytes, in this machine's byte order) when their times come;
// reads and drops what the terminal answers, which it does not echo.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <termios.h>
#include <unistd.h>
#include <vector>
int main(int, char** argv)
{
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    termios mode {};
    if (tcgetattr(0, &mode) == 0) {
        cfmakeraw(&mode);
        tcsetattr(0, TCSANOW, &mode);
    }
    fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    const auto step = static_cast<std::int64_t>(1e9 / std::atof(argv[2]));
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::int64_t start = now.tv_sec * 1'000'000'000LL + now.tv_nsec;
    std::int64_t tick = start + step;
    std::size_t at = 0;
    char answers[4096];
    for (;;) {
        std::int64_t due = tick;
        std::int64_t offset = 0;
        if (at + 12 <= file.size()) {
            std::memcpy(&offset, file.data() + at, 8);
            if (start + offset < due)
                due = start + offset;
        }
        const timespec until { static_cast<time_t>(due / 1'000'000'000), static_cast<long>(due % 1'000'000'000) };
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
        while (at + 12 <= file.size()) {
            std::memcpy(&offset, file.data() + at, 8);
            if (start + offset > due)
                break;
            std::uint32_t length = 0;
            std::memcpy(&length, file.data() + at + 8, 4);
            for (std::size_t done = 0; done < length;) {
                const ssize_t n = write(1, file.data() + at + 12 + done, length - done);
                if (n <= 0)
                    return 1;
                done += static_cast<std::size_t>(n);
            }
            at += 12 + length;
        }
        while (read(0, answers, sizeof answers) > 0) {
        }
        if (due == tick)
            tick += step;
    }
}
EOF
c++ -O2 "$work/replayer.cpp" -o "$work/replayer"

# writes_of TRACE OUT: the writes to standard output in an strace log (-ttt
# -xx), as the replayer reads them.
writes_of() {
    python3 - "$1" "$2" <<'EOF'
import re, struct, sys
line = re.compile(r'^(?:\d+ +)?(\d+\.\d+) write\(1, "((?:\\x[0-9a-f]{2})*)", \d+\) = (\d+)')
first = None
with open(sys.argv[1]) as log, open(sys.argv[2], "wb") as out:
    for text in log:
        match = line.match(text)
        if not match:
            continue
        at = int(round(float(match.group(1)) * 1e9))
        first = at if first is None else first
        data = bytes.fromhex(match.group(2).replace("\\x", ""))[: int(match.group(3))]
        out.write(struct.pack("=qI", at - first, len(data)) + data)
EOF
}

# run_ns PID, switches PID: the run time (ns) and the voluntary context
# switches of all its threads.
run_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { print n + 0 }'; }
switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'
}

display=:$((70 + RANDOM % 20))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
socket="bench-goals-$$"
for _ in $(seq 100); do
    DISPLAY=$display xdotool getmouselocation >/dev/null 2>&1 && break
    sleep 0.1
done

# measure PIDFILE: "wakes/s ns/s" of the process whose number is in
# PIDFILE, after 4 s to settle.
measure() {
    local pid s0 t0
    for _ in $(seq 100); do [ -s "$1" ] && break; sleep 0.1; done
    sleep 4
    pid=$(cat "$1")
    s0=$(switches "$pid")
    t0=$(run_ns "$pid")
    sleep "$seconds"
    python3 -c "print(($(switches "$pid") - $s0) / $seconds, ($(run_ns "$pid") - $t0) / $seconds)"
}

# The Returns the display runs start with: a cycle lasts 21 s and then waits
# at the prompt, where the next queued Return starts the next cycle at once,
# so the animation plays for the whole count however long BENCH_SECONDS is.
returns=''
for _ in $(seq $(((seconds + 12) / 21 + 2))); do returns+='\r'; done

# start_display NAME PIDFILE: the program on display NAME, animating (the
# Returns above typed), pinned.
# start_display NAME PIDFILE [COMMAND...]: with a COMMAND, that on the
# terminal of NAME instead (pinned as well).
start_display() {
    local name=$1 pidfile=$2 command=(taskset -c "$core" "$program" "--keys=$returns") quoted
    shift 2
    if [ $# -gt 0 ]; then
        quoted=$(printf '%q ' taskset -c "$core" "$@")
        case $name in
            tmux) tmux -L "$socket" new-session -d -x 80 -y 24 "echo \$\$ >$pidfile; exec $quoted" ;;
            sixel)
                DISPLAY=$display xterm -ti vt340 -geometry 80x24 -e sh -c "echo \$\$ >$pidfile; exec $quoted" \
                    >/dev/null 2>&1 &
                pids+=($!)
                ;;
            kitty)
                DISPLAY=$display LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o initial_window_width=80c \
                    -o initial_window_height=24c sh -c "echo \$\$ >$pidfile; exec $quoted" >/dev/null 2>&1 &
                pids+=($!)
                ;;
            window)
                DISPLAY=$display taskset -c "$core" "$@" >/dev/null 2>&1 &
                echo $! >"$pidfile"
                pids+=($!)
                ;;
        esac
        return
    fi
    set -- "$name" "$pidfile"
    case $1 in
        headless)
            "${command[@]}" --display=headless --speed=original >/dev/null 2>&1 &
            echo $! >"$2"
            pids+=($!)
            ;;
        window)
            DISPLAY=$display "${command[@]}" --display=window --scale=3 >/dev/null 2>&1 &
            echo $! >"$2"
            pids+=($!)
            ;;
        tmux)
            quoted=$(printf '%q ' "${command[@]}" --display=terminal --terminal-graphics=blocks)
            tmux -L "$socket" new-session -d -x 80 -y 24 "echo \$\$ >$2; exec $quoted"
            ;;
        sixel)
            quoted=$(printf '%q ' "${command[@]}" --display=terminal --terminal-graphics=sixel)
            DISPLAY=$display xterm -ti vt340 -geometry 80x24 -e sh -c "echo \$\$ >$2; exec $quoted" >/dev/null 2>&1 &
            pids+=($!)
            ;;
        kitty)
            quoted=$(printf '%q ' "${command[@]}" --display=terminal --terminal-graphics=kitty)
            DISPLAY=$display LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o initial_window_width=80c \
                -o initial_window_height=24c sh -c "echo \$\$ >$2; exec $quoted" >/dev/null 2>&1 &
            pids+=($!)
            ;;
    esac
}

stop() { # PIDFILE
    kill "$(cat "$1")" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$(cat "$1")" 2>/dev/null || break; sleep 0.1; done
    rm -f "$1"
}

display_rounds=$(((rounds + 1) / 2))
declare -A graphics=([tmux]=blocks [sixel]=sixel [kitty]=kitty)
for name in headless tmux sixel kitty window; do
    if { [ "$name" = tmux ] && ! command -v tmux >/dev/null; } || { [ "$name" = sixel ] && ! command -v xterm >/dev/null; } \
        || { [ "$name" = kitty ] && ! command -v kitty >/dev/null; }; then
        continue
    fi
    wanted "cpu-$name" "cpu-$name-against-its-writes" "cpu-$name-against-its-areas" || continue
    # The terminal's bytes, from a run of the program traced apart.
    replay=false
    floor=("$work/replayer" "$work/writes")
    floor_goal=against-its-writes
    floor_says='the sleeper writing the same bytes'
    if [ "$name" = window ] && [ -x "$build/bench/window_floor" ]; then
        replay=true
        floor=("$build/bench/window_floor")
        floor_goal=against-its-areas
        floor_says='a window sent the same areas, nothing drawn,'
    fi
    if [ "$name" != headless ] && [ "$name" != window ] && command -v strace >/dev/null; then
        start_display "$name" "$work/pid" strace -f -qq -ttt -xx -s 100000000 -e trace=write -o "$work/trace" \
            "$program" "--keys=$returns" --display=terminal "--terminal-graphics=${graphics[$name]}"
        for _ in $(seq 100); do [ -s "$work/pid" ] && break; sleep 0.1; done
        sleep $((seconds + 8))
        # shellcheck disable=SC2046 # one word a process
        kill $(cat /proc/"$(cat "$work/pid")"/task/*/children) 2>/dev/null || true
        stop "$work/pid"
        tmux -L "$socket" kill-server 2>/dev/null || true
        writes_of "$work/trace" "$work/writes" && replay=true
    fi
    ratios=()
    replay_ratios=()
    wakes=()
    shares=()
    write_shares=()
    sleeper_shares=()
    for _ in $(seq "$display_rounds"); do
        start_display "$name" "$work/pid"
        read -r wake ns < <(measure "$work/pid")
        stop "$work/pid"
        taskset -c "$core" "$work/sleeper" "$wake" &
        echo $! >"$work/pid"
        pids+=($!)
        read -r _ sleeper_ns < <(measure "$work/pid")
        stop "$work/pid"
        wakes+=("$wake")
        shares+=("$(python3 -c "print($ns / 1e7)")")
        sleeper_shares+=("$(python3 -c "print($sleeper_ns / 1e7)")")
        ratios+=("$(python3 -c "print($ns / max($sleeper_ns, 1))")")
        if $replay; then
            start_display "$name" "$work/pid" "${floor[@]}" "$wake"
            read -r _ writer_ns < <(measure "$work/pid")
            stop "$work/pid"
            tmux -L "$socket" kill-server 2>/dev/null || true
            write_shares+=("$(python3 -c "print($writer_ns / 1e7)")")
            replay_ratios+=("$(python3 -c "print($ns / max($writer_ns, 1))")")
        fi
    done
    check_goal "cpu-$name" "$(printf '%.2f' "$(median "${ratios[@]}")")" 1.5 \
        "$(printf '%.1f wakes/s, %.3f %% of a core, the sleeper %.3f %%' "$(median "${wakes[@]}")" \
            "$(median "${shares[@]}")" "$(median "${sleeper_shares[@]}")")"
    if $replay; then
        check_goal "cpu-$name-$floor_goal" "$(printf '%.2f' "$(median "${replay_ratios[@]}")")" 1.5 \
            "$(printf '%s %.3f %% of a core' "$floor_says" "$(median "${write_shares[@]}")")"
    fi
done
tmux -L "$socket" kill-server 2>/dev/null || true

# The web page's processor time at the original pace, animating, against a
# floor page in the same headless browser (software compositing) that puts a
# 320 x 200 ImageData and scales it onto a canvas of the picture's size ten
# times a second: every process of the browser, a fresh browser for each,
# both at once over the same seconds, in a private network namespace as the
# web tests run.
if wanted cpu-web-page && command -v "${ORMIT_CHROMIUM:-chromium-headless-shell}" >/dev/null 2>&1 && ORMIT_JOBS=4 "$root/scripts/build-web.sh" >/dev/null 2>&1; then
    netns=(unshare -n)
    [ "$(id -u)" -ne 0 ] && netns=(unshare -rn)
    # The browser's share moves with the machine's other work, the ratio
    # much less: five rounds of at least 30 s each make it steady enough to
    # decide.
    "${netns[@]}" sh -c "ip link set lo up && exec node '$root/tests/web/cpu.mjs' $rounds $((seconds > 30 ? seconds : 30))" >"$work/web"
    read -r page_share floor_share web_ratio < <(tail -n1 "$work/web")
    check_goal cpu-web-page "$(printf '%.2f' "$web_ratio")" 1.3 \
        "$(printf '%.2f %% of a core against %.2f %%; %s; %s' "$page_share" "$floor_share" \
            "$(sed -n 's/^at the prompt: \([^,]*\),.*/at the prompt \1/p' "$work/web")" \
            "$(sed -n 's/^spread: //p' "$work/web")")"
fi

if [ "$missed" -eq 0 ]; then
    echo "all $goals goals met"
else
    echo "$missed of $goals goals missed"
    exit 1
fi
