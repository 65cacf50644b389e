#!/bin/sh
# Installs a build of its own into a temporary prefix (its name holds a
# blank) and checks what a user gets: exactly the expected files, working
# programs, manual pages that man finds there; then builds the Debian package
# of the same sources for /usr and checks its fields, its computed
# dependencies and its files.
# usage: install_test.sh SOURCE_DIR WORK_DIR
set -u
src=$1
work=$2
prefix="$work/the prefix"
build=$work/build
fail() { echo "FAIL: $*"; exit 1; }

rm -rf "$work" && mkdir -p "$work" || fail "cannot make $work"
export HOME="$work/home"
mkdir -p "$HOME"
unset VORN VORNHELP VORNOPEN VORNCLOSE

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZVORN_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" >"$work/configure.log" 2>&1 \
  || { cat "$work/configure.log"; fail "configure"; }
cmake --build "$build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "build"; }
cmake --install "$build" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }

# Exactly these files, nothing else.
expected="./bin/vornkey
./bin/zvorn
./share/man/man1/vornkey.1
./share/man/man1/zvorn.1
./share/zvorn.gb"
got=$(cd "$prefix" && find . ! -type d | LC_ALL=C sort)
[ "$got" = "$expected" ] || fail "installed files:
$got
expected:
$expected"
cmp -s "$prefix/share/zvorn.gb" "$src/docs/zvorn.gb" || fail "the installed help file differs"
grep -qxF ".B $prefix/share/zvorn.gb" "$prefix/share/man/man1/zvorn.1" \
  || fail "the installed manual page does not name the installed help file"

# The installed programs run.
"$prefix/bin/zvorn" --version 2>&1 | grep -q "zvorn  version 290" || fail "zvorn --version"
"$prefix/bin/vornkey" -V | grep -q "vornkey  version 290" || fail "vornkey -V"
printf 'x quit\n' >"$work/keys"
"$prefix/bin/vornkey" -o "$work/keys.bin" "$work/keys" || fail "vornkey compiling"
printf 'copied\n' | "$prefix/bin/zvorn" -k "$work/keys.bin" | grep -qx copied || fail "zvorn copying"

# With no VORNHELP the installed pager shows the help file of its prefix,
# not the one of the source tree: a line added to the installed file alone
# comes out of --help, which copies the help file into a pipe.
echo "the installed help file" >>"$prefix/share/zvorn.gb"
shown=$("$prefix/bin/zvorn" --help </dev/null)
[ "$shown" = "$(cat "$prefix/share/zvorn.gb")" ] || fail "zvorn --help is not the help file"
[ "$(printf '%s\n' "$shown" | tail -n 1)" = "the installed help file" ] \
  || fail "zvorn --help did not show the installed help file"

# man finds the pages of the prefix.
found=$(MANPATH="$prefix/share/man" man -w zvorn 2>/dev/null)
[ "$found" = "$prefix/share/man/man1/zvorn.1" ] || fail "man -w zvorn gave '$found'"
MANPATH="$prefix/share/man" LC_ALL=C MANWIDTH=80 man vornkey 2>/dev/null | col -b \
  | grep -q "compile key bindings for the zvorn pager" || fail "man vornkey"

# The Debian package, where the tools to build and read it exist; without
# them the test reports a skip (77), as the package went unchecked.
if ! command -v dpkg-deb >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
  echo "install checks passed; no dpkg-deb or dpkg-shlibdeps, package not checked"
  exit 77
fi
cmake -DCMAKE_INSTALL_PREFIX=/usr "$build" >>"$work/configure.log" 2>&1 || fail "configure for /usr"
cmake --build "$build" >>"$work/build.log" 2>&1 || fail "build for /usr"
(cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$build"/zvorn_290_*.deb 2>/dev/null)
[ -f "$deb" ] || fail "no zvorn_290_*.deb"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = zvorn ] || fail "Package: $(field Package)"
[ "$(field Version)" = 290 ] || fail "Version: $(field Version)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
field Description | head -n 1 | grep -q pager || fail "Description: $(field Description)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
# The dependency on the terminal library comes from the binary: it names
# the package that holds the library the program is linked with.
tinfo=$(ldd "$build/zvorn" | sed -n 's/^[[:space:]]*\(libtinfo[^ ]*\) => \([^ ]*\).*/\2/p')
[ -n "$tinfo" ] || fail "zvorn is not linked with libtinfo"
tinfo_package=$(dpkg -S "$(readlink -f "$tinfo")" 2>/dev/null | sed -n '1s/:.*//p')
[ -z "$tinfo_package" ] && tinfo_package=$(dpkg -S "$tinfo" 2>/dev/null | sed -n '1s/:.*//p')
[ -n "$tinfo_package" ] || fail "no package holds $tinfo"
field Depends | tr ',' '\n' | grep -q "^ *${tinfo_package%%:*} (>= " \
  || fail "Depends: $(field Depends) lacks $tinfo_package"

expected="./usr/bin/vornkey
./usr/bin/zvorn
./usr/share/man/man1/vornkey.1
./usr/share/man/man1/zvorn.1
./usr/share/zvorn.gb"
got=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $NF}' | LC_ALL=C sort)
[ "$got" = "$expected" ] || fail "package files:
$got
expected:
$expected"
mkdir -p "$work/unpacked" && dpkg-deb -x "$deb" "$work/unpacked" || fail "dpkg-deb -x"
grep -qxF ".B /usr/share/zvorn.gb" "$work/unpacked/usr/share/man/man1/zvorn.1" \
  || fail "the packaged manual page does not name /usr/share/zvorn.gb"
"$work/unpacked/usr/bin/vornkey" -V | grep -q "version 290" || fail "packaged vornkey"
echo "install and package checks passed"
