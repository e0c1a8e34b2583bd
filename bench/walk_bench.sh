#!/usr/bin/env bash
# walk_bench.sh: Ostrel's walk against the floors, du and, with BASE, another commit's Ostrel, and against find, ncdu and gdu, over two big synthetic trees, warm and cold.
#
# Builds two trees once from a fixed seed, sparse so the disk stays small, and
# keeps them for the next run: BENCH_FILES files in a tenth as many
# directories, and BENCH_WIDE_FILES files all in one directory. Over each
# tree, first, Ostrel's table: a row for each number of CPUs, all of them,
# taskset -c 0-7, taskset -c 0,1, and one thread (OSTREL_THREADS=1), each
# row giving Ostrel, the floor at the same CPUs and du at the same CPUs, and
# with BASE=<commit> that commit's Ostrel too, built in a temporary copy of
# its tree beside this one, so that one run measures a change. Then the
# other programs' table, on every CPU and under taskset -c 0,1. Programs
# are timed by hyperfine, and the runs are interleaved (each round runs
# every command of a table once, in turn), so a shared machine's slow spell
# falls on all alike. Times are medians, ratios are within the same table,
# and each table gives its date, nproc and peak memory (/usr/bin/time -v).
# The floors: bench/bare_walk.cpp, getdents64 and one statx per file on one
# thread, and bench/parallel_walk.cpp, the same calls spread over the CPUs
# it may run on, by directory and by slice of a directory's entries.
# The first tables have the cache warm. Then, as root, the cold ones: the
# page cache, dentries and inodes dropped before every run, and the parallel
# floor also at BENCH_COLD_THREADS threads, since a cold disk wants more
# reads in flight than there are CPUs. Under each tree's tables, Ostrel's
# grand total against what find's sizes add up to; under the first tree's,
# what --older-than, --rows and --exclude cost against the plain walk. Last,
# Ostrel drawing in a tmux terminal against the same walks in pipe mode,
# over the first tree.
#
# Usage: bench/walk_bench.sh [path/to/ostrel]
# Settings, from the environment:
#   BASE                a commit whose ostrel is timed beside this one's, on every row
#   BENCH_FILES         files in the tree of many directories (1000000)
#   BENCH_WIDE_FILES    files in the tree of one directory (1000000)
#   BENCH_RUNS          warm runs kept per program, after two rounds of warm-up (10)
#   BENCH_COLD_RUNS     cold runs per program (3); 0 leaves the cold tables out
#   BENCH_COLD_THREADS  the parallel floor's threads in the cold tables (64)
#   BENCH_OTHERS        0 leaves the other programs' tables out (1)
#   BENCH_BUILD_TYPE    the build type of BASE's ostrel (that of path/to/ostrel's build, else Release)
#   BENCH_JOBS          compile jobs for BASE's ostrel (nproc)
#   BENCH_DIR           where the trees are kept (/tmp)
# A run in minutes rather than an hour:
#   BENCH_FILES=100000 BENCH_WIDE_FILES=100000 BENCH_RUNS=3 bench/walk_bench.sh
# A change against the commit before it, Ostrel's tables alone:
#   BASE=HEAD~ BENCH_OTHERS=0 bench/walk_bench.sh build-release/ostrel
set -euo pipefail

ostrel=${1:-build/ostrel}
files=${BENCH_FILES:-1000000}
wide_files=${BENCH_WIDE_FILES:-1000000}
runs=${BENCH_RUNS:-10}
cold_runs=${BENCH_COLD_RUNS:-3}
cold_threads=${BENCH_COLD_THREADS:-64}
others=${BENCH_OTHERS:-1}
base=${BASE:-}
directories=$(( files / 10 > 0 ? files / 10 : 1 ))
drop_caches='sync; echo 3 > /proc/sys/vm/drop_caches'

[ -x "$ostrel" ] || { echo "no ostrel at $ostrel: build it first (make)" >&2; exit 1; }
tools=(hyperfine du find taskset tmux perl c++ /usr/bin/time)
[ "${BENCH_OTHERS:-1}" = 0 ] || tools+=(ncdu gdu)
[ -z "${BASE:-}" ] || tools+=(git cmake)
for tool in "${tools[@]}"; do
    command -v "$tool" > /dev/null || { echo "walk_bench.sh needs $tool (make bench installs it)" >&2; exit 1; }
done
ostrel=$(realpath "$ostrel")
deep=${BENCH_DIR:-/tmp}/ostrel-bench-$files
wide=${BENCH_DIR:-/tmp}/ostrel-bench-wide-$wide_files
work=$(mktemp -d "${TMPDIR:-/tmp}/walk-bench-XXXXXX")
trap 'tmux -L ostrel-bench kill-server 2> /dev/null || true; rm -rf "$work"' EXIT
source "$(dirname "$0")/bench_lib.sh"

deep_about="$files files in $directories directories"
wide_about="$wide_files files in one directory"
build_tree "$deep" "$directories" "$files" "$deep_about"
build_tree "$wide" 0 "$wide_files" "$wide_about"

keys=$work/keys
printf 'c\033' > "$keys"
c++ -O2 -o "$work/bare_walk" "$(dirname "$0")/bare_walk.cpp"
c++ -O2 -pthread -o "$work/parallel_walk" "$(dirname "$0")/parallel_walk.cpp"

# BASE's ostrel, from a copy of that commit's tree in the work directory
# (nothing of the repository changes), built as the ostrel timed against it
# was, else as Release.
base_ostrel=
if [ -n "$base" ]; then
    repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
    commit=$(git -C "$repo" rev-parse --verify --quiet "$base^{commit}") ||
        { echo "BASE=$base is no commit of $repo" >&2; exit 1; }
    cache=$(dirname "$ostrel")/CMakeCache.txt
    type=${BENCH_BUILD_TYPE:-$( [ -e "$cache" ] && sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache")}
    type=${type:-Release}
    echo "building ostrel of $base (${commit:0:12}), $type" >&2
    mkdir "$work/base-source"
    git -C "$repo" archive "$commit" | tar -x -C "$work/base-source"
    { cmake -S "$work/base-source" -B "$work/base-build" -DCMAKE_BUILD_TYPE="$type" -DBUILD_TESTING=OFF &&
        cmake --build "$work/base-build" --target ostrel -j "${BENCH_JOBS:-$(nproc)}"; } > "$work/base-build.log" 2>&1 ||
        { cat "$work/base-build.log" >&2; exit 1; }
    base_ostrel=$work/base-build/ostrel
    base_name=${commit:0:7}
    [[ $commit == "$base"* ]] || base_name="$base (${commit:0:7})"
fi

cold_skipped=$(cold_skip_reason)

# check_totals TREE: Ostrel's grand total against what find's sizes add up
# to, as a line to print under the tree's tables; and the bytes of both
# floors against find's, fatal when they differ, since a floor that misses
# files times nothing.
check_totals() {
    local shown counted bytes bare parallel many
    shown=$(OSTREL_DRIVES="C=$1" "$ostrel" < "$keys" | sed -n 19p)
    shown=${shown##* }
    bytes=$(find "$1" -xdev -not -type d -printf '%s\n' | awk '{ s += $1 } END { printf "%.0f", s }')
    # Megabytes with the thousands of bytes as the report shows them, cut off, not rounded.
    counted=$(awk -v s="$bytes" 'BEGIN { printf "%d.%03d", int(s / 1e6), int(s / 1e3) % 1000 }')
    if [ "${shown//,/}" = "$counted" ]; then
        echo "Ostrel's grand total, $shown MB, is what find's sizes add up to."
    else
        echo "Ostrel's grand total, $shown MB, is NOT what find's sizes add up to, $counted MB."
    fi
    bare=$("$work/bare_walk" "$1")
    parallel=$("$work/parallel_walk" "$1")
    many=$("$work/parallel_walk" -j "$cold_threads" "$1")
    if [ "$bare" != "$bytes" ] || [ "$parallel" != "$bytes" ] || [ "$many" != "$bytes" ]; then
        echo "the floors miss files in $1: find $bytes bytes, bare walk $bare," \
            "parallel floor $parallel, at $cold_threads threads $many" >&2
        exit 1
    fi
}

# table HEADING KEPT WARM-UPS PREPARE: times the programs in names and
# commands on every CPU, then under taskset -c 0,1, and prints their table
# under HEADING, which the date, nproc and the number of runs complete.
table() {
    local all two list=() pinned=() i kb
    for c in "${commands[@]}"; do
        list+=("$c > /dev/null")
        pinned+=("taskset -c 0,1 $c > /dev/null")
    done
    echo "timing $1: on all $(nproc) CPUs, then on CPUs 0 and 1 ($2 runs each)" >&2
    time_interleaved "$2" "$3" "$4" "${list[@]}" > "$work/all"
    time_interleaved "$2" "$3" "$4" "${pinned[@]}" > "$work/two"
    mapfile -t all < "$work/all"
    mapfile -t two < "$work/two"
    echo
    echo "$1, $(date -u '+%Y-%m-%d'), nproc $(nproc); median of $2 runs"
    echo
    echo "| program | all CPUs (ms) | to du | taskset -c 0,1 (ms) | to du | peak RSS (MB) |"
    echo "|---|---:|---:|---:|---:|---:|"
    for i in "${!names[@]}"; do
        kb=$(peak_kb "$4" "${commands[$i]}")
        awk -v n="${names[$i]}" -v a="${all[$i]}" -v da="${all[0]}" -v t="${two[$i]}" -v dt="${two[0]}" -v kb="$kb" \
            'BEGIN { printf "| %s | %.0f | %.2f | %.0f | %.2f | %.1f |\n", n, a, a / da, t, t / dt, kb / 1024 }'
    done
}

# ostrel_table HEADING KEPT WARM-UPS PREPARE TREE [COLD]: Ostrel over TREE,
# and BASE's, against the floor and du at the same CPUs, a row for every CPU,
# the first 8 and the first 2 (those rows where there are more CPUs than
# that), and one thread, whose floor is the bare walk; with COLD, the
# parallel floor at cold_threads threads too. The rows' commands are all
# timed in the same rounds.
ostrel_table() {
    local labels=("all $(nproc) CPUs") pins=("") list=() times row at columns kb floor_head
    (( $(nproc) > 8 )) && { labels+=("taskset -c 0-7"); pins+=("taskset -c 0-7 "); }
    (( $(nproc) > 2 )) && { labels+=("taskset -c 0,1"); pins+=("taskset -c 0,1 "); }
    labels+=("one thread")
    for row in "${!labels[@]}"; do
        local pin=${pins[$row]:-} serial= floor="$work/parallel_walk $5"
        if [ "${labels[$row]}" = "one thread" ]; then
            serial="OSTREL_THREADS=1 "
            floor="$work/bare_walk $5"
        fi
        list+=("${pin}env ${serial}OSTREL_DRIVES=C=$5 $ostrel < $keys > /dev/null")
        [ -z "$base_ostrel" ] || list+=("${pin}env ${serial}OSTREL_DRIVES=C=$5 $base_ostrel < $keys > /dev/null")
        list+=("${pin}$floor > /dev/null")
        [ -z "${6:-}" ] || list+=("${pin}$work/parallel_walk -j $cold_threads $5 > /dev/null")
        list+=("${pin}du -s --apparent-size $5 > /dev/null")
    done
    columns=$(( ${#list[@]} / ${#labels[@]} ))
    echo "timing $1: Ostrel's table, ${#list[@]} commands ($2 runs each)" >&2
    time_interleaved "$2" "$3" "$4" "${list[@]}" > "$work/ostrel"
    mapfile -t times < "$work/ostrel"
    echo
    echo "$1, $(date -u '+%Y-%m-%d'), nproc $(nproc); median of $2 runs; the floor at one thread is the bare walk"
    echo
    floor_head="floor (ms) |${6:+ floor, $cold_threads threads (ms) |}"
    if [ -n "$base_ostrel" ]; then
        echo "| CPUs | ostrel (ms) | $base_name (ms) | $floor_head du (ms) | to floor | to $base_name | to du | peak RSS (MB) |"
        echo "|---|---:|---:|---:|${6:+---:|}---:|---:|---:|---:|---:|"
    else
        echo "| CPUs | ostrel (ms) | $floor_head du (ms) | to floor | to du | peak RSS (MB) |"
        echo "|---|---:|---:|${6:+---:|}---:|---:|---:|---:|"
    fi
    for row in "${!labels[@]}"; do
        at=$(( row * columns ))
        kb=$(peak_kb "$4" "${list[$at]% > /dev/null}")
        awk -v n="${labels[$row]}" -v base="${base_ostrel:+1}" -v many="${6:+1}" -v kb="$kb" \
            -v t="${times[*]:$at:$columns}" 'BEGIN {
                split(t, c, " "); i = 1; o = c[i++]; if (base) b = c[i++]; f = c[i++]; if (many) m = c[i++]; d = c[i]
                printf "| %s | %.0f |", n, o
                if (base) printf " %.0f |", b
                printf " %.0f |", f
                if (many) printf " %.0f |", m
                printf " %.0f | %.2f |", d, o / f
                if (base) printf " %.2f |", o / b
                printf " %.2f | %.1f |\n", o / d, kb / 1024 }'
    done
}

# bench_tree TREE ABOUT CHECK: the warm tables over TREE, the cold ones
# unless skipped, and under them the check of Ostrel's grand total.
bench_tree() {
    names=(du find ncdu gdu "bare walk" "parallel floor" "ostrel serial" "ostrel default")
    commands=(
        "du -s --apparent-size $1"
        "find $1 -printf '%s %T@\n'"
        "ncdu -0 -o /dev/null $1"
        "gdu -n -p -a $1"
        "$work/bare_walk $1"
        "$work/parallel_walk $1"
        "env OSTREL_THREADS=1 OSTREL_DRIVES=C=$1 $ostrel < $keys"
        "env OSTREL_DRIVES=C=$1 $ostrel < $keys"
    )
    if [ -n "$base_ostrel" ]; then
        names+=("$base_name serial" "$base_name default")
        commands+=("env OSTREL_THREADS=1 OSTREL_DRIVES=C=$1 $base_ostrel < $keys" "env OSTREL_DRIVES=C=$1 $base_ostrel < $keys")
    fi
    ostrel_table "$2, warm cache" "$runs" 2 "" "$1"
    [ "$others" = 0 ] || table "$2, warm cache, other programs" "$runs" 2 ""
    if [ -z "$cold_skipped" ]; then
        ostrel_table "$2, cold: caches dropped before each run" "$cold_runs" 0 "$drop_caches" "$1" cold
        names+=("parallel floor, $cold_threads threads")
        commands+=("$work/parallel_walk -j $cold_threads $1")
        [ "$others" = 0 ] || table "$2, cold, other programs" "$cold_runs" 0 "$drop_caches"
    fi
    echo
    echo "$3"
}

# where_table TREE ABOUT: what finding where the old data lives costs over
# TREE, against the plain walk in the same rounds: the listing of
# --older-than=1y, --rows to /dev/null, and excluding the first directory
# made (d1, which holds a large share of the tree) against excluding a name
# that is nowhere; on all CPUs and under taskset -c 0,1, with peak RSS.
where_table() {
    local names=("plain walk" "--older-than=1y" "--rows" "--exclude=nowhere" "--exclude=d1")
    local options=("" "--older-than=1y" "--rows" "--exclude=nowhere" "--exclude=d1")
    local list=() pinned=() all two i kb plain_kb
    for o in "${options[@]}"; do
        list+=("$ostrel $o $1 > /dev/null")
        pinned+=("taskset -c 0,1 $ostrel $o $1 > /dev/null")
    done
    echo "timing where the old data lives over $2 ($runs runs each)" >&2
    time_interleaved "$runs" 2 "" "${list[@]}" > "$work/where_all"
    time_interleaved "$runs" 2 "" "${pinned[@]}" > "$work/where_two"
    mapfile -t all < "$work/where_all"
    mapfile -t two < "$work/where_two"
    echo
    echo "Where the old data lives, $2, warm cache, $(date -u '+%Y-%m-%d'), nproc $(nproc); median of $runs runs"
    echo
    echo "| ostrel | all CPUs (ms) | to plain | taskset -c 0,1 (ms) | to plain | peak RSS (MB) | RSS over plain (MB) |"
    echo "|---|---:|---:|---:|---:|---:|---:|"
    plain_kb=$(peak_kb "" "$ostrel $1")
    for i in "${!names[@]}"; do
        kb=$(peak_kb "" "$ostrel ${options[$i]} $1")
        awk -v n="${names[$i]}" -v a="${all[$i]}" -v da="${all[0]}" -v t="${two[$i]}" -v dt="${two[0]}" \
            -v kb="$kb" -v pk="$plain_kb" \
            'BEGIN { printf "| %s | %.0f | %.2f | %.0f | %.2f | %.1f | %.1f |\n", n, a, a / da, t, t / dt, kb / 1024,
                     (kb - pk) / 1024 }'
    done
}

# Both trees are checked before anything is timed, so a floor that misses
# files stops the run at once.
deep_check=$(check_totals "$deep")
wide_check=$(check_totals "$wide")
bench_tree "$deep" "$deep_about" "$deep_check"
where_table "$deep" "$deep_about"
bench_tree "$wide" "$wide_about" "$wide_check"
echo
[ -z "$cold_skipped" ] || echo "The cold tables were skipped: $cold_skipped."

# Runs drawn in an 80x25 tmux terminal, from start to exit, against the
# same runs in pipe mode: the default walk, the serial one, and an empty
# drive, whose difference is what opening a window and typing into it costs
# by itself. Enter ends each run, since a lone ESC waits to be told from the
# start of a key sequence.
mkdir "$work/empty"
tmux -L ostrel-bench -f /dev/null new-session -d -x 80 -y 25 -s bench
walks=("default" "OSTREL_DRIVES=C=$deep" "serial" "OSTREL_THREADS=1 OSTREL_DRIVES=C=$deep"
    "empty drive" "OSTREL_DRIVES=C=$work/empty")
list=()
for (( i = 0; i < ${#walks[@]}; i += 2 )); do
    cat > "$work/tmux_run_$i" << EOF
tmux -L ostrel-bench new-window -d -t bench: "${walks[i + 1]} $ostrel; tmux -L ostrel-bench wait-for -S walked"
tmux -L ostrel-bench send-keys -t bench:1 c Enter
tmux -L ostrel-bench wait-for walked
EOF
    list+=("sh $work/tmux_run_$i" "env ${walks[i + 1]} $ostrel < $keys > /dev/null")
done
echo "timing the tmux terminal against pipe mode ($runs runs each)" >&2
time_interleaved "$runs" 2 "" "${list[@]}" > "$work/terminal"
mapfile -t terminal < "$work/terminal"
echo
window=$(awk -v t="${terminal[4]}" -v p="${terminal[5]}" 'BEGIN { print t - p }')
for (( i = 0; i < ${#walks[@]}; i += 2 )); do
    awk -v n="${walks[i]}" -v t="${terminal[i]}" -v p="${terminal[i + 1]}" -v w="$window" \
        'BEGIN { printf "tmux terminal, %s: %.0f ms, pipe %.0f ms: tmux over pipe %.2f", n, t, p, t / p
                 if (n != "empty drive") printf ", %.2f less the window'\''s own %.0f ms", (t - w) / p, w
                 printf "\n" }'
done

if [[ $deep_check == *NOT* || $wide_check == *NOT* ]]; then
    echo "Ostrel's grand total differs from what find's sizes add up to: see above." >&2
    exit 1
fi
