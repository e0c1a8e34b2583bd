#!/usr/bin/env bash
# browse_bench.sh: what --browse costs over Ostrel's plain walk, in time and in memory, and the memory of ncdu and gdu browsing the same tree.
#
# Over walk_bench.sh's tree of many directories (built here too, from the
# same seed, if no run has left it), times the plain walk (`ostrel DIR`,
# standard input /dev/null, output to /dev/null) and --browse with q typed
# ahead, so that it walks, draws its first screen and quits; both run in an
# 80x24 pty made by script(1), so that both carry the same cost of a
# terminal. As reference rows, ncdu -0 -o /dev/null and gdu -n -p -a, out of
# a pty. Programs are timed by hyperfine, on every CPU and under taskset
# -c 0,1, the runs interleaved (each round runs every command once, in
# turn), so a shared machine's slow spell falls on all alike; times are
# medians, ratios are to the plain walk in the same rounds. Then the peak
# memory of each (/usr/bin/time -v; in the pty for those run in one, and
# there the median of three runs), and of ncdu and gdu browsing: each scans in the pty and is sent q only
# once its browser's screen shows the count of items a finished scan has
# ("Items: N", which their screens of progress do not show), since a key
# typed ahead would stop them before the scan ends. That count is checked
# against find's; gdu's memory is also set beside that of gdu -n, which
# keeps the same tree (ncdu -o writes as it scans and keeps none). Last,
# what each directory costs --browse: its peak memory less the plain
# walk's, over find's count of directories. The load average is printed
# before and after, since other work on the machine moves the times.
#
# Usage: bench/browse_bench.sh [path/to/ostrel]
# Settings, from the environment:
#   BENCH_FILES  files in the tree, in a tenth as many directories (1000000)
#   BENCH_RUNS   runs kept per program, after two rounds of warm-up (10)
#   BENCH_DIR    where the tree is kept (/tmp)
# A run in a minute:
#   BENCH_FILES=100000 BENCH_RUNS=3 bench/browse_bench.sh
set -euo pipefail

ostrel=${1:-build/ostrel}
files=${BENCH_FILES:-1000000}
runs=${BENCH_RUNS:-10}
directories=$(( files / 10 > 0 ? files / 10 : 1 ))

[ -x "$ostrel" ] || { echo "no ostrel at $ostrel: build it first (make)" >&2; exit 1; }
for tool in hyperfine script stty taskset find perl ncdu gdu /usr/bin/time; do
    command -v "$tool" > /dev/null || { echo "browse_bench.sh needs $tool (make bench installs it)" >&2; exit 1; }
done
ostrel=$(realpath "$ostrel")
tree=${BENCH_DIR:-/tmp}/ostrel-bench-$files
work=$(mktemp -d "${TMPDIR:-/tmp}/browse-bench-XXXXXX")
# A browser still running when the bench stops is ended with it.
browser=
trap '[ -z "$browser" ] || kill "$browser" 2> /dev/null || true; rm -rf "$work"' EXIT
source "$(dirname "$0")/bench_lib.sh"
# The pty's terminal, whatever the bench itself runs in: --browse refuses a dumb one.
export TERM=xterm

about="$files files in $directories directories"
build_tree "$tree" "$directories" "$files" "$about"
load_before=$(cut -d ' ' -f 1-3 /proc/loadavg)

# What the pty's keys come from: q, then the pipe held open until script
# has gone. Were the pipe to end, script would wait for the pty's input to
# be read, in steps of a quarter of a second, before passing the end on,
# and those steps would be timed with the walk.
cat > "$work/type_ahead.pl" << 'EOF'
use IO::Poll qw(POLLERR);
$| = 1;
print @ARGV;
my $poll = IO::Poll->new;
$poll->mask(\*STDOUT => POLLERR);
$poll->poll;
EOF

# in_pty NAME COMMAND: writes $work/NAME, a script that runs COMMAND in an
# 80x24 pty with q typed ahead, its output to /dev/null.
in_pty() {
    echo "perl $work/type_ahead.pl q | script -qfec 'stty rows 24 cols 80; $2' /dev/null > /dev/null" > "$work/$1"
}

# time_kb FILE: the peak resident memory in KiB that /usr/bin/time -v wrote to FILE.
time_kb() {
    awk -F': ' '/Maximum resident/ { print $2 }' "$1"
}

# pty_kb NAME COMMAND: COMMAND's peak resident memory in KiB, run in the pty
# as in_pty runs it: the median of three runs, since what the walk's threads
# hold at their peak moves by a megabyte from one run to the next, and the
# cost of a directory is read from the difference of two such peaks.
pty_kb() {
    local run
    in_pty "$1.rss" "/usr/bin/time -v -o $work/$1.time $2"
    for run in 1 2 3; do
        sh "$work/$1.rss"
        time_kb "$work/$1.time"
    done | sort -n | sed -n 2p
}

# screen_items FILE: the count of items on the browser's screen that FILE
# holds, once there is one: the terminal's escape sequences taken out, the
# number after "Items:".
screen_items() {
    perl -0777 -ne 's/\e\][^\a\e]*(?:\a|\e\\)//g; s/\e\[[0-9;?]*[ -\/]*[@-~]//g; s/\e[()][0-9A-Za-z]//g;
        print $1 if /Items:\s*([0-9]+)/' "$1"
}

# browser_peak NAME LIMIT COMMAND: runs COMMAND, a program that scans the
# tree and browses it, in the 80x24 pty under /usr/bin/time -v, and types q
# once its screen shows the items of a finished scan, or after LIMIT
# seconds. Prints its peak resident memory in KiB, the seconds until the
# screen (or "none") and the items shown, on one line.
browser_peak() {
    local keys started now items=
    mkfifo "$work/$1.keys"
    script -qfec "stty rows 24 cols 80; /usr/bin/time -v -o $work/$1.time $3" /dev/null \
        < "$work/$1.keys" > "$work/$1.screen" &
    browser=$!
    exec {keys}> "$work/$1.keys"
    started=$(date +%s.%N)
    while :; do
        items=$(screen_items "$work/$1.screen")
        now=$(date +%s.%N)
        [ -z "$items" ] && awk -v n="$now" -v s="$started" -v l="$2" 'BEGIN { exit !(n - s < l) }' || break
        sleep 0.1
    done
    printf q >&"$keys"
    exec {keys}>&-
    wait "$browser"
    browser=
    awk -v kb="$(time_kb "$work/$1.time")" -v n="$now" -v s="$started" -v i="${items:-none}" \
        'BEGIN { printf "%s %s %s\n", kb, i == "none" ? "none" : sprintf("%.1f", n - s), i }'
}

# What a finished scan has: find's entries below the tree, and its directories, the tree's own among them.
read -r entries tree_directories < <(find "$tree" -printf '%y\n' | awk '{ n++; if ($1 == "d") d++ } END { print n - 1, d }')

names=("ostrel, plain walk in the pty" "ostrel --browse, q typed ahead" "ncdu -0 -o /dev/null" "gdu -n -p -a")
in_pty plain "exec $ostrel $tree < /dev/null > /dev/null"
in_pty browse "exec $ostrel --browse $tree"
commands=("sh $work/plain" "sh $work/browse" "ncdu -0 -o /dev/null $tree > /dev/null" "gdu -n -p -a $tree > /dev/null")
pinned=()
for c in "${commands[@]}"; do pinned+=("taskset -c 0,1 $c"); done
echo "timing $about: on all $(nproc) CPUs, then on CPUs 0 and 1 ($runs runs each)" >&2
time_interleaved "$runs" 2 "" "${commands[@]}" > "$work/all"
time_interleaved "$runs" 2 "" "${pinned[@]}" > "$work/two"
mapfile -t all < "$work/all"
mapfile -t two < "$work/two"

echo "peak memory: ostrel, then ncdu and gdu browsing" >&2
kbs=("$(pty_kb plain "$ostrel $tree < /dev/null > /dev/null")" "$(pty_kb browse "$ostrel --browse $tree")"
    "$(peak_kb "" "ncdu -0 -o /dev/null $tree")" "$(peak_kb "" "gdu -n -p -a $tree")")
# A generous wait for a screen that does not come: twenty times the longer
# of the two scans out of a pty, and a minute at least.
limit=$(awk -v n="${all[2]}" -v g="${all[3]}" 'BEGIN { l = 20 * (n > g ? n : g) / 1000; print (l > 60 ? l : 60) }')
browser_peak ncdu "$limit" "ncdu $tree" > "$work/ncdu.peak"
browser_peak gdu "$limit" "gdu $tree" > "$work/gdu.peak"
read -r ncdu_kb ncdu_seconds ncdu_items < "$work/ncdu.peak"
read -r gdu_kb gdu_seconds gdu_items < "$work/gdu.peak"
load_after=$(cut -d ' ' -f 1-3 /proc/loadavg)

echo
echo "Browsing $about, warm cache, $(date -u '+%Y-%m-%d'), nproc $(nproc); median of $runs runs"
echo
echo "Load average (1, 5, 15 minutes): $load_before before, $load_after after."
echo
echo "| program | all CPUs (ms) | to plain | taskset -c 0,1 (ms) | to plain | peak RSS (MB) |"
echo "|---|---:|---:|---:|---:|---:|"
for i in "${!names[@]}"; do
    awk -v n="${names[$i]}" -v a="${all[$i]}" -v pa="${all[0]}" -v t="${two[$i]}" -v pt="${two[0]}" -v kb="${kbs[$i]}" \
        'BEGIN { printf "| %s | %.0f | %.2f | %.0f | %.2f | %.1f |\n", n, a, a / pa, t, t / pt, kb / 1024 }'
done
awk -v kb="$ncdu_kb" 'BEGIN { printf "| ncdu, browsing | | | | | %.1f |\n", kb / 1024 }'
awk -v kb="$gdu_kb" 'BEGIN { printf "| gdu, browsing | | | | | %.1f |\n", kb / 1024 }'
echo
for browsing in "ncdu $ncdu_seconds $ncdu_items" "gdu $gdu_seconds $gdu_items"; do
    read -r name seconds items <<< "$browsing"
    if [ "$seconds" = none ]; then
        echo "$name showed no browser's screen in $limit s: its memory may be that of part of a scan."
    elif [ "$items" = "$entries" ]; then
        echo "$name browsed after $seconds s, showing the $items items find counts."
    else
        echo "$name browsed after $seconds s, showing $items items where find counts $entries."
    fi
done
awk -v b="$gdu_kb" -v n="${kbs[3]}" 'BEGIN { printf "gdu browsing holds %.2f times the memory of gdu -n.\n", b / n }'
awk -v b="${kbs[1]}" -v p="${kbs[0]}" -v d="$tree_directories" \
    'BEGIN { printf "--browse holds %.1f MB over the plain walk: %.0f bytes for each of the %d directories.\n",
                    (b - p) / 1024, (b - p) * 1024 / d, d }'
