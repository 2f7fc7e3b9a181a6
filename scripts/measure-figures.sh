#!/usr/bin/env bash
# Measures the figures of the README that change with the code, beside the
# speed goals of scripts/bench-goals.sh: how long building the program alone
# takes on four cores, how long the headless program takes from its start to
# the first prompt and out (beside /bin/true), the web site's size gzipped,
# the time from loading the page to the prompt and the browser's share of a
# core while the animation plays (tests/web/measure.mjs, in headless
# Chromium), and the disk that the build folders present take. Prints one
# line per figure.
#
#   scripts/measure-figures.sh
#
# The program is built in a scratch folder, the site into build-web/.
# Timings are noisy: run it on a quiet machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The build of scripts/run-demo.sh, from nothing, on four cores.
start=$(date +%s.%N)
taskset -c 0-3 cmake -S "$root" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DORMIT_BUILD_TESTS=OFF \
  -DORMIT_BUILD_BENCH=OFF -DORMIT_BUILD_FUZZ=OFF >/dev/null
taskset -c 0-3 cmake --build "$work/build" -j4 --target ormit-demo >/dev/null
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" 'BEGIN { printf "build of the program alone: %.0f s on four cores\n", e - s }'

# Start-up to the first prompt, answered N at once, and /bin/true beside it
# for the cost of starting any program: medians of 101 runs.
python3 - "$work/build/src/app/ormit-demo" <<'EOF'
import statistics, subprocess, sys, time
def median_ms(command):
    times = []
    for _ in range(101):
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times) * 1000
program = median_ms([sys.argv[1], "--display=headless", "--keys=N\\r"])
true = median_ms(["/bin/true"])
print(f"start-up to the first prompt and out: {program:.1f} ms, /bin/true {true:.1f} ms (medians of 101 runs)")
EOF

"$root/scripts/build-web.sh" 2>/dev/null
# The server and the browser in a network namespace of their own.
netns=(unshare -n)
[ "$(id -u)" -ne 0 ] && netns=(unshare -rn)
(cd "$root" && "${netns[@]}" sh -c 'ip link set lo up && exec node tests/web/measure.mjs')

shopt -s nullglob
folders=("$root"/build*/)
if [ ${#folders[@]} -gt 0 ]; then
  du -sb "${folders[@]}" | awk -v root="$root/" '
    { sub(root, "", $2); total += $1; printf "build folder %s: %.0f MB\n", $2, $1 / 1e6 }
    END { printf "build folders: %.2f GB in all\n", total / 1e9 }'
fi
