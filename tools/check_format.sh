#!/usr/bin/env bash
# Fails, naming the files, when clang-format would change a C++ file of the tree (`make format` mends
# them). Files are those git tracks, or every .h and .cpp outside the build trees without git.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.h' '*.cpp')
else
    mapfile -t files < <(find . -path './build*' -prune -o \( -name '*.h' -o -name '*.cpp' \) -print)
fi
report=$(printf '%s\0' "${files[@]}" |
         xargs -0 -r -P "$(nproc)" -n 16 clang-format --dry-run --Werror 2>&1 >/dev/null || true)
unformatted=$(printf '%s\n' "$report" | grep -oE '^[^: ]+\.(h|cpp):[0-9]+:[0-9]+: error' | cut -d: -f1 | sort -u || true)
if [ -n "$unformatted" ]; then
    printf 'not formatted (make format mends them):\n' >&2
    printf '  %s\n' $unformatted >&2
    exit 1
fi
echo "check_format: ${#files[@]} files formatted"
