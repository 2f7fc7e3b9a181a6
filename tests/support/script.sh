# What the test scripts share, sourced from each: a folder of their own for
# the run, removed when the script ends; fail and the count of failed checks;
# the program under test as a full path; a python3 that has Pillow.
# shellcheck shell=bash

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# fail WHAT: says that a check failed and counts it.
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# program_under_test PATH: sets program to PATH made full, so that the
# checks may change folder.
program_under_test() {
    program=$(realpath -- "$1")
}

# find_python_with_pil: sets python to a python3 that imports PIL, empty when
# none does. Debian's python3-pil is there for Debian's own python3, which
# another python3 on the PATH may hide.
find_python_with_pil() {
    python=
    local candidate
    for candidate in python3 /usr/bin/python3; do
        if "$candidate" -c 'import PIL' 2>/dev/null; then
            python=$candidate
            return
        fi
    done
}
