#!/bin/bash
# Ship control meets the ice and the sea floor in a mission, off-screen on a copy of the sample
# install. "ice": in Vesk the boat (-21.5 m, 6 kn) is ordered to the surface at 1 s under floes of
# 0.7 to 1.8 m, thinner than the 8 ft that hold a boat down: the first touch stops her and damages
# her once, and she breaks through to the surface. "floor": on a small mission over the 69 m shelf
# east of the Keldran Sea she is ordered to 300 ft: she grounds, is damaged, stops, and stays on the
# bottom (touching again as she slides to a stop; the ice is met once). "thick_ice": in a world
# whose pack ice closes to 100 %, on a mission at 81.295 N 30 E in March, floes of 1.8 m that the
# terrain's fine detail thickens to 2.5 m over 2 x 3 m (x 549758.5-549760.5, y 515614.5-515617.5;
# the detail follows the mission's position, and this one's thickens more than a square metre past
# 8 ft) hold the boat down: starting 0.2 m inside their south edge at 1 kn north, keel at 41 ft, and
# ordered to the surface at 1 s, she touches them a second later, stops in their middle (1.5 m from
# either edge), stays below 2 m for the minute after, and the crew report once that the ice is too
# thick; 100 m east, under 2.0 m of ice, she touches it and breaks through.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" drovaskice
case=$3
fresh_install
cd "$dir"
if [ "$case" = thick_ice ]; then
  top=$(cd "$(dirname "$0")/../.." && pwd)
  sed 's/^icecap \([0-9.]* [0-9.]* [0-9.]*\).*/icecap \1 100/' "$top/content/world/world.txt" >world.txt
  { grep -q '^icecap [0-9.]* [0-9.]* [0-9.]* 100$' world.txt && "$bin/dem" make "$dir/install/disc/world" world.txt; } >/dev/null ||
    { echo "no fixture world"; exit 1; }
  for spot in 549759.5,thick 549859.5,thin; do
    x=${spot%,*}
    printf '%s\n' 'VERSION 2' 'OWNALLIANCE 0' 'TOTALNUMSIDES 2' 'MONTH 3' 'LATLONG 81.295 30.0' 'TIMEOFDAY 10' \
      'ALLIANCETEAM "Veltmark" 0' 'ALLIANCETEAM "Sarnia" 1' 'ENTITY 100 SUBENTITY' 'HULLID 1' 'ALLIANCE 0' \
      "POS $x 515614.7 -41" 'COURSE 0' 'SPEED 1' 'PROB 100' 'DRIVEABLE 1' 'END' >Ice.txt
    "$bin/missiongen" Ice.txt "$dir/install/scenario/Ice.ms" >/dev/null || { echo "no fixture mission"; exit 1; }
    "$bin/Velmora" --mission Ice.ms --frames 1400 --fixed-step 50 --order 1,7400,0 --report 1 --combat-log --debugoutput \
      >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
    said=$(grep -c 'Crew report .*: The ice is too thick to surface here\.$' err.txt)
    hit=$(awk '$1 == "damage" && $3 == 1 { print $2; exit }' out.txt)
    [ -n "$hit" ] || { echo "at x $x she never touched the ice"; exit 1; }
    # The own boat (hull 1): time, x, y and depth per second of game time.
    awk '$2 == 1 && $1 ~ /^[0-9.]+$/ && NF >= 9 {print $1, $5, $6, $7}' out.txt |
      awk -v hit="$hit" -v said="$said" -v spot="${spot#*,}" '
      $1 >= hit + 5 && $4 >= -2 && !shallow { shallow = $1 " s at " $4 " m" }
      { last = $1; x = $2; y = $3; z = $4 }
      END {
        printf "x %s: contact at %s s, the report said %d time(s); at %s s at %.1f m, x %.1f y %.1f\n", x, hit, said, last, z, x, y
        if (last < hit + 60) { print "the run ended before a minute after the contact"; exit 1 }
        if (spot == "thick") {
          if (!(x >= 549758.5 && x < 549760.5 && y >= 515614.5 && y < 515617.5)) {
            print "she stopped off the ice thicker than 8 ft: the fixture misses it"; exit 1 }
          if (shallow != "") { print "the thick ice did not hold her down: " shallow; exit 1 }
          if (said != 1) { print "the crew reported the thick ice " said " times, not once"; exit 1 }
        } else {
          if (z < -1) { print "she did not break through ice of 2 m"; exit 1 }
          if (said != 0) { print "the crew called ice of 2 m too thick"; exit 1 }
        }
      }' || exit 1
  done
  exit 0
fi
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
