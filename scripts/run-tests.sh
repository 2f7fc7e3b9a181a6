#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the whole
# suite in the normal build, the web page under Node and in headless
# Chromium, and the suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer (the fuzz targets replaying their seeds and past
# findings, and the soak run, among them), then each fuzz target with
# libFuzzer for a bounded time, then the Debian package, then clang-tidy.
# Any failure, finding or static-check warning fails the run, after every
# step has had its say.
#
# ORMIT_FUZZ_SECONDS sets each fuzz target's time (default 12).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests
werror=OFF
[ "${CI:-}" = true ] && werror=ON
jobs=$(nproc)
fuzz_seconds=${ORMIT_FUZZ_SECONDS:-12}
failed=()

step() { echo; echo "== $*"; }

step "formatting"
# The committed .clang-format describes the code as it is written.
if find src tests bench fuzz -name '*.[ch]pp' -print0 | xargs -0 clang-format --dry-run --Werror; then
    echo "formatting: every source as .clang-format says"
else
    failed+=("formatting")
fi

step "normal build"
cmake --preset default -B build-tests -DORMIT_WERROR=$werror
cmake --build build-tests -j"$jobs"
ctest --test-dir build-tests --output-on-failure -j"$jobs" || failed+=("tests")
build-tests/tests/soak_tests --gtest_brief=1 | grep '^soak:' || failed+=("soak")

step "build with every optional part switched off"
cmake --preset minimal -DORMIT_WERROR=$werror
cmake --build --preset minimal -j"$jobs"
ctest --preset minimal -j"$jobs" || failed+=("tests of the minimal build")

step "web page"
# The core as WebAssembly: under Node, every pause of a cycle against the
# native program of the normal build; then the site in headless Chromium,
# the server and the browser in a network namespace of their own.
if ! command -v em++ >/dev/null 2>&1; then
    echo "web page: SKIPPED, emscripten could not be installed"
elif ORMIT_WERROR=$werror scripts/build-web.sh; then
    # What the tests load into the page (axe-core) comes from the lock file
    # before the network namespace, which has no way out.
    # Where the registry cannot be reached at all (no network, or a network
    # whose certificates this machine does not trust), that check alone is
    # skipped and says so; any other failure of npm fails the run.
    if ! (cd tests/web && npm ci --ignore-scripts --no-audit --no-fund); then
        if (cd tests/web && npm ping >/dev/null 2>&1); then
            failed+=("the web tests' npm packages")
        else
            echo "web page: the accessibility check SKIPPED, the npm registry could not be reached"
            export ORMIT_NPM_UNREACHABLE=1
        fi
    fi
    netns=(unshare -n)
    [ "$(id -u)" -ne 0 ] && netns=(unshare -rn)
    # Each test sets its own time limit (Debian 12's Node has no --test-timeout).
    "${netns[@]}" sh -c 'ip link set lo up && exec node --test tests/web/*.test.mjs' || failed+=("web page")
    # The core's own test suites, built to WebAssembly and run under Node.
    if NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build-web-tests -DCMAKE_BUILD_TYPE=Release \
        -DORMIT_WITH_WINDOW=OFF -DORMIT_WITH_TERMINAL=OFF -DORMIT_WITH_GIF=OFF -DORMIT_WITH_PNG=OFF \
        -DORMIT_WITH_WEBP=OFF -DORMIT_WITH_VIDEO=OFF -DORMIT_WERROR=$werror -DCMAKE_CXX_FLAGS=-fexceptions \
        "-DCMAKE_EXE_LINKER_FLAGS=-fexceptions -sALLOW_MEMORY_GROWTH=1" \
        "-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v node);--no-experimental-fetch" >/dev/null \
        && NODE_PATH=/usr/share/nodejs cmake --build build-web-tests -j"$jobs" --target screen_tests draw_tests demo_tests; then
        for suite in screen_tests draw_tests demo_tests; do
            node --no-experimental-fetch "build-web-tests/tests/$suite.js" --gtest_brief=1 || failed+=("$suite under Node")
        done
    else
        failed+=("the core's tests for WebAssembly")
    fi
else
    failed+=("web page build")
fi

step "build under the sanitizers"
cmake --preset sanitize -DORMIT_WERROR=$werror
cmake --build --preset sanitize -j"$jobs"
ctest --preset sanitize -j"$jobs" || failed+=("tests under the sanitizers")
# The window on a virtual X display (the program's, and the renderer's own
# stretch with OpenGL) loads the system's OpenGL driver, which SDL unloads
# again before the leak check: its one-time allocations would show as leaks
# that cannot be told from ours. Those tests run without the leak check;
# every other check of the sanitizers stays on.
ctest --preset sanitize-display || failed+=("window test under the sanitizers")

step "fuzzing, ${fuzz_seconds} s a target"
cmake --preset fuzz -DORMIT_WERROR=$werror
cmake --build --preset fuzz -j"$jobs"
total=0
for program in build-fuzz/fuzz/*_fuzz; do
    name=$(basename "$program")
    # New inputs go to a scratch corpus; the committed seeds are only read.
    work=build-fuzz/work/$name
    findings=build-fuzz/findings/$name
    rm -rf "$work" "$findings"
    mkdir -p "$work" "$findings"
    inputs=("fuzz/corpus/$name")
    [ -d "fuzz/regressions/$name" ] && inputs+=("fuzz/regressions/$name")
    log=build-fuzz/$name.log
    if "$program" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/" "$work" "${inputs[@]}" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        total=$((total + runs))
        echo "$name: $runs runs, no finding"
    else
        tail -n 40 "$log"
        echo "$name: FINDING, inputs kept in $findings"
        failed+=("$name")
    fi
done
echo "fuzzing: $total runs in all"

step "Debian package"
# Made from a Release build, checked with lintian, unpacked into a scratch
# root and run from there; the manual page, desktop entry and completion too.
tests/packaging/package_test.sh build-package "$jobs" || failed+=("package")

step "clang-tidy"
# One file at a time per core; every warning counts as an error (.clang-tidy).
# run-clang-tidy names each file as it takes it: a line of progress for
# every tenth of them.
files=$(grep -cE '"file": ".*/(src|tests|bench|fuzz)/' build-tests/compile_commands.json)
if ! PYTHONUNBUFFERED=1 run-clang-tidy -quiet -p build-tests -j "$jobs" "$PWD/(src|tests|bench|fuzz)/" 2>&1 \
    | tee build-tests/clang-tidy.log \
    | awk -v files="$files" '/^[^ ]*clang-tidy[-0-9]* / { done++; if (done * 10 >= (shown + 1) * files) { shown = int(done * 10 / files); printf "clang-tidy: %d of %d files\n", done, files; fflush() } }'; then
    grep -E 'warning:|error:' build-tests/clang-tidy.log | sort -u || tail -n 40 build-tests/clang-tidy.log
    failed+=("clang-tidy")
else
    echo "clang-tidy: no warning in $files files"
fi

echo
echo "run-tests: $((SECONDS / 60)) min $((SECONDS % 60)) s on $jobs cores"
if [ ${#failed[@]} -ne 0 ]; then
    echo "FAILED: ${failed[*]}"
    exit 1
fi
echo "all checks passed"
