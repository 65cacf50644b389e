#!/bin/sh
# Every speed goal of the pager side by side in one run: G on a large file
# and pipe beside wc -l and cat | cat (two sizes, to show the cost is linear),
# a far jump after G beside the same jump in a fresh pager, reading one very
# long line folded and chopped, and the paths that must not get slower (first
# screen, single keys, copying to standard output, memory), a bracket matched from the
# first line to the last beside G, and the copy of a file into a file beside
# cat. zvorn runs in a 24x80
# pseudo-terminal through interactive_driver.cpp. It reports timings without
# judging them; the goal column says what each figure is held to.
#
# Usage: bench/goals.sh [path/to/zvorn [path/to/baseline/zvorn]]
#   ZVORN_BENCH_MB       size of the ordinary input in MB (default 400)
#   ZVORN_BENCH_BIG_MB   size of the larger input in MB (default 1600; 0 skips it)
#   ZVORN_BENCH_LONG_MB  size of the one long line in MB (default 50)
#   ZVORN_BENCH_RUNS     runs per case, the best one counts (default 3)
#   TMPDIR               where the inputs are written
set -eu

script=goals.sh
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

need_zvorn_and_baseline "${1:-}" "${2:-}"
big_mb=${ZVORN_BENCH_BIG_MB:-1600}
long_mb=${ZVORN_BENCH_LONG_MB:-50}

make_dir zvorn-goals
build_driver
unset VORN VORNOPEN VORNCLOSE

row() {
    printf '%-36s %9s %9s %7s %9s  %s\n' "$@"
}

# The time of the $1-th key of the last drive_keys (counting from 1), or of
# the first screen for 0; empty when it is missing.
step() {
    if [ "$1" -eq 0 ]; then
        awk '$1 == "first_screen" { print $2 }' "$dir/run"
    else
        awk -v n="$1" '$1 == "key" { k++; if (k == n) print $NF }' "$dir/run"
    fi
}

# The screen to reach when the line holding byte $2 of the file $1 is at the
# top: the beginning of that line (a jump to a percentage shows it so).
top_at_byte() {
    echo "top=$(head -c $(($2 + 1)) "$1" | tail -n 1 | head -c 20)"
}

peak_of_run() {
    awk '$1 == "peak_kb" { print $2 }' "$dir/run"
}

# best_steps NAME BINARY DRIVER-ARGS...: runs the driver $runs times and sets
# NAME_0 (first screen), NAME_1, NAME_2, ... (one per key) to the best time
# of each step, and NAME_peak to the largest peak memory.
best_steps() {
    name=$1
    binary=$2
    shift 2
    i=0
    while [ "$i" -le 40 ]; do
        eval "${name}_$i="
        i=$((i + 1))
    done
    eval "${name}_peak="
    r=0
    while [ "$r" -lt "$runs" ]; do
        drive_keys "$binary" "$@"
        i=0
        while [ -n "$(step "$i")" ] || [ "$i" -eq 0 ]; do
            eval "old=\${${name}_$i:-}"
            eval "${name}_$i=\$(smaller \"\$(step $i)\" \"\$old\")"
            i=$((i + 1))
            [ "$i" -gt 40 ] && break
        done
        eval "old=\${${name}_peak:-}"
        eval "${name}_peak=\$(larger \"\$(peak_of_run)\" \"\$old\")"
        r=$((r + 1))
    done
}

# The value of the variable named $1, or "-" when it is unset or empty.
value() {
    eval "v=\${$1:-}"
    echo "${v:--}"
}

# In the baseline column: the baseline's figure, or "-" without a baseline.
base() {
    if [ -n "$baseline" ]; then value "$1"; else echo -; fi
}

echo "zvorn: $zvorn"
[ -n "$baseline" ] && echo "baseline: $baseline"
echo "24x80 pty, TERM=xterm; best of $runs runs; times in seconds; ratios are zvorn / limit"
echo "cores: $(nproc) (the long passes over a regular file use them all)"

# --- G and a far jump on large inputs, at two sizes ---------------------
make_data 76 "$dir/small"
sizes=$mb
[ "$big_mb" -gt 0 ] && sizes="$mb $big_mb"
for size in $sizes; do
    if [ "$size" -ne "$mb" ]; then
        i=0
        while [ "$i" -lt $((size / mb)) ]; do
            cat "$dir/data.$mb"
            i=$((i + 1))
        done > "$dir/data"
    fi
    bytes=$(wc -c < "$dir/data")
    # The screens each step must reach: the first line at the top, the last
    # line on the screen after G, the line at 50% at the top after 50p.
    data_first="top=$(first_row "$dir/data")"
    data_last="shows=$(last_row_text "$dir/data")"
    data_half=$(top_at_byte "$dir/data" $((bytes / 2)))
    wc_time=$(best_of "wc -l '$dir/data'")
    pipe_time=$(best_of "cat '$dir/data' | cat")
    for who in z b; do
        binary=$zvorn
        if [ "$who" = b ]; then
            [ -z "$baseline" ] && continue
            binary=$baseline
        fi
        best_steps "${who}_gf" "$binary" "$dir/data" "$data_first" G "$data_last" 50p "$data_half"
        best_steps "${who}_gp" "$binary" "$dir/data" --pipe "$data_first" G "$data_last"
        best_steps "${who}_jf" "$binary" "$dir/data" "$data_first" 50p "$data_half"
    done
    echo
    echo "$bytes bytes of 77-byte lines"
    row case limit zvorn ratio baseline goal
    row "G on the file / wc -l" "$wc_time" "$(value z_gf_1)" "$(ratio_of_times "$(value z_gf_1)" "$wc_time")" \
        "$(base b_gf_1)" "ratio <= 0.6"
    row "G on the pipe / cat | cat" "$pipe_time" "$(value z_gp_1)" \
        "$(ratio_of_times "$(value z_gp_1)" "$pipe_time")" "$(base b_gp_1)" "ratio <= 2"
    row "50p after G / 50p fresh" "$(value z_jf_1)" "$(value z_gf_2)" \
        "$(ratio_of_times "$(value z_gf_2)" "$(value z_jf_1)")" "$(base b_gf_2)" "ratio <= 0.5"
    row "first screen of the file" - "$(value z_gf_0)" - "$(base b_gf_0)" "as before"
    row "peak memory, pipe kept (kB)" "$((bytes / 1024))" "$(value z_gp_peak)" \
        "$(ratio "$(value z_gp_peak)" "$((bytes / 1024))")" "$(base b_gp_peak)" "ratio <= 1.1"
    [ "$size" -eq "$mb" ] && mv "$dir/data" "$dir/data.$mb"
    rm -f "$dir/data"
done

# --- A bracket from the first line to the last, beside G ------------------
# "{" alone on the first line and "}" alone on the last: the scan goes
# through every byte, and the jump after it counts the lines to the last.
{
    echo "{"
    cat "$dir/data.$mb"
    echo "}"
} > "$dir/brace"
for who in z b; do
    binary=$zvorn
    if [ "$who" = b ]; then
        [ -z "$baseline" ] && continue
        binary=$baseline
    fi
    best_steps "${who}_br" "$binary" "$dir/brace" "top={" "{" "shows=}"
    best_steps "${who}_bg" "$binary" "$dir/brace" "top={" G "shows=}"
done
echo
echo "a bracket on the first line of the $mb MB file, its partner on the last"
row case limit zvorn ratio baseline goal
row "{ to the last line / G" "$(value z_bg_1)" "$(value z_br_1)" \
    "$(ratio_of_times "$(value z_br_1)" "$(value z_bg_1)")" "$(base b_br_1)" "ratio <= 1.2"
rm -f "$dir/brace"

# --- Single keys and copying to standard output on ordinary text ----------------------
# j, space, k and b from the first screen put lines 2, 25, 24 and 1 at the top.
line_top() {
    echo "top=$(sed -n "$1{p;q}" "$dir/data.$mb")"
}
for who in z b; do
    binary=$zvorn
    if [ "$who" = b ]; then
        [ -z "$baseline" ] && continue
        binary=$baseline
    fi
    best_steps "${who}_small" "$binary" "$dir/small" "top=$(first_row "$dir/small")"
    best_steps "${who}_keys" "$binary" "$dir/data.$mb" "$(line_top 1)" j "$(line_top 2)" \
        ' ' "$(line_top 25)" k "$(line_top 24)" b "$(line_top 1)"
    copy_file=$(best_of "'$binary' '$dir/data.$mb' > /dev/null")
    copy_to_file=$(best_of "'$binary' '$dir/data.$mb' > '$dir/copy.out'")
    if ! cmp -s "$dir/data.$mb" "$dir/copy.out"; then
        echo "$script: the copy into a file differs from the input" >&2
        exit 1
    fi
    eval "${who}_copy_to_file=\$copy_to_file"
    copy_pipe=$(best_of "cat '$dir/data.$mb' | '$binary' > /dev/null")
    eval "${who}_copy_file=\$copy_file ${who}_copy_pipe=\$copy_pipe"
done
cat_file=$(best_of "cat '$dir/data.$mb' > /dev/null")
cat_to_file=$(best_of "cat '$dir/data.$mb' > '$dir/copy.out'")
rm -f "$dir/copy.out"
cat_pipe=$(best_of "cat '$dir/data.$mb' | cat > /dev/null")
echo
echo "ordinary text: a 1 MB file and the $mb MB file"
row case limit zvorn ratio baseline goal
row "first screen, 1 MB file" - "$(value z_small_0)" - "$(base b_small_0)" "as before"
row "first screen, large file" - "$(value z_keys_0)" "$(ratio_of_times "$(value z_keys_0)" "$(value z_small_0)")" \
    "$(base b_keys_0)" "~1 to the 1 MB file"
row "key j" - "$(value z_keys_1)" - "$(base b_keys_1)" "as before"
row "key space" - "$(value z_keys_2)" - "$(base b_keys_2)" "as before"
row "key k" - "$(value z_keys_3)" - "$(base b_keys_3)" "as before"
row "key b" - "$(value z_keys_4)" - "$(base b_keys_4)" "as before"
row "copy file > /dev/null / cat" "$cat_file" "$z_copy_file" "$(ratio_of_times "$z_copy_file" "$cat_file")" \
    "$(base b_copy_file)" "as before"
row "copy pipe > /dev/null / cat | cat" "$cat_pipe" "$z_copy_pipe" "$(ratio_of_times "$z_copy_pipe" "$cat_pipe")" \
    "$(base b_copy_pipe)" "as before"
row "copy file > file / cat > file" "$cat_to_file" "$z_copy_to_file" \
    "$(ratio_of_times "$z_copy_to_file" "$cat_to_file")" "$(base b_copy_to_file)" "ratio <= 1.05"
rm -f "$dir/data.$mb" "$dir/small"

# --- One very long line ---------------------------------------------------
# Base64 text without a newline but the last one: every byte is printable,
# as in a minified file or a log line of one huge record.
head -c $((long_mb * 750000)) /dev/urandom | base64 -w 0 > "$dir/long"
echo >> "$dir/long"
# The screens to reach: the line folds into rows of 80 characters, so the
# top row after a step begins at a multiple of 80, counted from the start
# or from the line's last row (at $last); chopped, the one row shows the
# line's start, at the top or, after G, at the bottom.
last=$((($(wc -c < "$dir/long") - 2) / 80 * 80))
at() {
    echo "top=$(text_at "$dir/long" "$1" 20)"
}
chopped="shows=$(text_at "$dir/long" 0 20)"
for who in z b; do
    binary=$zvorn
    if [ "$who" = b ]; then
        [ -z "$baseline" ] && continue
        binary=$baseline
    fi
    # From the end: G, then back by a line and by a screen.
    best_steps "${who}_lg" "$binary" "$dir/long" "$(at 0)" G "$(at $((last - 22 * 80)))" \
        k "$(at $((last - 23 * 80)))" b "$(at $((last - 46 * 80)))" k "$(at $((last - 47 * 80)))"
    # From the start: forward by a line and a screen, back by a line, then
    # G and back again after it.
    best_steps "${who}_ls" "$binary" "$dir/long" "$(at 0)" j "$(at 80)" ' ' "$(at $((24 * 80)))" \
        ' ' "$(at $((47 * 80)))" k "$(at $((46 * 80)))" b "$(at $((23 * 80)))" \
        G "$(at $((last - 22 * 80)))" b "$(at $((last - 45 * 80)))" k "$(at $((last - 46 * 80)))"
    # Chopped.
    best_steps "${who}_lc" "$binary" "$dir/long" --opt -S "$chopped" j "$chopped" G "$chopped" \
        k "$chopped"
done
echo
echo "one line of $(wc -c < "$dir/long") bytes"
row case limit zvorn ratio baseline goal
row "folded: G" - "$(value z_lg_1)" - "$(base b_lg_1)" "< 0.5"
row "folded: k after G" - "$(value z_lg_2)" - "$(base b_lg_2)" "< 0.5"
row "folded: b after G" - "$(value z_lg_3)" - "$(base b_lg_3)" "< 0.5"
row "folded: k after b" - "$(value z_lg_4)" - "$(base b_lg_4)" "< 0.01"
row "folded: first screen" - "$(value z_ls_0)" - "$(base b_ls_0)" "as before"
row "folded: j" - "$(value z_ls_1)" - "$(base b_ls_1)" "< 0.01"
row "folded: space" - "$(value z_ls_2)" - "$(base b_ls_2)" "< 0.01"
row "folded: space again" - "$(value z_ls_3)" - "$(base b_ls_3)" "< 0.01"
row "folded: k within the line" - "$(value z_ls_4)" - "$(base b_ls_4)" "< 0.01"
row "folded: b within the line" - "$(value z_ls_5)" - "$(base b_ls_5)" "< 0.5"
row "folded: G after scrolling" - "$(value z_ls_6)" - "$(base b_ls_6)" "< 0.5"
row "folded: b after that G" - "$(value z_ls_7)" - "$(base b_ls_7)" "< 0.5"
row "folded: k after that b" - "$(value z_ls_8)" - "$(base b_ls_8)" "< 0.5"
row "chopped (-S): first screen" - "$(value z_lc_0)" - "$(base b_lc_0)" "< 0.05"
row "chopped (-S): j" - "$(value z_lc_1)" - "$(base b_lc_1)" "< 0.05"
row "chopped (-S): G" - "$(value z_lc_2)" - "$(base b_lc_2)" "< 0.5"
row "chopped (-S): k after G" - "$(value z_lc_3)" - "$(base b_lc_3)" "< 0.5"
echo "peak memory on the long line: $(value z_lg_peak) kB (folded, from the end)," \
    "$(value z_ls_peak) kB (folded, from the start), $(value z_lc_peak) kB (chopped)"
