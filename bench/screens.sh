#!/bin/sh
# Forming screens of UTF-8 text and of coloured tool output, with the
# character set "utf-8" and option -R beside the default set: zvorn moves
# forward through every line of a file with one count (each row is formed
# to learn where the next begins) and back again, in a 24x80 pseudo-terminal.
# Two inputs: git-log-like text with colour sequences, CJK, accented and
# combining characters and long lines that fold, and the same text stripped
# to plain ASCII. It reports timings without judging them.
#
# Usage: bench/screens.sh [path/to/zvorn]   (size in MB: ZVORN_BENCH_MB,
#        default 40; runs per case: ZVORN_BENCH_RUNS, default 3)
set -eu

script=screens.sh
here=$(cd "$(dirname "$0")" && pwd)
: "${ZVORN_BENCH_MB:=40}"
. "$here/common.sh"

need_zvorn "${1:-}"

make_dir zvorn-screens
build_driver

# About a megabyte of coloured log text, repeated $mb times.
awk 'BEGIN {
    srand(7)
    for (i = 0; i < 1800; i++) {
        printf "\033[33mcommit %08x%08x%08x\033[m\n", int(rand() * 2147483647), int(rand() * 2147483647), i
        printf "Author: 张伟 <zhang@example.com>  café naïve résume\314\201\n\n"
        printf "    修复宽字符在行尾的换行问题 — fix folding of wide characters, change %d\n\n", i
        printf "\033[1mdiff --git a/src/显示/line.cpp b/src/显示/line.cpp\033[m\n"
        printf "\033[36m@@ -%d,7 +%d,8 @@\033[m int form_line(const char *text)\n", i, i
        printf "\033[32m+    // 宽字符占两列，组合字符不占列；a long added line that folds on an eighty-column screen, %d\033[m\n", i
        printf "\033[31m-    old = count_columns(text, \"αβγδε\", %d); /* the line it replaces, also long */\033[m\n", i
        printf "     unchanged context line %d\n", i
    }
}' > "$dir/chunk"
i=0
while [ "$i" -lt "$mb" ]; do
    cat "$dir/chunk"
    i=$((i + 1))
done > "$dir/coloured"
sed 's/\x1b\[[0-9;]*m//g' "$dir/coloured" | LC_ALL=C tr -cd '\11\12\40-\176' > "$dir/plain"

# The first and the last line as the screen shows them (the colours are
# the terminal's, the text is that of the plain file).
first_line=$(head -n 1 "$dir/plain")
last_line=$(tail -n 1 "$dir/plain")

# One run: the pager on file $2 with the environment $1 and option $3 ("" for
# none); sets fwd and back to the times of the count forward, which must
# reach the last line, and back, which must reach the first one again. The
# count is one of screen rows, and a line that folds takes several: the
# file's byte count is at least its number of rows in any set, and a count
# past either end stops there.
run_case() {
    rows=$(wc -c < "$2")
    # -f: the default set takes UTF-8 bytes from 0x80 to 0x9F for binary and
    # would ask first.
    opts="--opt -f"
    [ -n "$3" ] && opts="$opts --opt $3"
    # shellcheck disable=SC2086 # opts holds options and their flags
    if ! env "$1" "$driver" "$zvorn" "$2" $opts "top=$first_line" "${rows}j" "shows=$last_line" \
        "${rows}k" "top=$first_line" > "$dir/run" 2> "$dir/run.err"; then
        echo "$script: a step failed: $1 $3 $2" >&2
        cat "$dir/run.err" >&2
    fi
    fwd=$(awk '$1 == "key" && $2 ~ /j$/ { print $3 }' "$dir/run")
    back=$(awk '$1 == "key" && $2 ~ /k$/ { print $3 }' "$dir/run")
}

set_best() { # name fwd back
    eval "f_$1=\$(smaller \"\$2\" \"\${f_$1:-}\")"
    eval "b_$1=\$(smaller \"\$3\" \"\${b_$1:-}\")"
}

r=0
while [ "$r" -lt "$runs" ]; do
    run_case "VORNCHARSET=hanzi" "$dir/coloured" ""
    set_best cd "$fwd" "$back"
    run_case "VORNCHARSET=utf-8" "$dir/coloured" "-R"
    set_best cu "$fwd" "$back"
    run_case "VORNCHARSET=hanzi" "$dir/plain" ""
    set_best pd "$fwd" "$back"
    run_case "VORNCHARSET=utf-8" "$dir/plain" "-R"
    set_best pu "$fwd" "$back"
    r=$((r + 1))
done

echo "zvorn: $zvorn"
echo "input: $(wc -c < "$dir/coloured") bytes coloured UTF-8, $(wc -c < "$dir/plain") bytes plain ASCII;" \
    "24x80 pty; best of $runs runs; times in seconds"
printf '%-40s %9s %9s %7s %s\n' case default utf-8-R ratio goal
printf '%-40s %9s %9s %7s %s\n' "coloured: every line forward" "${f_cd:-n/a}" "${f_cu:-n/a}" \
    "$(ratio_of_times "${f_cu:-}" "${f_cd:-}")" "<= 2"
printf '%-40s %9s %9s %7s %s\n' "coloured: every line backward" "${b_cd:-n/a}" "${b_cu:-n/a}" \
    "$(ratio_of_times "${b_cu:-}" "${b_cd:-}")" "<= 2"
printf '%-40s %9s %9s %7s %s\n' "plain: every line forward" "${f_pd:-n/a}" "${f_pu:-n/a}" \
    "$(ratio_of_times "${f_pu:-}" "${f_pd:-}")" "<= 2"
printf '%-40s %9s %9s %7s %s\n' "plain: every line backward" "${b_pd:-n/a}" "${b_pu:-n/a}" \
    "$(ratio_of_times "${b_pu:-}" "${b_pd:-}")" "<= 2"
