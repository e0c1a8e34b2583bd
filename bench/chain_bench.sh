#!/usr/bin/env bash
# chain_bench.sh: Ostrel's walk down a chain of single directories, with one thread against with threads: time and futex calls.
#
# A chain is the tree the read-ahead cannot lead: each level's one
# subdirectory is known only once the level above is listed, so every
# listing a worker makes is one the walk waits for, and what threads cost
# there is all hand-over. Builds a chain of BENCH_CHAIN_LEVELS levels (each
# holding an empty file and the next level) once, under BENCH_DIR, and keeps
# it for the next run, with one of BENCH_FUTEX_LEVELS levels beside it.
# Times `ostrel --json` over the first with OSTREL_THREADS=1, =8 and unset
# (hyperfine where it is installed, else the median of /usr/bin/time's
# runs), then counts every thread's futex calls over the second with
# strace -f -c, on a chain short enough that strace's own cost stays small.
#
# Usage: bench/chain_bench.sh [path/to/ostrel]
# Settings, from the environment:
#   BENCH_CHAIN_LEVELS  levels of the timed chain (100000)
#   BENCH_FUTEX_LEVELS  levels of the chain strace counts over (40000)
#   BENCH_RUNS          runs kept per setting, after one warm-up (5)
#   BENCH_DIR           where the chains are kept (/tmp)
set -euo pipefail

ostrel=${1:-build/ostrel}
levels=${BENCH_CHAIN_LEVELS:-100000}
futex_levels=${BENCH_FUTEX_LEVELS:-40000}
runs=${BENCH_RUNS:-5}

[ -x "$ostrel" ] || { echo "no ostrel at $ostrel: build it first (make)" >&2; exit 1; }
for tool in perl strace /usr/bin/time; do
    command -v "$tool" > /dev/null || { echo "chain_bench.sh needs $tool" >&2; exit 1; }
done
ostrel=$(realpath "$ostrel")
work=$(mktemp -d "${TMPDIR:-/tmp}/chain-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# build_chain CHAIN LEVELS: unless an earlier run finished CHAIN, makes it:
# LEVELS directories "a", each inside the one before, an empty file in each.
build_chain() {
    [ -e "$1/.complete" ] && return
    rm -rf "$1"
    mkdir -p "$1"
    echo "building a chain of $2 levels under $1" >&2
    perl -e '
        my ($root, $levels) = @ARGV;
        chdir $root or die "$root: $!";
        for (1 .. $levels) {
            open(my $fh, ">", "f") or die "f: $!";
            close $fh;
            mkdir "a" or die "a: $!";
            chdir "a" or die "a: $!";
        }
    ' "$1" "$2"
    touch "$1/.complete"
}
chain=${BENCH_DIR:-/tmp}/ostrel-chain-$levels
futex_chain=${BENCH_DIR:-/tmp}/ostrel-chain-$futex_levels
build_chain "$chain" "$levels"
build_chain "$futex_chain" "$futex_levels"

# Each setting is env's words before the command.
settings=("OSTREL_THREADS=1" "OSTREL_THREADS=8" "-u OSTREL_THREADS")
names=("one thread" "8 threads" "default ($(nproc) CPUs)")

# seconds SETTING: the median wall time, in seconds, of the walk down the chain.
seconds() {
    if command -v hyperfine > /dev/null; then
        hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/times.json" \
            "env $1 $ostrel --json $chain" > /dev/null 2>&1
        perl -MJSON::PP -0777 -ne 'printf "%.2f\n", decode_json($_)->{results}[0]{median}' "$work/times.json"
        return
    fi
    local run
    for (( run = 0; run <= runs; run++ )); do
        # shellcheck disable=SC2086 # the setting is words for env
        /usr/bin/time -o "$work/time" -f %e env $1 "$ostrel" --json "$chain" > /dev/null
        (( run == 0 )) || cat "$work/time"
    done | sort -n | awk '{ t[NR] = $1 } END { print NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

# futexes SETTING: the futex calls of every thread of the walk down the shorter chain.
futexes() {
    # shellcheck disable=SC2086 # the setting is words for env
    env $1 strace -f -c -e trace=futex -o "$work/strace" "$ostrel" --json "$futex_chain" > /dev/null
    awk '$NF == "futex" { print $4 }' "$work/strace"
}

echo
echo "A chain of $levels levels, $(date -u '+%Y-%m-%d'), nproc $(nproc); median of $runs runs"
echo
echo "| threads | seconds | to one thread | futex calls, $futex_levels levels |"
echo "|---|---:|---:|---:|"
serial=
for i in "${!settings[@]}"; do
    s=$(seconds "${settings[$i]}")
    serial=${serial:-$s}
    f=$(futexes "${settings[$i]}")
    awk -v n="${names[$i]}" -v s="$s" -v r="$serial" -v f="${f:-0}" \
        'BEGIN { printf "| %s | %.2f | %.2f | %d |\n", n, s, s / r, f }'
done
