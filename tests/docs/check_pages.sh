#!/bin/sh
# The manual pages format without a single warning from groff or man, and
# read at 80 columns with no line wider than that.
# usage: check_pages.sh DOCS_DIR
docs=$1
if ! command -v groff >/dev/null || ! command -v man >/dev/null; then
  echo "groff or man is not installed"
  exit 77
fi
status=0
for page in "$docs/zvorn.1" "$docs/vornkey.1"; do
  warnings=$(groff -man -ww -z "$page" 2>&1)
  if [ $? -ne 0 ] || [ -n "$warnings" ]; then
    echo "groff on $page:"; echo "$warnings"; status=1
  fi
  warnings=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "man on $page:"; echo "$warnings"; status=1
  fi
  text=$(LC_ALL=C MANWIDTH=80 man -l "$page" 2>/dev/null | col -bx)
  if [ -z "$text" ]; then
    echo "man shows nothing for $page"; status=1
  fi
  wide=$(printf '%s\n' "$text" | awk 'length > 80')
  if [ -n "$wide" ]; then
    echo "lines wider than 80 columns in $page:"; echo "$wide"; status=1
  fi
done
exit $status
