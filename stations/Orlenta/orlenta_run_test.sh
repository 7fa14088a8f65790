#!/bin/bash
# The target display in a mission, off-screen on a copy of the sample install: the one contact of
# Skerry (the frigate Arlet) is picked from the contact list, designated to external tube 1 and
# fired through the orders menu's FireTube entry. With quick launch off the external tube floods,
# equalizes, opens and launches in 5 + 2 + 5 + 3 s, the torpedo leaves on a gyro course towards
# Arlet, and the target display is dumped as the player sees it. With quick launch on (the
# setting's default) the tube takes the quick row: 5 + 1 (no equalizing time, run as 1 s) + 4 + 3 s.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" orlenta
fresh_install
cd "$dir"
fire=(--crew firecontrol,100 --combat-log --select 20,9090,14198,2 --press 21,9090,14103,0 --order 30,563617708,0)
"$bin/Velmora" --mission Skerry.ms --frames 900 --fixed-step 50 "${fire[@]}" >quick.txt 2>quick.err ||
  { echo "status $?"; tail -20 quick.err; exit 1; }
read -r _ t _ < <(grep '^launch ' quick.txt)
echo "quick launch at $t"
awk -v t="$t" 'BEGIN {exit !(t >= 43 && t <= 44.5)}' || { echo "quick launch at '$t', not 43-44.5"; exit 1; }
sed -i 's/^\.QuickLaunch .*/.QuickLaunch  No/' "$dir/install/halvorine.ini"
grep -q '^\.QuickLaunch  No' "$dir/install/halvorine.ini" || { echo "no QuickLaunch setting to turn off"; exit 2; }
"$bin/Velmora" --mission Skerry.ms --frames 2400 --fixed-step 50 --crew firecontrol,100 --combat-log --station-log \
  --report 10 --select 20,9090,14198,2 --press 21,9090,14103,0 --order 30,563617708,0 --press 40,9090,0,0 \
  --dump-dir D --snapshot 44,fc >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }

launches=$(grep -c '^launch ' out.txt)
[ "$launches" = 1 ] || { echo "$launches launch lines"; grep -E '^(launch|action)' out.txt; exit 1; }
read -r _ t id entity kind number lx ly lz bearing gyro < <(grep '^launch ' out.txt)
echo "launch at $t: id $id entity $entity tube $kind/$number from $lx,$ly gyro $gyro"
[ "$entity $kind $number" = "900 1 1" ] || { echo "not entity 900 from external tube 1"; exit 1; }
awk -v t="$t" 'BEGIN {exit !(t >= 45 && t <= 48.5)}' || { echo "launched at $t, not 45-48.5"; exit 1; }
grep -q '^action [0-9.]* 9090 15621 ' out.txt || { echo "no 15621 action of the target display"; exit 1; }
# The new weapon's reports: every one farther from the launch point than the one before, and from
# 10 s after the launch on, each step of the run made good at 20 kt (10.29 m/s) or more.
awk -v id="$id" -v t0="$t" -v lx="$lx" -v ly="$ly" '
  $1 ~ /^[0-9]/ && $2 == id && $1 > t0 {
    d = sqrt(($5 - lx) ^ 2 + ($6 - ly) ^ 2); n++
    if (n > 1 && d <= last) closer = closer " " $1
    if (n > 1 && $1 >= t0 + 10 && (d - last) / ($1 - lastT) < 10.29) slow = slow " " $1
    printf "report %s: %.0f m from the launch point, %s kt\n", $1, d, $9
    last = d; lastT = $1
  }
  END { exit !(n >= 3 && closer == "" && slow == "") }' out.txt ||
  { echo "the weapon does not run away from the launch point at 20 kt"; exit 1; }

# Arlet's position at the last report before the launch.
arlet=$(awk -v t="$t" '$1 ~ /^[0-9]/ && /Arlet/ && $1 <= t {x = $5; y = $6} END {print x, y}' out.txt)
echo "Arlet at $arlet"
awk -v a="$arlet" -v lx="$lx" -v ly="$ly" -v g="$gyro" 'BEGIN {
  split(a, p, " "); b = atan2(p[1] - lx, p[2] - ly) * 57.29578; if (b < 0) b += 360;
  d = g - b; while (d > 180) d -= 360; while (d < -180) d += 360; if (d < 0) d = -d;
  print "true bearing " b ", gyro off by " d; exit !(d <= 20) }' || { echo "gyro course not within 20 degrees"; exit 1; }
[ -f D/fc.bmp ] || { echo "no dump of the target display"; exit 1; }
