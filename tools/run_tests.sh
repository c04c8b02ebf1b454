#!/usr/bin/env bash
# Runs the sanitized tests (build-asan/) and the threaded tests under ThreadSanitizer (build-tsan/),
# both whatever the first gives, and ends with one summary of the two runs.
#
#   tools/run_tests.sh [jobs]
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs=${1:-$(nproc)}

run() {  # <label> <build tree> [ctest arguments...]
    local label=$1 tree=$2
    shift 2
    echo "== $label"
    # A failed test runs once more: LeakSanitizer's tracer has crashed at exit in tests whose own
    # checks all passed (its misreading of dynamic TLS, now switched off in
    # tests/support/LeakCheckBeforeExit.cpp, and a race with a GL driver's exiting threads under
    # load). A test that fails twice fails; the log keeps both runs.
    ctest --test-dir "$tree" --output-on-failure -j "$jobs" --timeout 300 --repeat until-pass:2 "$@" 2>&1 |
        tee "$tree/ctest.log"
    return "${PIPESTATUS[0]}"
}

# One line of the summary: how many ran, and the names of those that failed.
summarise() {  # <label> <build tree> <status>
    local label=$1 tree=$2 status=$3 line failed
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$tree/ctest.log" | tail -n 1)
    if [ -z "$line" ]; then
        echo "  $label: did not run (ctest exited with $status)"
        return
    fi
    echo "  $label: ${line##*tests passed, }"
    failed=$(sed -n '/The following tests FAILED:/,$p' "$tree/ctest.log" | grep -E '^\s+[0-9]+ - ' | sed 's/^ */    /')
    [ -n "$failed" ] && echo "$failed"
}

run "sanitized tests (AddressSanitizer, UndefinedBehaviorSanitizer)" build-asan
main=$?
run "threaded tests (ThreadSanitizer)" build-tsan -L tsan
threaded=$?

echo
echo "== summary"
summarise "sanitized tests" build-asan "$main"
summarise "threaded tests" build-tsan "$threaded"
if [ "$main" -ne 0 ] || [ "$threaded" -ne 0 ]; then
    echo "make test: FAILED"
    exit 1
fi
echo "make test: passed"
