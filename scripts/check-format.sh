#!/bin/sh
# Fails when a C++ source of the repository differs from what clang-format
# makes of it with the repository's .clang-format; names every such file.
# Tables laid out by hand are fenced with "// clang-format off" and
# "// clang-format on", which clang-format leaves alone.
set -u
cd "$(dirname "$0")/.." || exit 2
if ! command -v clang-format >/dev/null 2>&1; then
  echo "format check: clang-format is not installed" >&2
  exit 2
fi
files=$(git ls-files --cached --others --exclude-standard '*.cpp' '*.h' 2>/dev/null)
[ -n "$files" ] || files=$(find src tests bench -name '*.cpp' -o -name '*.h' 2>/dev/null)
bad=""
for f in $files; do
  [ -f "$f" ] || continue
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
    bad="$bad $f"
  fi
done
if [ -n "$bad" ]; then
  echo "format check: not formatted with clang-format (run clang-format -i on them):"
  for f in $bad; do echo "  $f"; done
  exit 1
fi
echo "format check: $(echo "$files" | wc -w) files formatted"
