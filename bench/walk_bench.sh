#!/usr/bin/env bash
# walk_bench.sh: Ostrel's walk against du, find, ncdu and gdu over one big synthetic tree: times, peak memory, terminal cost.
#
# Builds the tree once from a fixed seed (BENCH_FILES files, 1,000,000 by
# default, in a tenth as many directories; sparse, so the disk stays small)
# and keeps it for the next run. Every program is timed by hyperfine, the
# cache warm, first on every CPU and then under taskset -c 0,1; the runs are
# interleaved (each round runs every program once, in turn), so a shared
# machine's slow spell falls on all alike. Times are medians, ratios are to
# du in the same run.
# Beside them the floor, bench/bare_walk.cpp: getdents64 and one statx per
# file on one thread. Then each program's peak memory (/usr/bin/time -v),
# and Ostrel drawing in a tmux terminal against the same walks in pipe mode.
#
# Usage: bench/walk_bench.sh [path/to/ostrel]
# Settings: BENCH_FILES (files in the tree), BENCH_RUNS (runs per program,
# 10), BENCH_DIR (where the tree is kept, /tmp).
set -euo pipefail

ostrel=${1:-build/ostrel}
files=${BENCH_FILES:-1000000}
runs=${BENCH_RUNS:-10}
directories=$(( files / 10 > 0 ? files / 10 : 1 ))

[ -x "$ostrel" ] || { echo "no ostrel at $ostrel: build it first (make)" >&2; exit 1; }
for tool in hyperfine du find ncdu gdu taskset tmux perl c++ /usr/bin/time; do
    command -v "$tool" > /dev/null || { echo "walk_bench.sh needs $tool (make bench installs it)" >&2; exit 1; }
done
ostrel=$(realpath "$ostrel")
tree=${BENCH_DIR:-/tmp}/ostrel-bench-$files
work=$(mktemp -d "${TMPDIR:-/tmp}/walk-bench-XXXXXX")
trap 'tmux -L ostrel-bench kill-server 2> /dev/null || true; rm -rf "$work"' EXIT

if [ ! -e "$tree/.complete" ]; then
    rm -rf "$tree"
    mkdir -p "$tree"
    echo "building $files files in $directories directories under $tree"
    # Each directory hangs under one made before it, so depths vary as in a
    # real tree; sizes go up to 16 MiB and dates over the last five years.
    perl -e '
        my ($root, $dirs, $files) = @ARGV;
        srand(20261222);
        my @dirs = ($root);
        for my $i (1 .. $dirs) {
            my $path = $dirs[int(rand(@dirs))] . "/d$i";
            mkdir $path or die "$path: $!";
            push @dirs, $path;
        }
        my $now = time;
        for my $i (1 .. $files) {
            my $path = $dirs[int(rand(@dirs))] . "/f$i";
            open(my $fh, ">", $path) or die "$path: $!";
            truncate($fh, int(rand(1 << 24)));
            close $fh;
            my $when = $now - int(rand(5 * 365 * 86400));
            utime($when, $when, $path);
        }
    ' "$tree" "$directories" "$files"
    touch "$tree/.complete"
fi

keys=$work/keys
printf 'c\033' > "$keys"
# The floor: nothing but getdents64 and one statx per file, on one thread.
c++ -O2 -o "$work/bare_walk" "$(dirname "$0")/bare_walk.cpp"
names=(du find ncdu gdu "bare walk" "ostrel serial" "ostrel default")
commands=(
    "du -s --apparent-size $tree"
    "find $tree -printf '%s %T@\n'"
    "ncdu -0 -o /dev/null $tree"
    "gdu -n -p -a $tree"
    "$work/bare_walk $tree"
    "env OSTREL_THREADS=1 OSTREL_DRIVES=C=$tree $ostrel < $keys"
    "env OSTREL_DRIVES=C=$tree $ostrel < $keys"
)

shown=$(OSTREL_DRIVES="C=$tree" "$ostrel" < "$keys" | sed -n 19p)
# Megabytes with the thousands of bytes as the report shows them, cut off, not rounded.
counted=$(find "$tree" -xdev -not -type d -printf '%s\n' |
    awk '{ s += $1 } END { printf "%d.%03d", int(s / 1e6), int(s / 1e3) % 1000 }')
echo "ostrel's grand total: ${shown##* } MB; find's sizes add up to $counted MB"

# Times every command given, interleaved: each round is one hyperfine run of
# every command in turn; two rounds warm up, then BENCH_RUNS are kept. Prints
# each command's median in milliseconds, one line per command.
time_interleaved() {
    local round
    for (( round = 0; round < runs + 2; round++ )); do
        hyperfine --style none --runs 1 --export-json "$work/round-$round.json" "$@" > /dev/null 2> "$work/log" ||
            { cat "$work/log" >&2; exit 1; }
    done
    perl -MJSON::PP -e '
        my @times;
        for my $file (@ARGV) {
            local $/;
            open(my $fh, "<", $file) or die "$file: $!";
            my $r = decode_json(<$fh>);
            push @{$times[$_]}, $r->{results}[$_]{times}[0] for 0 .. $#{$r->{results}};
        }
        for my $t (@times) {
            my @s = sort { $a <=> $b } @$t;
            my $m = @s % 2 ? $s[$#s / 2] : ($s[@s / 2 - 1] + $s[@s / 2]) / 2;
            printf "%.1f\n", $m * 1000;
        }' $(for (( round = 2; round < runs + 2; round++ )); do echo "$work/round-$round.json"; done)
}

time_all() {
    local prefix=$1 list=()
    for c in "${commands[@]}"; do list+=("$prefix $c > /dev/null"); done
    time_interleaved "${list[@]}"
}

echo "timing on all $(nproc) CPUs, then on CPUs 0 and 1 ($runs runs each)"
time_all "" > "$work/all"
time_all "taskset -c 0,1" > "$work/two"
mapfile -t all < "$work/all"
mapfile -t two < "$work/two"

peak_kb() { /usr/bin/time -v bash -c "$1 > /dev/null" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ { print $2 }'; }

echo
echo "$files files in $directories directories, $(date -u '+%Y-%m-%d'), nproc $(nproc), hot cache; median of $runs runs"
echo
echo "| program | all CPUs (ms) | to du | taskset -c 0,1 (ms) | to du | peak RSS (MB) |"
echo "|---|---:|---:|---:|---:|---:|"
for i in "${!names[@]}"; do
    kb=$(peak_kb "${commands[$i]}")
    awk -v n="${names[$i]}" -v a="${all[$i]}" -v da="${all[0]}" -v t="${two[$i]}" -v dt="${two[0]}" -v kb="$kb" \
        'BEGIN { printf "| %s | %.0f | %.2f | %.0f | %.2f | %.1f |\n", n, a, a / da, t, t / dt, kb / 1024 }'
done

# Runs drawn in an 80x25 tmux terminal, from start to exit, against the
# same runs in pipe mode: the default walk, the serial one, and an empty
# drive, whose difference is what opening a window and typing into it costs
# by itself. Enter ends each run, since a lone ESC waits to be told from the
# start of a key sequence.
mkdir "$work/empty"
tmux -L ostrel-bench -f /dev/null new-session -d -x 80 -y 25 -s bench
walks=("default" "OSTREL_DRIVES=C=$tree" "serial" "OSTREL_THREADS=1 OSTREL_DRIVES=C=$tree"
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
time_interleaved "${list[@]}" > "$work/terminal"
mapfile -t terminal < "$work/terminal"
echo
window=$(awk -v t="${terminal[4]}" -v p="${terminal[5]}" 'BEGIN { print t - p }')
for (( i = 0; i < ${#walks[@]}; i += 2 )); do
    awk -v n="${walks[i]}" -v t="${terminal[i]}" -v p="${terminal[i + 1]}" -v w="$window" \
        'BEGIN { printf "tmux terminal, %s: %.0f ms, pipe %.0f ms: tmux over pipe %.2f", n, t, p, t / p
                 if (n != "empty drive") printf ", %.2f less the window'\''s own %.0f ms", (t - w) / p, w
                 printf "\n" }'
done
