#!/bin/sh
# Interactive timings of zvorn in a pseudo-terminal beside cat and wc -l: the
# time to the first screen (a small and a large file), G on the large file
# beside `wc -l`, G on the same data through a pipe beside `cat | cat`, and
# the pager's peak memory. It reports timings without judging them.
#
# Usage: bench/interactive.sh [path/to/zvorn]   (size in MB: ZVORN_BENCH_MB,
#        default 400; runs per case: ZVORN_BENCH_RUNS, default 3)
set -eu

script=interactive.sh
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

need_zvorn "${1:-}"

make_dir zvorn-bench
build_driver
make_data 76 "$dir/small"
bytes=$(wc -c < "$dir/data")
small_bytes=$(wc -c < "$dir/small")

best_first_small= best_first_large= best_first_pipe=
best_g_file= best_g_pipe= best_wc= best_cat=
peak_file= peak_pipe=
r=0
while [ "$r" -lt "$runs" ]; do
    drive "$zvorn" "$dir/small"
    [ -n "$first" ] && best_first_small=$(smaller "$first" "$best_first_small")
    drive "$zvorn" "$dir/data" G
    if [ -n "$first" ]; then
        best_first_large=$(smaller "$first" "$best_first_large")
        best_g_file=$(smaller "$g" "$best_g_file")
        peak_file=$(larger "$peak" "$peak_file")
    fi
    best_wc=$(smaller "$(elapsed "wc -l '$dir/data'")" "$best_wc")
    drive "$zvorn" "$dir/data" --pipe G
    if [ -n "$first" ]; then
        best_first_pipe=$(smaller "$first" "$best_first_pipe")
        best_g_pipe=$(smaller "$g" "$best_g_pipe")
        peak_pipe=$(larger "$peak" "$peak_pipe")
    fi
    best_cat=$(smaller "$(elapsed "cat '$dir/data' | cat")" "$best_cat")
    r=$((r + 1))
done

echo "zvorn: $zvorn"
echo "input: $bytes bytes ($small_bytes for the small file); 24x80 pty; best of $runs runs; times in seconds"
printf '%-34s %9s %9s %7s %s\n' case limit zvorn ratio goal
printf '%-34s %9s %9s %7s %s\n' "first screen, small file" - "${best_first_small:-n/a}" - ""
printf '%-34s %9s %9s %7s %s\n' "first screen, large file" - "${best_first_large:-n/a}" \
    "$(ratio "${best_first_large:-0}" "${best_first_small:-0}")" "(to the small file; ~1)"
printf '%-34s %9s %9s %7s %s\n' "first screen, pipe" - "${best_first_pipe:-n/a}" - ""
printf '%-34s %9s %9s %7s %s\n' "G on the file / wc -l" "$best_wc" "${best_g_file:-n/a}" \
    "$(ratio "${best_g_file:-0}" "$best_wc")" "<= 4"
printf '%-34s %9s %9s %7s %s\n' "G on the pipe / cat | cat" "$best_cat" "${best_g_pipe:-n/a}" \
    "$(ratio "${best_g_pipe:-0}" "$best_cat")" "<= 3"
echo "zvorn peak memory after G: ${peak_file:-n/a} kB on the file, ${peak_pipe:-n/a} kB on the pipe"
