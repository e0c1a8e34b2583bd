#!/usr/bin/env bash
# walk_bench.sh: how fast, and in how much memory, build/ostrel walks a big tree, beside du and find over the same tree.
#
# Builds a synthetic tree (fixed seed: 20,000 directories, 200,000 sparse
# files, so the disk stays small), warms the cache with one untimed run of
# each tool, then times several runs of each and prints the medians and the
# ratios. Usage: bench/walk_bench.sh [path/to/ostrel] [runs]
set -euo pipefail

ostrel=${1:-build/ostrel}
runs=${2:-5}
directories=20000
files=200000

[ -x "$ostrel" ] || { echo "no ostrel at $ostrel: build it first (make)" >&2; exit 1; }
ostrel=$(realpath "$ostrel")
tree=$(mktemp -d "${TMPDIR:-/tmp}/walk-bench-XXXXXX")
trap 'rm -rf "$tree"' EXIT

echo "building $files files in $directories directories under $tree"
# Each directory hangs under one made before it, so depths vary as in a real
# tree; sizes go up to 16 MiB and dates over the last five years.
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

run_ostrel() { printf 'c\033' | OSTREL_DRIVES="C=$tree" "$ostrel" > /dev/null; }
run_du() { du -s --apparent-size "$tree" > /dev/null; }
run_find() { find "$tree" -printf '%s %T@\n' > /dev/null; }

# Median wall time of a command over $runs runs, in milliseconds.
median_ms() {
    local times=() start end
    for _ in $(seq "$runs"); do
        start=$(date +%s%N)
        "$@"
        end=$(date +%s%N)
        times+=($(( (end - start) / 1000000 )))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

for tool in run_ostrel run_du run_find; do "$tool"; done

ostrel_ms=$(median_ms run_ostrel)
du_ms=$(median_ms run_du)
find_ms=$(median_ms run_find)

shown=$(printf 'c\033' | OSTREL_DRIVES="C=$tree" "$ostrel" | sed -n 19p)
counted=$(find "$tree" -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%.3f", s / 1e6 }')
echo "ostrel's grand total: ${shown##* } MB; find's file sizes add up to $counted MB"
echo "median of $runs runs: ostrel ${ostrel_ms} ms, du -s --apparent-size ${du_ms} ms, find -printf ${find_ms} ms"
awk -v o="$ostrel_ms" -v d="$du_ms" -v f="$find_ms" 'BEGIN {
    printf "ratio ostrel/du %.2f, ostrel/find %.2f\n", o / (d > 0 ? d : 1), o / (f > 0 ? f : 1) }'

# Peak memory, where GNU time (Debian's package "time") is there to tell it.
if [ -x /usr/bin/time ]; then
    peak_kb() { /usr/bin/time -f '%M' -o "$tree.rss" "$@" > /dev/null; cat "$tree.rss"; rm -f "$tree.rss"; }
    ostrel_kb=$(printf 'c\033' | OSTREL_DRIVES="C=$tree" peak_kb "$ostrel")
    du_kb=$(peak_kb du -s --apparent-size "$tree")
    awk -v o="$ostrel_kb" -v d="$du_kb" 'BEGIN {
        printf "peak memory: ostrel %d KB, du %d KB, ratio ostrel/du %.2f\n", o, d, o / (d > 0 ? d : 1) }'
fi
