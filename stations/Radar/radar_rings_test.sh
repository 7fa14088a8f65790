#!/bin/bash
# The scope's range rings as the test host shows them: range 30 km, rings every 5 km, rings on.
# Round the scope's centre (476, 252) they stand at radii 23, 47, 71, 95, 119 and 144 in the trace
# colour (red 255, green 40 as 16 bits keep them: 248, 40, 0) and nothing of that colour lies
# half-way between two of them. North holds the cursor's line: east, south and west are read.
probe=$1
source "$(dirname "$0")/../../tools/station-dump.sh"
dir=$(mktemp -d "$PWD/radarrings.XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$probe" "$2" --send 1,13517,2 --send 1,13523,3 --send 1,13509,0 --dump "$dir/rings.bmp" >"$dir/out.txt" 2>&1 ||
  { echo "status $?"; tail -20 "$dir/out.txt"; exit 1; }
points=()
for r in 23 47 71 95 119 144 35 59 83 107 131; do
  points+=("$((476 + r)),252" "476,$((252 + r))" "$((476 - r)),252")
done
station_pixels "$dir/rings.bmp" "${points[@]}" | awk '
  function d(a, c) { return a > c ? a - c : c - a }
  { trace = $3 != "-" && d($3, 248) <= 8 && d($4, 40) <= 8 && $5 <= 8
    if (NR <= 18 && !trace) { print "no ring at " $1 "," $2 ": " $3, $4, $5; bad = 1 }
    if (NR > 18 && trace) { print "trace colour half-way at " $1 "," $2; bad = 1 } }
  END { exit bad }'
