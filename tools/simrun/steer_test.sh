#!/usr/bin/env bash
# The ship-control station steers the own ship in a real mission, off-screen on a copy of the
# sample install: simrun gives the boat's start heading H; the game, at compression 16, orders
# course H + 90 and 12 knots through the station and reports every 60 s. The boat's last report
# shows the course and speed, and the engine's platform follows the game's (its debug log's
# differences stay below 1).
#   steer_test.sh BIN_DIR SAMPLE_DIR
set -u
bin=$1 sample=$2
dir=$PWD/steer_run
rm -rf "$dir"
mkdir -p "$dir"
cp -r "$sample" "$dir/install"
export VELMORA_SETTINGS=$dir/settings.reg
"$bin/installsettings" "$dir/install" >/dev/null || exit 2
cd "$dir"

"$bin/simrun" --mission Keldran.ms --root "$dir/install" --seconds 0 >start.txt 2>/dev/null || { echo "simrun failed"; exit 1; }
hull=$(awk '$1 == "#" { print $7; exit }' start.txt)
heading=$(awk -v id="$hull" '$1 == "0.0" && $2 == id { print $8; exit }' start.txt)
[ -n "$hull" ] && [ -n "$heading" ] || { echo "no start heading for the own ship:"; cat start.txt; exit 1; }
course=$(awk -v h="$heading" 'BEGIN { printf "%d", int(h + 90 + 0.5) % 360 }')
echo "own ship $hull heads $heading; ordered to $course at 12 knots"

"$bin/Velmora" --mission Keldran.ms --frames 800 --fixed-step 50 --debugoutput \
  --order 1,1030,0 --order 1,1030,0 --order 1,1030,0 --order 1,1030,0 \
  --order 2,7200,"$course" --order 2,7300,12 --report 60 >out.txt 2>err.txt ||
  { echo "status $?"; tail -20 err.txt; exit 1; }

# Compass difference, -180 to 180.
last=$(awk -v id="$hull" '$2 == id { line = $0 } END { print line }' out.txt)
echo "last report: $last"
echo "$last" | awk -v c="$course" '{
  d = $8 - c; while (d > 180) d -= 360; while (d < -180) d += 360
  if ($1 < 120) { print "the game ran only to " $1 " s"; exit 1 }
  if (d > 1 || d < -1) { print "heading " $8 ", wanted " c; exit 1 }
  if ($9 - 12 > 0.5 || 12 - $9 > 0.5) { print "speed " $9 " knots, wanted 12"; exit 1 }
}' || exit 1

grep "MotionDebug" err.txt | awk -v id="$hull" '$2 == id {
  ++n
  for (i = 4; i <= 10; ++i) {
    d = $i + 0
    if (i == 8) { while (d > 180) d -= 360; while (d < -180) d += 360 }
    if (d >= 1 || d <= -1) { print "engine differs at " $3 " s: " $0; bad = 1 }
  }
} END {
  if (n < 2) { print "only " n + 0 " engine MotionDebug lines for " id; exit 1 }
  if (bad) exit 1
  print n " engine MotionDebug lines, every difference below 1"
}' || exit 1
