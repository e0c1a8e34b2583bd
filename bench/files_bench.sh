#!/usr/bin/env bash
# files_bench.sh: what --files costs, naming the files older than 5y, against find -mtime and against Ostrel's plain walk, warm and cold.
#
# Over two trees of their own, built once from walk_bench.sh's generator and
# seed and kept under BENCH_DIR for the next run: BENCH_FILES files in a
# tenth as many directories, and BENCH_SMALL_FILES files likewise. The
# generator dates every file within the last five years, so that nothing
# would be old enough; set-up then dates one file in three (those whose
# number divides by 3) 2 to 6 years back, spread evenly by a hash of the
# number, so about a quarter of them, a twelfth of the tree, lies past 5y.
# The trees are not walk_bench's, whose dates stay as its runs expect. A
# tree kept grows older with every later run, and more of it lies past 5y:
# the lines printed under its tables say how many.
# Over each tree, five commands, output to /dev/null:
#   ostrel --older-than=5y --files -0 DIR   the names, each ended by a NUL
#   ostrel --older-than=5y --files DIR      a line of size, date and path each
#   find DIR -type f -mtime +1825 -print0   the natural peer
#   ostrel --json DIR                       the plain walk
#   ostrel --older-than=5y --json DIR       the listing, with its own tally,
#                                           since 5y lies between the rows
# each of Ostrel's at the default OSTREL_THREADS (unset) and at 1. All nine
# (find, single-threaded, once) are timed by hyperfine in the same rounds,
# each round running every command once in turn, so a shared machine's slow
# spell falls on all alike; times are medians, ratios are to find and to the
# plain walk at the same setting, peak memory is /usr/bin/time's. find's
# -mtime counts 24-hour periods back from now and --older-than local dates,
# so the lists may differ by the files of one day: under each table, the
# lines each printed. As root, where the page cache may be dropped, a cold
# table follows each warm one, the cache dropped before every run. The
# load average is printed before and after, since other work on the
# machine moves the times. At the full size a run takes 11 minutes, and 14
# the first time, when it builds the trees.
#
# Usage: bench/files_bench.sh [path/to/ostrel]
# Settings, from the environment:
#   OSTREL             the ostrel timed when no path is given (build/ostrel)
#   BENCH_FILES        files in the big tree, in a tenth as many directories (1000000)
#   BENCH_SMALL_FILES  files in the small tree, likewise (200000)
#   BENCH_RUNS         warm runs kept per command, after two rounds of warm-up (10)
#   BENCH_COLD_RUNS    cold runs per command (3); 0 leaves the cold tables out
#   BENCH_DIR          where the trees are kept (/tmp)
# A run in a minute or two:
#   BENCH_FILES=100000 BENCH_SMALL_FILES=20000 BENCH_RUNS=3 bench/files_bench.sh
set -euo pipefail

ostrel=${1:-${OSTREL:-build/ostrel}}
files=${BENCH_FILES:-1000000}
small_files=${BENCH_SMALL_FILES:-200000}
runs=${BENCH_RUNS:-10}
cold_runs=${BENCH_COLD_RUNS:-3}
drop_caches='sync; echo 3 > /proc/sys/vm/drop_caches'

[ -x "$ostrel" ] || { echo "no ostrel at $ostrel: build it first (make)" >&2; exit 1; }
for tool in hyperfine find perl /usr/bin/time; do
    command -v "$tool" > /dev/null || { echo "files_bench.sh needs $tool (make bench installs it)" >&2; exit 1; }
done
ostrel=$(realpath "$ostrel")
# The build type, named in each table where the ostrel comes from a CMake
# build: a Debug one would time nothing worth reading. A build configured
# without one has an empty type in its cache, since CMakeLists.txt sets its
# default, RelWithDebInfo, as a plain variable.
cache=$(dirname "$ostrel")/CMakeCache.txt
build_type="of no CMake build"
if [ -e "$cache" ]; then
    build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache")
    build_type=${build_type:-RelWithDebInfo}
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/files-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/bench_lib.sh"

cold_skipped=$(cold_skip_reason)

# aged_tree TREE FILES: build_tree's tree of FILES files in a tenth as many
# directories at TREE, then, unless an earlier run did, one file in three
# dated 2 to 6 years before now.
aged_tree() {
    local directories=$(( $2 / 10 > 0 ? $2 / 10 : 1 ))
    build_tree "$1" "$directories" "$2" "$2 files in $directories directories"
    [ -e "$1/.aged" ] && return
    echo "dating one file in three under $1 2 to 6 years back" >&2
    find "$1" -type f -name 'f*' -print0 | perl -0 -ne '
        BEGIN { $now = time }
        chomp;
        next unless m{/f(\d+)$} && $1 % 3 == 0;
        # 730 to 2190 days and a time of day from the file number alone: the
        # prime multiplier takes every third number through all 1461 days.
        my $third = $1 / 3;
        my $days = 730 + ($third * 2654435761) % 1461;
        my $when = $now - $days * 86400 - ($third * 40503) % 86400;
        utime($when, $when, $_) or die "$_: $!";
    '
    touch "$1/.aged"
}

# lines_of COMMAND SEPARATOR: how many SEPARATOR-ended lines COMMAND prints.
lines_of() {
    bash -c "$1" | tr -cd "$2" | wc -c
}

# files_table TREE ABOUT KEPT WARM-UPS PREPARE HEADING: times the five
# commands over TREE, Ostrel's at both settings, and prints their table.
files_table() {
    local names=("--files -0" "--files" "find -mtime +1825 -print0" "plain walk (--json)" "--older-than=5y --json")
    local options=("--older-than=5y --files -0" "--older-than=5y --files" "" "--json" "--older-than=5y --json")
    local find_command="find $1 -type f -mtime +1825 -print0"
    local settings=("env -u OSTREL_THREADS" "env OSTREL_THREADS=1") list=() commands=() times i s at kb
    # commands holds each row's two commands, the default's then one
    # thread's; find's are the same command, timed once.
    for i in "${!names[@]}"; do
        for s in "${settings[@]}"; do
            if [ -z "${options[$i]}" ]; then commands+=("$find_command"); else commands+=("$s $ostrel ${options[$i]} $1"); fi
        done
    done
    for i in "${!commands[@]}"; do
        (( i != 5 )) || continue
        list+=("${commands[$i]} > /dev/null")
    done
    echo "timing $6 over $2: ${#list[@]} commands ($3 runs each)" >&2
    time_interleaved "$3" "$4" "$5" "${list[@]}" > "$work/times"
    mapfile -t times < "$work/times"
    # find's time stands in both columns of its row.
    times=("${times[@]:0:5}" "${times[4]}" "${times[@]:5}")
    echo
    echo "$2, $6, $(date -u '+%Y-%m-%d'), nproc $(nproc), ostrel $build_type; median of $3 runs"
    echo
    echo "| command | default (ms) | to find | to plain walk | peak RSS (MB) |" \
        "OSTREL_THREADS=1 (ms) | to find | to plain walk | peak RSS (MB) |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
    for i in "${!names[@]}"; do
        at=$(( i * 2 ))
        kb=("$(peak_kb "$5" "${commands[$at]}")")
        if (( i == 2 )); then kb+=("${kb[0]}"); else kb+=("$(peak_kb "$5" "${commands[$at + 1]}")"); fi
        awk -v n="${names[$i]}" -v d="${times[$at]}" -v o="${times[$at + 1]}" -v fd="${times[4]}" -v fo="${times[5]}" \
            -v pd="${times[6]}" -v po="${times[7]}" -v kd="${kb[0]}" -v ko="${kb[1]}" \
            'BEGIN { printf "| %s | %.0f | %.2f | %.2f | %.1f | %.0f | %.2f | %.2f | %.1f |\n",
                     n, d, d / fd, d / pd, kd / 1024, o, o / fo, o / po, ko / 1024 }'
    done
}

# bench_tree TREE FILES: the tree, the warm table and, unless skipped, the
# cold one, then the lines that --files and find printed.
bench_tree() {
    local about="$2 files in $(( $2 / 10 > 0 ? $2 / 10 : 1 )) directories" nul text found
    aged_tree "$1" "$2"
    files_table "$1" "$about" "$runs" 2 "" "warm cache"
    [ -n "$cold_skipped" ] || files_table "$1" "$about" "$cold_runs" 0 "$drop_caches" "cold: caches dropped before each run"
    nul=$(lines_of "$ostrel --older-than=5y --files -0 $1" '\0')
    text=$(lines_of "$ostrel --older-than=5y --files $1" '\n')
    found=$(lines_of "find $1 -type f -mtime +1825 -print0" '\0')
    echo
    echo "Lines printed: --files -0 $nul, --files $text, find -mtime +1825 -print0 $found."
}

load_before=$(cut -d ' ' -f 1-3 /proc/loadavg)
bench_tree "${BENCH_DIR:-/tmp}/ostrel-files-bench-$files" "$files"
bench_tree "${BENCH_DIR:-/tmp}/ostrel-files-bench-$small_files" "$small_files"
echo
echo "Load average (1, 5, 15 minutes): $load_before before, $(cut -d ' ' -f 1-3 /proc/loadavg) after."
[ -z "$cold_skipped" ] || echo "The cold tables were skipped: $cold_skipped."
