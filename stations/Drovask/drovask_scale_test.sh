#!/bin/bash
# The depth scale as the test host shows it: area 13751 (427, 50, 324 x 127) has a green border
# and green ticks at x 745-750 on rows 55, 80, 105, 130 and 155 (0 to 200 ft), none between.
probe=$1
source "$(dirname "$0")/../../tools/station-dump.sh"
dir=$(mktemp -d "$PWD/drovaskscale.XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$probe" "$2" --dump "$dir/drovask.bmp" >"$dir/out.txt" 2>&1 || { echo "status $?"; tail -20 "$dir/out.txt"; exit 1; }
points=(427,60 427,160 750,70 750,140 480,50 700,50 480,176 700,176)
for y in 55 80 105 130 155; do points+=("745,$y" "748,$y"); done
for y in 67 92 117 142; do points+=("746,$y"); done
station_pixels "$dir/drovask.bmp" "${points[@]}" | awk '
  { green = $3 != "-" && $4 >= 200 && $3 <= 40 && $5 <= 40
    if (NR <= 18 && !green) { print "not green at " $1 "," $2 ": " $3, $4, $5; bad = 1 }
    if (NR > 18 && green) { print "a tick between the marks at " $1 "," $2; bad = 1 } }
  END { exit bad }'
