#!/bin/bash
# Ship control meets the ice and the sea floor in a mission, off-screen on a copy of the sample
# install. "ice": in Vesk the boat (-21.5 m, 6 kn) is ordered to the surface at 1 s under floes of
# 0.7 to 1.8 m, thinner than the 8 ft that hold a boat down: the first touch stops her and damages
# her once, and she breaks through to the surface. "floor": on a small mission over the 69 m shelf
# east of the Keldran Sea she is ordered to 300 ft: she grounds, is damaged, stops, and stays on
# the bottom (touching again as she slides to a stop; the ice is met once).
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" drovaskice
case=$3
fresh_install
cd "$dir"
mission=Vesk.ms
orders=(--order 1,7400,0)
if [ "$case" = floor ]; then
  printf '%s\n' 'VERSION 2' 'OWNALLIANCE 0' 'TOTALNUMSIDES 2' 'MONTH 7' 'LATLONG 53.500000 13.000000' 'TIMEOFDAY 10' \
    'ALLIANCETEAM "Veltmark" 0' 'ALLIANCETEAM "Sarnia" 1' 'ENTITY 100 SUBENTITY' 'HULLID 1' 'ALLIANCE 0' 'POS @53.5,13.0 -30' \
    'COURSE 90' 'SPEED 6' 'PROB 100' 'DRIVEABLE 1' 'END' >Shelf.txt
  "$bin/missiongen" Shelf.txt "$dir/install/scenario/Shelf.ms" --world "$dir/install/disc/world" >/dev/null || { echo "no fixture mission"; exit 1; }
  mission=Shelf.ms
  orders=(--order 1,7400,300)
fi
"$bin/Velmora" --mission "$mission" --frames 4000 --fixed-step 50 "${orders[@]}" --report 1 --combat-log >out.txt 2>err.txt ||
  { echo "status $?"; tail -20 err.txt; exit 1; }
# The own boat (hull 1): time, depth and knots per second of game time; and her damage.
awk '$2 == 1 && $1 ~ /^[0-9.]+$/ && NF >= 9 {print $1, $7, $9}' out.txt >boat.txt
grep '^damage [0-9.]* 1 ' out.txt >damage.txt
reports=$(wc -l <damage.txt)
echo "$case: $reports damage report(s), the first: $(head -1 damage.txt)"
[ "$reports" -ge 1 ] || { echo "no damage"; exit 1; }
[ "$case" = floor ] || [ "$reports" = 1 ] || { echo "damaged more than once"; exit 1; }
hit=$(awk 'NR == 1 {print $2}' damage.txt)
awk -v hit="$hit" -v c="$case" '
  $1 == int(hit) - 5 { before = $3; beforeZ = $2 }
  $1 == int(hit) + 20 { after = $3 }
  { lastZ = $2; last = $1 }
  END {
    if (before == "") { print "no report five seconds before the contact at " hit " s"; exit 1 }
    if (after == "") { print "the run ended at " last " s, before twenty seconds after the contact at " hit " s"; exit 1 }
    printf "contact at %s s: %.1f kn, %.1f m five seconds before, %.1f kn twenty after; %.1f m at %s s\n", hit, before, beforeZ, after, lastZ, last
    if (before < 3) { print "she was not under way before the contact"; exit 1 }
    if (after > 0.3) { print "the contact did not stop her"; exit 1 }
    if (c == "ice" && !(beforeZ < -2 && lastZ > -1)) { print "she did not break through the floes"; exit 1 }
    if (c == "floor" && !(lastZ < -50 && lastZ > -69)) { print "she is not on the bottom"; exit 1 }
  }' boat.txt
