#!/usr/bin/env bash
# Measures the speed goals. Each goal is a ratio of two figures measured in the
# same run, pinned to one core, as medians of repeated runs; a benchmark goal
# compares a piece of the program with a baseline that does the same bytes
# (memset, memcpy). Prints one line per goal and a summary; the exit status is
# 1 when a goal is missed. Timings are noisy: run it on a quiet machine.
#
#   scripts/bench-goals.sh            build the benchmarks, then measure
#   BENCH_CORE=3 scripts/bench-goals.sh   pin to another core (default 2)
#
# The benchmarks are built in their own folder, build-bench (Release).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
core="${BENCH_CORE:-2}"
repetitions=5

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORMIT_BUILD_BENCH=ON -DORMIT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j4 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

goals=0
missed=0

# check_goal NAME RATIO LIMIT [FIGURES]: one line, ok when RATIO <= LIMIT,
# with the two figures of the ratio after it.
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

# bench_goal NAME LIMIT PROGRAM MEASURED BASELINE: runs the two benchmarks of
# bench/PROGRAM in one run and checks the ratio of their median real times.
bench_goal() {
    local name=$1 limit=$2 program=$3 measured=$4 baseline=$5 json result
    json="$work/$name.json"
    taskset -c "$core" "$build/bench/$program" \
        --benchmark_filter="^($measured|$baseline)\$" \
        --benchmark_repetitions="$repetitions" \
        --benchmark_report_aggregates_only=true \
        --benchmark_format=json >"$json" 2>/dev/null
    result=$(python3 - "$json" "$measured" "$baseline" <<'EOF'
import json
import sys

path, measured, baseline = sys.argv[1:4]
with open(path) as f:
    runs = json.load(f)["benchmarks"]
medians = {
    run["run_name"]: (run["real_time"], run["time_unit"])
    for run in runs
    if run.get("aggregate_name") == "median"
}
for name in (measured, baseline):
    if name not in medians:
        sys.exit(f"no median of {name} in {path}")
(time, unit), (baseline_time, baseline_unit) = medians[measured], medians[baseline]
if unit != baseline_unit:
    sys.exit(f"{measured} is in {unit}, {baseline} in {baseline_unit}")
print(f"{time / baseline_time:.2f}|{time:.4g} {unit} against {baseline_time:.4g} {unit}")
EOF
    )
    check_goal "$name" "${result%%|*}" "$limit" "${result#*|}"
}

# The drawing core against the plain copy of the same bytes.
bench_goal fill 6 fill_bench full_screen_fill memset_screen_bytes
bench_goal block-57x42-replace 5 image_block_bench 'demo_block_put/block:2/action:3' 'memcpy_block_bytes/w:57/h:42'
bench_goal block-57x42-or 5 image_block_bench 'demo_block_put/block:2/action:1' 'memcpy_block_bytes/w:57/h:42'
bench_goal frame-work 0.6 demo_bench BM_OneFramesWork BM_MemcpyOfAFramesPieces

# The program as a whole. The real frame through the Host (a cycle at full
# speed over its frames) against the frame's drawing work alone.
median_of() { # PROGRAM BENCHMARK: its median real time
    taskset -c "$core" "$build/bench/$1" --benchmark_filter="^$2\$" --benchmark_repetitions="$repetitions" \
        --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null \
        | python3 -c "import json,sys; print([r['real_time'] for r in json.load(sys.stdin)['benchmarks'] if r.get('aggregate_name') == 'median'][0])"
}
cycle_us=$(median_of host_bench BM_CycleThroughTheHost)
frame_work_ns=$(median_of demo_bench BM_OneFramesWork)
# The cycle's 202 frames: microseconds over nanoseconds.
check_goal real-frame "$(python3 -c "print(f'{$cycle_us * 1000 / 202 / $frame_work_ns:.2f}')")" 1.5 \
    "$(python3 -c "print(f'a cycle {$cycle_us:.4g} us, {$cycle_us * 1000 / 202:.4g} ns a frame against {$frame_work_ns:.4g} ns')")"

# Start-up to the first prompt, answered N at once, against /bin/true: the
# medians of 101 runs of each.
startup_us() { # COMMAND...
    python3 -c '
import statistics, subprocess, sys, time
times = []
for _ in range(101):
    start = time.perf_counter()
    subprocess.run(["taskset", "-c"] + sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times.append(time.perf_counter() - start)
print(statistics.median(times) * 1e6)' "$core" "$@"
}
program_us=$(startup_us "$build/src/app/ormit-demo" --display=headless '--keys=N\r')
true_us=$(startup_us /bin/true)
check_goal start-up "$(python3 -c "print(f'{$program_us / $true_us:.2f}')")" 3 \
    "$(python3 -c "print(f'{$program_us:.4g} us against {$true_us:.4g} us')")"

# Recording one cycle at scale 1 against the same run without recording,
# and scale 2 against scale 1.
bench_goal recording-scale-1 3 record_bench 'record_cycle/format:1/scale:1/screen:0' 'record_cycle/format:-1/scale:1/screen:0'
bench_goal recording-scale-2 2 record_bench 'record_cycle/format:1/scale:2/screen:0' 'record_cycle/format:1/scale:1/screen:0'

# The window's share of a core at the original pace, on a virtual display:
# the program's processor time over 20 s of the animation, in per cent.
if command -v Xvfb >/dev/null 2>&1; then
    display=:$((70 + RANDOM % 20))
    Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
    xvfb=$!
    sleep 1
    DISPLAY=$display taskset -c "$core" "$build/src/app/ormit-demo" --keys='\r' >/dev/null 2>&1 &
    demo=$!
    sleep 3
    start=$(awk '{ print $14 + $15 }' "/proc/$demo/stat")
    sleep 20
    end=$(awk '{ print $14 + $15 }' "/proc/$demo/stat")
    kill "$demo" "$xvfb" 2>/dev/null
    wait "$demo" "$xvfb" 2>/dev/null || true
    ticks=$(getconf CLK_TCK)
    check_goal window-cpu-percent "$(python3 -c "print(f'{($end - $start) / $ticks / 20 * 100:.2f}')")" 0.6
fi

if [ "$missed" -eq 0 ]; then
    echo "all $goals goals met"
else
    echo "$missed of $goals goals missed"
    exit 1
fi
