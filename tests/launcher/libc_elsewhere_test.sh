#!/usr/bin/env bash
# The installed launcher starts on a system that keeps the C library
# somewhere else than the build machine: a root with the dynamic loader at
# /lib64 and every library in /usr/lib (as on Arch, or in a small container),
# the installation in /opt/vaxo, run with chroot in a user namespace.
# Usage: libc_elsewhere_test.sh <build dir> <sanitized: ON|OFF> [readelf [emulator]]
# Exits 77 (skipped) where such a root cannot be made: another processor
# than x86-64, a build run by an emulator, a sanitised build (whose runtime
# is not what users get), or no user namespaces.
set -euo pipefail
build=$1
sanitized=$2
readelf=${3:-readelf}
emulator=${4:-}
skip() { echo "skipped: $*"; exit 77; }

[ -z "$emulator" ] || skip "the launcher runs under an emulator"
[ "$sanitized" = OFF ] || skip "a sanitised build"
[ "$(uname -m)" = x86_64 ] || skip "not an x86-64 machine"
chroot=$(command -v chroot || echo /usr/sbin/chroot)
[ -x "$chroot" ] && command -v unshare >/dev/null || skip "no chroot or unshare"
unshare -r -m true 2>/dev/null || skip "no user namespaces"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cmake --install "$build" --prefix "$root/opt/vaxo" >/dev/null
"$readelf" -h "$root/opt/vaxo/bin/vaxo" | grep -q 'Machine:.*X86-64' || skip "the launcher is not an x86-64 program"
interpreter=$("$readelf" -l "$root/opt/vaxo/bin/vaxo" | sed -n 's/.*Requesting program interpreter: \(.*\)\]/\1/p')
[ "$interpreter" = /lib64/ld-linux-x86-64.so.2 ] || { echo "unexpected interpreter: $interpreter"; exit 1; }

# The loader where the launcher asks for it, the libraries that the launcher
# and lumetra.so need (as this machine resolves them) in /usr/lib only.
mkdir -p "$root/lib64" "$root/usr/lib" "$root/proc"
cp -L "$interpreter" "$root/lib64/"
libraries=$(for binary in bin/vaxo lib/lumetra.so; do
  ldd "$root/opt/vaxo/$binary" | awk '$2 == "=>" && $3 ~ /^\// {print $1, $3}'
done | sort -u)
while read -r name path; do
  cp -L "$path" "$root/usr/lib/$name"
done <<< "$libraries"
libc=$(awk '$1 == "libc.so.6" {print $2}' <<< "$libraries")
[ -n "$libc" ] || { echo "ldd found no libc.so.6: $libraries"; exit 1; }
[ ! -e "$root$libc" ] || skip "this machine keeps its C library in /usr/lib itself"

# /proc from outside: the loader finds $ORIGIN, the launcher its own path there.
run_in_root() {
  unshare -r -m sh -c 'mount --rbind /proc "$1/proc" && shift && exec "$@"' sh "$root" "$chroot" "$root" "$@"
}
status=0
out=$(run_in_root /opt/vaxo/bin/vaxo --version 2>"$root/err") || status=$?
err=$(cat "$root/err")
[ "$status" = 0 ] || { echo "vaxo --version exited $status: $err"; exit 1; }
[ "$out" = "VAXO CLI v1.22.0-SNAPSHOT" ] || { echo "unexpected: $out"; exit 1; }
[ -z "$err" ] || { echo "unexpected report: $err"; exit 1; }
echo "the launcher starts where the C library lives in /usr/lib"
