#!/usr/bin/env bash
# Installs the Debian packages of tools/debian-packages.txt that are not installed yet, and with --dev
# those of tools/debian-packages-dev.txt too (the developer targets: make tidy, make fuzz).
# Runs apt-get update at most once, and only when something is missing; uses sudo when not root.
# apt's output goes to build/setup.log and is printed only when the installation fails.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
lists=("$here/debian-packages.txt")
[ "${1:-}" = "--dev" ] && lists+=("$here/debian-packages-dev.txt")

missing=()
for list in "${lists[@]}"; do
    while read -r pkg; do
        pkg=${pkg%%#*}
        pkg=${pkg//[[:space:]]/}
        [ -n "$pkg" ] || continue
        status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
        [ "$status" = "install ok installed" ] || missing+=("$pkg")
    done < "$list"
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "setup: missing packages (${missing[*]}) and neither root nor sudo is available" >&2
    exit 1
fi

# apt's and dpkg's output (hundreds of lines) goes to a log, shown only when the installation fails.
log="$(cd "$here/.." && pwd)/build/setup.log"
mkdir -p "${log%/*}"
echo "setup: installing ${#missing[@]} packages (${missing[*]}); apt's output goes to $log"
if ! { "${as_root[@]}" apt-get update -q &&
       "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
           apt-get install -y -q --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "setup: installing the packages failed; apt's output is above and in $log" >&2
    exit 1
fi
echo "setup: installed ${#missing[@]} packages"
