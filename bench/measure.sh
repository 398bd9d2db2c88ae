#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures the figures of docs/performance.md's tables: builds the bench
# preset, runs d88bench, then runs d88cut on the sample image beside
# minimalcut, which makes the same reads and writes at offsets it knows, and
# counts their system calls (strace), wall time and peak memory (GNU time).
# Then it times d88info, as text and as JSON, over a collection of images
# that makecollection writes, beside cat of the same files, and d88files, as
# JSON and as text, and d88info over a collection of N88-BASIC disks that it
# writes too, beside cat of those. Prints the tables at the end.
#
#   bench/measure.sh [RUNS]
#
# RUNS (default 200) is the number of runs in each of the 7 timed batches
# per program, and a twentieth of it (at least 1) for the collections; the
# batches of the programs alternate, and the median batch counts. Needs
# strace and /usr/bin/time.
#
# Both programs sync each file before its rename. The runs are timed in
# /dev/shm where it is a tmpfs, on which a sync costs nothing, so that the
# ratio is that of the work the programs do; the syncs are timed apart, on
# the file system of build-bench/.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-200}
batches=7

cmake --workflow --preset bench >/dev/null
bin=$PWD/build-bench/bin
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] && [ -w /dev/shm ]; then
    work=$(mktemp -d -p /dev/shm)
else
    echo "no tmpfs at /dev/shm: the wall times include the syncs" >&2
    work=$(mktemp -d)
fi
disk=$(mktemp -d -p build-bench)
trap 'rm -rf "$work" "$disk"' EXIT
for folder in "$work" "$disk"; do
    "$bin/makesample" "$folder/sample.d88"
    mkdir "$folder/d88cut" "$folder/minimalcut"
done

# The repetitions of the benchmarks are interleaved, so that a change in the
# machine's load meets all of them alike.
echo "== d88bench: 10 repetitions, medians"
/usr/bin/time -f %M -o "$work/bench.rss" "$bin/d88bench" --benchmark_repetitions=10 \
    --benchmark_min_time=0.2 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true | tee "$work/bench.txt"
ratio=$(sed -n 's/^BM_ReadWholeDisk \/ BM_ReadFileOnce = //p' "$work/bench.txt")
median() { awk -v name="$1_median" '$1 == name { printf "%.1f", $2 / 1000 }' "$work/bench.txt"; }

# The calls of one run in the program's own folder, under the locale $1.
syscalls() {
    (cd "$work/$2" && LC_ALL=$1 strace -f -c -o "$work/strace.txt" "$bin/$2" ../sample.d88 >/dev/null)
    awk '$NF == "total" { print $4 }' "$work/strace.txt"
}

# The peak resident memory of one run, in MiB.
peak() {
    (cd "$work/$2" && LC_ALL=$1 /usr/bin/time -f %M -o "$work/rss.txt" "$bin/$2" ../sample.d88 >/dev/null)
    awk '{ printf "%.1f", $1 / 1024 }' "$work/rss.txt"
}

# The wall time of one batch of runs, in microseconds per run, in the folder
# $3 (default $work).
batch() {
    (
        cd "${3:-$work}/$2"
        export LC_ALL=$1
        local start=$EPOCHREALTIME
        for ((i = 0; i < runs; i++)); do
            "$bin/$2" ../sample.d88 >/dev/null
        done
        local end=$EPOCHREALTIME
        awk -v s="$start" -v e="$end" -v n="$runs" 'BEGIN { printf "%.0f\n", (e - s) * 1e6 / n }'
    )
}

middle() { sort -n | sed -n "$((batches / 2 + 1))p"; }

# The median batch of each program under each locale, the batches of the two
# programs alternating so that a change in the machine's load meets both.
declare -A wall
for locale in C C.UTF-8; do
    cut=() minimal=()
    for ((b = 0; b < batches; b++)); do
        cut+=("$(batch "$locale" d88cut)")
        minimal+=("$(batch "$locale" minimalcut)")
    done
    wall[$locale, d88cut]=$(printf '%s\n' "${cut[@]}" | middle)
    wall[$locale, minimalcut]=$(printf '%s\n' "${minimal[@]}" | middle)
done
# The same on the disk's file system, where the syncs cost what they cost.
cut=() minimal=()
for ((b = 0; b < batches; b++)); do
    cut+=("$(batch C d88cut "$disk")")
    minimal+=("$(batch C minimalcut "$disk")")
done
wall[disk, d88cut]=$(printf '%s\n' "${cut[@]}" | middle)
wall[disk, minimalcut]=$(printf '%s\n' "${minimal[@]}" | middle)
ms() { awk -v us="$1" 'BEGIN { printf "%.2f ms", us / 1000 }'; }

# d88info over the collection, page-cached, beside cat of the same files;
# then d88files and d88info over the N88-BASIC collection, beside cat of it.
# A program that finds a fault ends with status 1, which the timing ignores.
images=400
mkdir "$work/collection" "$work/n88-basic"
"$bin/makecollection" "$work/collection" "$images"
"$bin/makecollection" "$work/n88-basic" "$images" n88-basic
collection=("$work"/collection/*)
n88_collection=("$work"/n88-basic/*)
cat "${collection[@]}" "${n88_collection[@]}" >/dev/null
collection_runs=$((runs / 20 > 0 ? runs / 20 : 1))
# The wall time of a batch of runs of the command $2... over the collection
# whose array $1 names, in microseconds per run.
collection_batch() {
    local -n files=$1
    shift
    local start=$EPOCHREALTIME
    for ((i = 0; i < collection_runs; i++)); do
        "$@" "${files[@]}" >/dev/null || true
    done
    local end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" -v n="$collection_runs" 'BEGIN { printf "%.0f\n", (e - s) * 1e6 / n }'
}
cat_times=() json_times=() text_times=()
n88_cat_times=() files_json_times=() files_text_times=() n88_info_times=()
for ((b = 0; b < batches; b++)); do
    cat_times+=("$(collection_batch collection cat)")
    json_times+=("$(collection_batch collection "$bin/d88info" --json)")
    text_times+=("$(collection_batch collection "$bin/d88info")")
    n88_cat_times+=("$(collection_batch n88_collection cat)")
    files_json_times+=("$(collection_batch n88_collection "$bin/d88files" --json)")
    files_text_times+=("$(collection_batch n88_collection "$bin/d88files")")
    n88_info_times+=("$(collection_batch n88_collection "$bin/d88info" --json)")
done
cat_time=$(printf '%s\n' "${cat_times[@]}" | middle)
json_time=$(printf '%s\n' "${json_times[@]}" | middle)
text_time=$(printf '%s\n' "${text_times[@]}" | middle)
n88_cat_time=$(printf '%s\n' "${n88_cat_times[@]}" | middle)
files_json_time=$(printf '%s\n' "${files_json_times[@]}" | middle)
files_text_time=$(printf '%s\n' "${files_text_times[@]}" | middle)
n88_info_time=$(printf '%s\n' "${n88_info_times[@]}" | middle)
# The peak memory of the program $1 as JSON over the files after it, in MiB.
json_peak() {
    local program=$1
    shift
    /usr/bin/time -f %M -o "$work/rss.txt" "$bin/$program" --json "$@" >/dev/null || true
    # The figure is the last line, after the status of a run that found faults.
    awk 'END { printf "%.1f", $1 / 1024 }' "$work/rss.txt"
}
info_peak() { json_peak d88info "$@"; }
ratio() { awk -v a="$1" -v b="${2:-$cat_time}" 'BEGIN { printf "%.2f", a / b }'; }

echo
echo "| benchmark, median of 10 | time |"
echo "|---|---|"
for name in BM_ReadWholeDisk BM_ReadFileOnce BM_CutSampleImage BM_CraftedTrack; do
    echo "| \`$name\` | $(median "$name") µs |"
done
echo "| \`BM_ReadWholeDisk\` / \`BM_ReadFileOnce\` | $ratio |"
echo "| peak memory of d88bench | $(awk '{ printf "%.1f", $1 / 1024 }' "$work/bench.rss") MiB |"
echo
echo "| one run on the sample image | d88cut | minimalcut | d88cut / minimalcut |"
echo "|---|---|---|---|"
for locale in C C.UTF-8; do
    cut=${wall[$locale, d88cut]} minimal=${wall[$locale, minimalcut]}
    echo "| system calls, \`LC_ALL=$locale\` | $(syscalls "$locale" d88cut) |" \
        "$(syscalls "$locale" minimalcut) | |"
    echo "| wall time, \`LC_ALL=$locale\` | $(ms "$cut") | $(ms "$minimal") |" \
        "$(awk -v a="$cut" -v b="$minimal" 'BEGIN { printf "%.2f", a / b }') |"
    echo "| peak memory, \`LC_ALL=$locale\` | $(peak "$locale" d88cut) MiB |" \
        "$(peak "$locale" minimalcut) MiB | |"
done
cut=${wall[disk, d88cut]} minimal=${wall[disk, minimalcut]}
echo "| wall time with the syncs on a disk, \`LC_ALL=C\` | $(ms "$cut") | $(ms "$minimal") |" \
    "$(awk -v a="$cut" -v b="$minimal" 'BEGIN { printf "%.2f", a / b }') |"
echo
echo "| $images images, $(du -sm "$work/collection" | cut -f1) MB, page-cached | wall time | / \`cat\` |"
echo "|---|---|---|"
echo "| \`cat\` | $(ms "$cat_time") | 1.00 |"
echo "| \`d88info --json\` | $(ms "$json_time") | $(ratio "$json_time") |"
echo "| \`d88info\` | $(ms "$text_time") | $(ratio "$text_time") |"
echo "| peak memory of \`d88info --json\`, one image / all | $(info_peak "${collection[0]}") MiB /" \
    "$(info_peak "${collection[@]}") MiB | |"
echo
echo "| $images N88-BASIC images, $(du -sm "$work/n88-basic" | cut -f1) MB, page-cached | wall time | / \`cat\` |"
echo "|---|---|---|"
echo "| \`cat\` | $(ms "$n88_cat_time") | 1.00 |"
echo "| \`d88files --json\` | $(ms "$files_json_time") | $(ratio "$files_json_time" "$n88_cat_time") |"
echo "| \`d88files\` | $(ms "$files_text_time") | $(ratio "$files_text_time" "$n88_cat_time") |"
echo "| \`d88info --json\` | $(ms "$n88_info_time") | $(ratio "$n88_info_time" "$n88_cat_time") |"
echo "| peak memory of \`d88files --json\`, one image / all |" \
    "$(json_peak d88files "${n88_collection[0]}") MiB / $(json_peak d88files "${n88_collection[@]}") MiB | |"
