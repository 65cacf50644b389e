#!/bin/sh
# Fails when the include lines of src/ form a cycle between modules. A module
# is a header and its source file (src/display/scroll.h and scroll.cpp are
# display/scroll); an include of module B from either file of module A is an
# arrow from A to B. Arrows must point down the layers, so the graph of
# modules has to be free of cycles; each cycle found is printed.
set -u
cd "$(dirname "$0")/.." || exit 2

edges=$(mktemp) || exit 2
trap 'rm -f "$edges" "$edges.err"' EXIT INT TERM

# "module included-module" per include line, a module's own header left out.
find src -name '*.h' -o -name '*.cpp' | sort | while read -r file; do
  from=${file#src/}
  from=${from%.*}
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)\.h".*/\1/p' "$file" |
    while read -r to; do
      [ "$to" = "$from" ] || echo "$from $to"
    done
done | sort -u >"$edges"

if [ ! -s "$edges" ]; then
  echo "include cycles: no include lines found under src/" >&2
  exit 2
fi

if tsort "$edges" >/dev/null 2>"$edges.err"; then
  echo "include cycles: none among $(wc -l <"$edges") arrows between modules of src/"
  exit 0
fi
echo "include cycles between modules of src/ (each block is one cycle; every"
echo "module in it includes the next, the last includes the first):"
sed -n 's/^tsort: -\{0,1\}[^:]*: input contains a loop:$/--/p; s/^tsort: \([^ ]*\)$/  \1/p' "$edges.err"
exit 1
