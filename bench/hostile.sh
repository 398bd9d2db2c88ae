#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures d88info on the four images of bounded work that makehostile
# writes: the wall time, peak memory (GNU time) and output of each as text,
# with --tracks and as JSON, beside the most it may write, 4 times the file
# and 1 MiB more. Prints a table.
#
#   bench/hostile.sh [D88INFO]
#
# D88INFO defaults to the one that the bench preset builds. Needs
# /usr/bin/time.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset bench >/dev/null
bin=$PWD/build-bench/bin
d88info=${1:-$bin/d88info}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/makehostile" "$work"

echo "| image | size | option | wall time | peak memory | output | at most |"
echo "|---|---|---|---|---|---|---|"
for image in falling rising shared chain; do
    file=$work/$image.d88
    size=$(stat -c %s "$file")
    for option in "" --tracks --json; do
        /usr/bin/time -f "%e %M" -o "$work/time.txt" "$d88info" $option "$file" >"$work/out"
        read -r wall peak <"$work/time.txt"
        awk -v i="$image" -v s="$size" -v o="${option:-text}" -v w="$wall" -v p="$peak" \
            -v b="$(stat -c %s "$work/out")" \
            'BEGIN { printf "| %s | %.1f MiB | %s | %.2f s | %.1f MiB | %d B | %d B |\n",
                     i, s / 1048576, o, w, p / 1024, b, 4 * s + 1048576 }'
    done
done
