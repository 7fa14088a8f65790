#!/bin/bash
# Goals that make a platform and speak, off-screen on a copy of the sample install: in Relief the
# goal "Relief ship" fires half a minute in, its radio call plays from the mission folder, and the
# freighter Mira (Entity 151) stands at the goal's place, 1.3 km north-east of the boat, and is
# still in the game half a minute later.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" goalsrelief
fresh_install
cd "$dir"
"$bin/Velmora" --mission Relief.ms --frames 1300 --fixed-step 50 --debugoutput --report 10 >out.txt 2>err.txt ||
  { echo "status $?"; tail -20 err.txt; exit 1; }
grep '^goal ' out.txt
read -r _ _ _ fired _ < <(grep '^goal 1 fired ' out.txt)
[ -n "$fired" ] || { echo "the goal never fired"; exit 1; }
awk -v t="$fired" 'BEGIN {exit !(t >= 30 && t < 31)}' || { echo "fired at $fired, not at 30 s"; exit 1; }
grep -q 'Goal audio ".*/scenario/relief_call.wav"' err.txt || { echo "no line naming the goal's sound"; grep -i goal err.txt; exit 1; }
read -r x y < <(sed -n 's/.*Goal platform [0-9]* (entity 151) at \([-0-9]*\), \([-0-9]*\)$/\1 \2/p' err.txt)
[ -n "$x" ] || { echo "no platform made by the goal"; grep -i goal err.txt; exit 1; }
# The boat's first report, and Mira's reports: first at the goal's place, then every 10 s to the end.
read -r bx by < <(awk '$1 == "0.0" && $3 == 100 {print $5, $6}' out.txt)
awk -v x="$x" -v y="$y" -v bx="$bx" -v by="$by" 'BEGIN {
  d = sqrt((x - bx) ^ 2 + (y - by) ^ 2); b = atan2(x - bx, y - by) * 57.29578
  printf "made %.0f m from the boat on bearing %.0f\n", d, b; exit !(d > 1200 && d < 1400 && b > 35 && b < 55) }' ||
  { echo "not at the goal's place"; exit 1; }
n=$(awk '$1 ~ /^[0-9]/ && $3 == 151 && / "Mira"$/' out.txt | wc -l)
[ "$n" -ge 3 ] || { echo "Mira in $n reports"; grep Mira out.txt; exit 1; }
awk -v x="$x" -v y="$y" '$1 ~ /^[0-9]/ && $3 == 151 {print; exit !(sqrt(($5 - x) ^ 2 + ($6 - y) ^ 2) < 50)}' out.txt ||
  { echo "Mira's first report is not at the goal's place"; exit 1; }
