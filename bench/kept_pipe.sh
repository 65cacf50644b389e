#!/bin/sh
# A pipe larger than the memory budget of kept input (VORNMEMORY, 512M by
# default), against cat | cat and against the same bytes as a regular file:
# G through the pipe, the pager's peak memory afterwards, and then g, a
# search from the start to the last line and a far jump, each beside the
# same keys on the file. zvorn runs in a 24x80 pseudo-terminal through
# interactive_driver.cpp. It reports timings without judging them; the goal
# column says what each figure is held to.
#
# Usage: bench/kept_pipe.sh [path/to/zvorn]
#   ZVORN_BENCH_PIPE_MB  size of the pipe in MB (default 4096)
#   ZVORN_BENCH_RUNS     runs per case, the best one counts (default 3)
#   VORNMEMORY           the budget, as the pager reads it (default 512M)
#   TMPDIR               where the input is written (and the pager's file)
set -eu

script=kept_pipe.sh
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

need_zvorn "${1:-}"
mb=${ZVORN_BENCH_PIPE_MB:-4096}

make_dir zvorn-kept
build_driver
unset VORN VORNOPEN VORNCLOSE

row() {
    printf '%-40s %9s %9s %7s  %s\n' "$@"
}

# The budget in kB, from VORNMEMORY as the pager reads it.
budget_kb() {
    awk -v m="${VORNMEMORY:-512M}" 'BEGIN {
        n = m + 0; u = substr(m, length(m));
        if (u == "K" || u == "k") n *= 1; else if (u == "M" || u == "m") n *= 1024;
        else if (u == "G" || u == "g") n *= 1048576; else n = int(n / 1024);
        print n }'
}

# best NAME BINARY DRIVER-ARGS...: the driver $runs times; NAME_1, NAME_2, ...
# become the best time of each key, NAME_peak the largest peak memory.
best() {
    name=$1
    shift
    for i in 1 2 3 4 5 6; do eval "${name}_$i="; done
    eval "${name}_peak="
    r=0
    while [ "$r" -lt "$runs" ]; do
        drive_keys "$@"
        for i in 1 2 3 4 5 6; do
            t=$(awk -v n="$i" '$1 == "key" { k++; if (k == n) print $NF }' "$dir/run")
            eval "old=\${${name}_$i:-}"
            eval "${name}_$i=\$(smaller \"\$t\" \"\$old\")"
        done
        p=$(awk '$1 == "peak_kb" { print $2 }' "$dir/run")
        eval "old=\${${name}_peak:-}"
        eval "${name}_peak=\$(larger \"\$p\" \"\$old\")"
        r=$((r + 1))
    done
}

value() {
    eval "v=\${$1:-}"
    echo "${v:--}"
}

make_data 76 "$dir/one"
echo ZVKEPTEND >> "$dir/data"
bytes=$(wc -c < "$dir/data")
search=$(printf '/ZVKEPTEND\r')
# The screens each step must reach: the first line at the top (at the start
# and after g), the last line shown after G and at the top after the search,
# the line at 50% at the top after 50p.
first="top=$(first_row "$dir/data")"
half="top=$(head -c $((bytes / 2 + 1)) "$dir/data" | tail -n 1 | head -c 20)"
steps="$first G shows=ZVKEPTEND g $first $search top=ZVKEPTEND 50p $half"

pipe_time=$(best_of "cat '$dir/data' | cat")
# shellcheck disable=SC2086 # the steps are words without blanks
best p "$zvorn" "$dir/data" --pipe $steps
# shellcheck disable=SC2086
best f "$zvorn" "$dir/data" $steps
limit_kb=$(($(budget_kb) + 32 * 1024))

echo "zvorn: $zvorn"
echo "24x80 pty, TERM=xterm; best of $runs runs; times in seconds; ratios are zvorn / limit"
echo "$bytes bytes of 77-byte lines through a pipe; budget ${VORNMEMORY:-512M}"
row case limit zvorn ratio goal
row "G on the pipe / cat | cat" "$pipe_time" "$(value p_1)" \
    "$(ratio_of_times "$(value p_1)" "$pipe_time")" "ratio <= 1.5"
row "peak memory (kB) / budget + 32 MB" "$limit_kb" "$(value p_peak)" \
    "$(ratio "$(value p_peak)" "$limit_kb")" "ratio <= 1"
row "g after G: pipe / file" "$(value f_2)" "$(value p_2)" \
    "$(ratio_of_times "$(value p_2)" "$(value f_2)")" "ratio <= 1.5"
row "search to the last line: pipe / file" "$(value f_3)" "$(value p_3)" \
    "$(ratio_of_times "$(value p_3)" "$(value f_3)")" "ratio <= 1.5"
row "50p after it: pipe / file" "$(value f_4)" "$(value p_4)" \
    "$(ratio_of_times "$(value p_4)" "$(value f_4)")" "ratio <= 1.5"
