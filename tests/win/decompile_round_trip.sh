#!/bin/sh
# The demo disc as ./run test builds it, decompiled and built again, gives the
# same disc: Setup.pac, autorun.inf, dsetup.dll and the disc's own files byte
# for byte, and a Setup.exe with the same project tree (its signature, which
# the test build adds to the demo, is not rebuilt here).
# usage: decompile_round_trip.sh DISCTOOL DISC
set -eu
disctool=$1 disc=$2
[ -x "$disctool" ] && [ -f "$disc/Setup.exe" ] || { echo "no $disctool or no disc at $disc"; exit 77; }
disc=$(cd "$disc" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$disctool" project decompile "$disc" -o "$work/project" >"$work/decompile.log" 2>&1 || { cat "$work/decompile.log"; exit 1; }
"$disctool" project build "$work/project" -o "$work/disc" --runtime "$disc/Setup.exe" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; exit 1; }
status=0
for f in $(cd "$disc" && find . -type f ! -name Setup.exe | sort); do
    cmp -s "$disc/$f" "$work/disc/$f" || { echo "differs after the round trip: $f"; status=1; }
done
extra=$(cd "$work/disc" && find . -type f | sort | while read -r f; do [ -f "$disc/$f" ] || echo "$f"; done)
[ -z "$extra" ] || { echo "not on the original disc: $extra"; status=1; }
"$disctool" pe extract "$disc/Setup.exe" VGF 157 -o "$work/before.vgf" >/dev/null
"$disctool" pe extract "$work/disc/Setup.exe" VGF 157 -o "$work/after.vgf" >/dev/null
cmp -s "$work/before.vgf" "$work/after.vgf" || { echo "Setup.exe's project tree differs after the round trip"; status=1; }
[ $status -ne 0 ] || echo "the demo disc round-trips: $(cd "$disc" && find . -type f | wc -l) files"
exit $status
