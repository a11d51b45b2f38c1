#!/usr/bin/env bash
# cmake --install lays out bin/vaxo and lib/lumetra.so so that the installed
# launcher runs, and reads the installation's lib/app/app.properties.
# Usage: installed_layout_test.sh <build dir> <sanitized: ON|OFF> [readelf nm [emulator]]
# A cross build names its binutils and the emulator that runs its programs.
set -euo pipefail
build=$1
sanitized=$2
readelf=${3:-readelf}
nm=${4:-nm}
read -r -a emulator <<< "${5:-}"
vaxo() { "${emulator[@]}" "$prefix/bin/vaxo" "$@"; }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/vaxo"
test -f "$prefix/lib/lumetra.so"
# Beside the launchers, the first folder of their search, a link to it.
[ "$(readlink "$prefix/bin/lumetra.so")" = ../lib/lumetra.so ] || { echo "bin/lumetra.so is not a link to ../lib/lumetra.so"; exit 1; }

out=$(vaxo --version)
[ "$out" = "VAXO CLI v1.22.0-SNAPSHOT" ] || { echo "unexpected: $out"; exit 1; }

mkdir -p "$prefix/lib/app"
printf 'app.revision=0\n' > "$prefix/lib/app/app.properties"
out=$(vaxo --version)
[ "$out" = "VAXO CLI v1.22.0" ] || { echo "unexpected with revision 0: $out"; exit 1; }

printf 'app.revision=\\u12' > "$prefix/lib/app/app.properties"
err=$(vaxo --version 2>&1 >/dev/null)
out=$(vaxo --version 2>/dev/null)
[ "$out" = "VAXO CLI v1.22.0-SNAPSHOT" ] || { echo "unexpected after a bad file: $out"; exit 1; }
[ "$err" = "[0] Malformed \\uxxxx encoding." ] || { echo "unexpected report: $err"; exit 1; }

# Every library the installed binaries need is named by its soname alone,
# so that the loader's own search finds it wherever the system running them
# keeps it: a path of the build machine would stop the start elsewhere.
for binary in bin/vaxo bin/vaxo-gateway bin/vaxo-gateway-client lib/lumetra.so; do
  [ -f "$prefix/$binary" ] || { echo "$binary is not installed"; exit 1; }
  while read -r name; do
    case "$name" in
      */*) echo "$binary needs a library by its path: $name"; exit 1 ;;
    esac
  done <<< "$("$readelf" -d "$prefix/$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
done
# The launchers look for lumetra.so in their own folder and the installation's
# lib/ first (a RUNPATH, which LD_LIBRARY_PATH can still override).
runpath='${ORIGIN}:${ORIGIN}/../lib:${ORIGIN}/../lib/runtime/lib:${ORIGIN}/../lib/runtime/lib/server'
for launcher in vaxo vaxo-gateway vaxo-gateway-client; do
  found=$("$readelf" -d "$prefix/bin/$launcher" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [ "$found" = "$runpath" ] || { echo "$launcher has the RUNPATH '$found'"; exit 1; }
done

if [ "$sanitized" = OFF ]; then
  # The launchers need the C library (and its loader) only.
  for launcher in vaxo vaxo-gateway vaxo-gateway-client; do
    needed=$("$readelf" -d "$prefix/bin/$launcher" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
    case "$needed" in
      "libc.so.6 "|"libc.so.6 libdl.so.2 ") ;;
      *) echo "$launcher needs more than libc: $needed"; exit 1 ;;
    esac
  done
  if [ ${#emulator[@]} -eq 0 ]; then
    # The C library of the launcher and the one of lumetra.so are one.
    loaded=$(LD_DEBUG=files vaxo --version 2>&1 >/dev/null | grep -c 'libc\.so\.6 .*generating link map' || true)
    [ "$loaded" = 1 ] || { echo "the C library was loaded $loaded times"; exit 1; }
  fi
  # lumetra.so exports its C entry points only.
  exported=$("$nm" -D --defined-only "$prefix/lib/lumetra.so" | awk '{print $3}' | grep -v '^lumetra_' || true)
  [ -z "$exported" ] || { echo "unexpected exports: $exported"; exit 1; }
  # The code a start runs lies together ahead of the rest: the entry that the
  # launcher calls first is in that section (start_order.ld still names it).
  start=$("$readelf" -SW "$prefix/lib/lumetra.so" | sed -n 's/.* \.text\.start  *PROGBITS  *\([0-9a-f]*\) [0-9a-f]* \([0-9a-f]*\) .*/\1 \2/p')
  [ -n "$start" ] || { echo "lumetra.so has no .text.start section"; exit 1; }
  entry=$("$nm" -D --defined-only "$prefix/lib/lumetra.so" | awk '$3 == "lumetra_create_runtime" {print $1}')
  read -r from size <<< "$start"
  (( 16#$entry >= 16#$from && 16#$entry < 16#$from + 16#$size )) ||
    { echo "lumetra_create_runtime at $entry is outside the start code ($from, $size bytes)"; exit 1; }
  # No libxml2 (and the ICU it would bring): gains files are read by expat.
  if "$readelf" -d "$prefix/lib/lumetra.so" | grep -q 'NEEDED.*libxml2'; then
    echo "lumetra.so needs libxml2 at start-up"; exit 1
  fi
  if [ ${#emulator[@]} -eq 0 ] && LD_DEBUG=files vaxo --version 2>&1 >/dev/null | grep -q 'file=libxml2'; then
    echo "vaxo --version loads libxml2"; exit 1
  fi
  # Nor libjpeg, loaded when the first JPEG texture is read.
  if "$readelf" -d "$prefix/lib/lumetra.so" | grep -q 'NEEDED.*libjpeg'; then
    echo "lumetra.so needs libjpeg at start-up"; exit 1
  fi
  if [ ${#emulator[@]} -eq 0 ] && LD_DEBUG=files vaxo --version 2>&1 >/dev/null | grep -q 'file=libjpeg'; then
    echo "vaxo --version loads libjpeg"; exit 1
  fi
  # Nor libm: the library binds its math functions on their first call.
  if "$readelf" -d "$prefix/lib/lumetra.so" | grep -q 'NEEDED.*libm\.so'; then
    echo "lumetra.so needs libm at start-up"; exit 1
  fi
  if [ ${#emulator[@]} -eq 0 ] && LD_DEBUG=files vaxo --version 2>&1 >/dev/null | grep -q 'file=libm\.so'; then
    echo "vaxo --version loads libm"; exit 1
  fi
fi
echo "installed layout ok"
