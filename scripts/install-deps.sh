#!/bin/sh
# Installs the Debian packages named as arguments when they are missing.
missing=""
for p in "$@"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
[ -n "$missing" ] || exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "installing:$missing"
$sudo apt-get update || exit 1
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y $missing </dev/null
