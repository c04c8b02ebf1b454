#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzzing build for a while.
#
#   tools/run_fuzzers.sh <fuzzing build> <seconds per target> [target...]
#
# Each target starts from its committed corpus (tests/fuzz/corpus/<target>/) and grows a working corpus
# in <build>/fuzz-corpus/<target>/. An input that crashes or hangs a target is written into its committed
# corpus, where every test run replays it; the script then fails.
set -euo pipefail

build=$1
seconds=$2
shift 2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for binary in "$build"/bin/fuzz/*; do
        [ -x "$binary" ] && targets+=("$(basename "$binary")")
    done
fi

failed=()
for target in "${targets[@]}"; do
    seeds="$root/tests/fuzz/corpus/$target"
    work="$build/fuzz-corpus/$target"
    mkdir -p "$seeds" "$work"
    echo "== $target: ${seconds}s"
    if ! "$build/bin/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
            -print_final_stats=1 -artifact_prefix="$seeds/crash-" "$work" "$seeds"; then
        failed+=("$target")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: inputs that break ${failed[*]} were kept in tests/fuzz/corpus/" >&2
    exit 1
fi
echo "fuzz: ${#targets[@]} targets ran ${seconds}s each and found nothing"
