#!/bin/bash
# The player's torpedo in Skerry, off-screen on a copy of the sample install: Arlet is designated to
# external tube 1 and fired through the orders menu as a player does. The torpedo runs straight on
# its gyro course with its seeker off, switches the seeker on once (after its enable run), turns
# onto Arlet, hits her and is gone; the target display is dumped after the hit. Sinking, Arlet is
# no longer offered as a target, long before the engine removes her, and the navigation chart
# (opened at the start and again at the end) shows her symbol as gone.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" orlentahit
fresh_install
cd "$dir"
# The target list is asked for Arlet's entry again this long after the launch order. Game time is a
# function of the frames: 5920 frames of 50 ms end at 296 s, just after the chart's report at 295 s
# that the last check reads.
after=260
run() {
  rm -rf D
  "$bin/Velmora" --mission Skerry.ms --frames 5920 --fixed-step 50 --debugoutput --crew firecontrol,100 --combat-log \
    --report 5 --order 1,1100,0 --select 20,9090,14198,2 --press 21,9090,14103,0 --order 30,563617708,0 \
    --select $after,9090,14198,2 --dump-dir D --snapshot 290,fc --order 292,1100,0 --nav-report 5 \
    >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
}
run

read -r _ t id _ _ _ lx ly _ _ gyro < <(grep '^launch ' out.txt)
[ -n "$id" ] || { echo "no launch"; exit 1; }
echo "torpedo $id launched at $t from $lx,$ly on gyro course $gyro"
arlet=$(awk '$1 ~ /^[0-9]/ && /"Arlet"$/ {print $2; exit}' out.txt)
[ -n "$arlet" ] || { echo "no Arlet in the reports"; exit 1; }

enabled=$(grep -c '^torpedo enabled$' err.txt)
[ "$enabled" = 1 ] || { echo "the seeker came on $enabled times, not once"; exit 1; }

# The torpedo's reports: distance run from the launch point and heading. Once on its gyro course
# (from 10 s after the launch, as soon as a report shows it there: a loaded machine may report the
# turn onto it late) it holds it for at least a kilometre (seeker off), then turns off it by 2
# degrees or more (homing: the gyro course leads Arlet's 8 knots well, so the seeker has only a few
# degrees left to correct).
awk -v id="$id" -v t0="$t" -v lx="$lx" -v ly="$ly" -v g="$gyro" '
  $1 ~ /^[0-9]/ && $2 == id && $1 >= t0 + 10 {
    run = sqrt(($5 - lx) ^ 2 + ($6 - ly) ^ 2); d = $8 - g; while (d > 180) d -= 360; while (d < -180) d += 360
    if (d < 0) d = -d
    if (!on && d <= 3) on = 1
    if (!on) next
    if (d >= 2 && turned == "") turned = run
    if (turned == "") straight = run
  }
  END {
    print "straight for " straight " m, turned after " turned " m"
    exit !(straight >= 1000 && turned != "")
  }' out.txt || { echo "no straight run-out on the gyro course followed by a turn"; exit 1; }

hit=$(awk -v a="$arlet" -v id="$id" '($1 == "damage" && $3 == a && $4 > 0 && $5 == id) || ($1 == "removed" && $3 == a && $5 == id) {print; exit}' out.txt)
[ -n "$hit" ] || { echo "no hit on Arlet by $id"; grep -E '^(damage|removed)' out.txt; exit 1; }
echo "hit: $hit"
read -r _ th _ < <(echo "$hit")
awk -v t="$th" 'BEGIN {exit !(t < 600)}' || { echo "hit at $th, not before 600"; exit 1; }
grep -q "^removed [0-9.]* $id 12 " out.txt || { echo "the torpedo did not go with its hit"; exit 1; }
[ -f D/fc.bmp ] || { echo "no dump of the target display"; exit 1; }

# Her damage reached 100 with the hit: the target display's list has lost her (only the own ship
# and the no-target entry are left) while the engine still has her.
awk -v t="$th" -v a="$after" 'BEGIN {exit !(t < a)}' || { echo "hit at $th, after the list was asked at $after"; exit 1; }
grep -q "^damage [0-9.]* $arlet 100 " out.txt || { echo "Arlet's damage never reached 100"; grep '^damage ' out.txt; exit 1; }
gone=$(awk -v a="$arlet" '$1 == "removed" && $3 == a {print $2; exit}' out.txt)
[ -z "$gone" ] || awk -v t="$gone" -v a="$after" 'BEGIN {exit !(t > a)}' ||
  { echo "Arlet was removed at $gone, before the list was asked at $after"; exit 1; }
n=$(grep -c "^select: station 9090 has no entry 2 in 14198$" out.txt)
[ "$n" = 1 ] || { echo "Arlet is still offered as a target at $after (removed at ${gone:-never})"; exit 1; }
echo "Arlet left the target list before $after; removed at ${gone:-no time in the run}"
# The chart heard of her sinking: her symbol (map kind 8, the only platform gone in the run while
# the engine still has her) is drawn on it.
if [ -z "$gone" ]; then
  grep -q '^navobj [0-9]* 8 ' out.txt || { echo "Arlet is not marked gone on the chart"; grep -E '^nav' out.txt | tail; exit 1; }
  echo "the chart shows her gone: $(grep '^navobj [0-9]* 8 ' out.txt | tail -1)"
fi
