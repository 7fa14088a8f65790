#!/bin/bash
# The ESM dial's cursor wedge as the test host shows it: drawn in 0x007FFF (red 0, green 127,
# blue 255; 0, 124, 248 in 16 bits) with its tip near (318, 360) and its base corners near
# (312, 345) and (324, 345); the wedge's inside stays dark.
probe=$1
source "$(dirname "$0")/../../tools/station-dump.sh"
dir=$(mktemp -d "$PWD/radiowedge.XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$probe" "$2" --dump "$dir/radio.bmp" >"$dir/out.txt" 2>&1 || { echo "status $?"; tail -20 "$dir/out.txt"; exit 1; }
station_near "$dir/radio.bmp" 0 124 248 8 318,360 312,345 324,345 || exit 1
station_pixels "$dir/radio.bmp" 318,350 | awk '{ exit !($3 + $4 + $5 < 60) }' || { echo "the wedge's inside is not dark"; exit 1; }
