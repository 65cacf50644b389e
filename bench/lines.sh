#!/bin/sh
# Line counting for G: for text of short, ordinary and long
# lines (long ones are counted in parts of 1023 bytes), times G on a file
# beside `wc -l` and `cat file > /dev/null`, and G on the same data through a
# pipe beside `cat file | cat`, with the time to the first screen of a small
# and of the large file and the peak memory for the pipe. zvorn runs in a
# pseudo-terminal through interactive_driver.cpp. It reports timings without
# judging them.
#
# Usage: bench/lines.sh [path/to/zvorn [path/to/baseline/zvorn]]
#   ZVORN_BENCH_MB     size of each input in MB (default 400)
#   ZVORN_BENCH_RUNS   runs per case, the best one counts (default 3)
#   ZVORN_BENCH_KINDS  line shapes, of: short text long (default all three)
#   TMPDIR             where the inputs are written (one at a time)
set -eu

script=lines.sh
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

need_zvorn_and_baseline "${1:-}" "${2:-}"
kinds=${ZVORN_BENCH_KINDS:-short text long}

make_dir zvorn-lines
build_driver

# A megabyte of base64 text in lines of the kind's width, repeated.
make_input() {
    case $1 in
    short) width=12 ;;
    long) width=3000 ;;
    *) width=76 ;;
    esac
    make_data "$width" "$dir/small"
}

row() {
    printf '%-30s %9s %9s %7s %9s %s\n' "$@"
}

echo "zvorn: $zvorn"
[ -n "$baseline" ] && echo "baseline: $baseline"
echo "24x80 pty, TERM=xterm; best of $runs runs; times in seconds; ratios are zvorn / limit"

for kind in $kinds; do
    make_input "$kind"
    bytes=$(wc -c < "$dir/data")
    lines=$(wc -l < "$dir/data")
    best_wc= best_cat= best_pipe_cat=
    first_small= first_large= g_file= g_pipe= peak_pipe=
    base_g_file= base_g_pipe= base_peak_pipe=
    r=0
    while [ "$r" -lt "$runs" ]; do
        best_wc=$(smaller "$(elapsed "wc -l '$dir/data'")" "$best_wc")
        best_cat=$(smaller "$(elapsed "cat '$dir/data' > /dev/null")" "$best_cat")
        best_pipe_cat=$(smaller "$(elapsed "cat '$dir/data' | cat")" "$best_pipe_cat")
        drive "$zvorn" "$dir/small"
        first_small=$(smaller "$first" "$first_small")
        drive "$zvorn" "$dir/data" G
        first_large=$(smaller "$first" "$first_large")
        g_file=$(smaller "$g" "$g_file")
        drive "$zvorn" "$dir/data" --pipe G
        g_pipe=$(smaller "$g" "$g_pipe")
        peak_pipe=$(larger "$peak" "$peak_pipe")
        if [ -n "$baseline" ]; then
            drive "$baseline" "$dir/data" G
            base_g_file=$(smaller "$g" "$base_g_file")
            drive "$baseline" "$dir/data" --pipe G
            base_g_pipe=$(smaller "$g" "$base_g_pipe")
            base_peak_pipe=$(larger "$peak" "$base_peak_pipe")
        fi
        r=$((r + 1))
    done

    echo
    echo "$kind lines: $bytes bytes, $lines lines"
    row case limit zvorn ratio baseline goal
    row "wc -l / G on the file" "$best_wc" "${g_file:-n/a}" "$(ratio_of_times "$g_file" "$best_wc")" \
        "${base_g_file:--}" "<= 4"
    row "cat > /dev/null / G on file" "$best_cat" "${g_file:-n/a}" \
        "$(ratio_of_times "$g_file" "$best_cat")" - ""
    row "cat | cat / G on the pipe" "$best_pipe_cat" "${g_pipe:-n/a}" \
        "$(ratio_of_times "$g_pipe" "$best_pipe_cat")" "${base_g_pipe:--}" "<= 3"
    row "first screen, 1 MB file" - "${first_small:-n/a}" - - ""
    row "first screen, large file" - "${first_large:-n/a}" \
        "$(ratio_of_times "$first_large" "$first_small")" - "~1 (to the 1 MB file)"
    echo "peak memory (VmHWM) after G on the pipe: ${peak_pipe:-n/a} kB" \
        "${base_peak_pipe:+(baseline $base_peak_pipe kB)}; input $((bytes / 1024)) kB"
    rm -f "$dir/data" "$dir/small"
done
