#!/bin/bash
# The entity viewer in its event mode (camera command 1090) while the player fires at Arlet in
# Skerry (the target display fires, then the task bar shows the viewer again), off-screen on a copy
# of the sample install: the launch plays the camera's shot of a weapon leaving at speed, so the
# first camera line after the launch lies within 300 m of the launch point and for ten seconds the
# camera stays within 80 m of the running torpedo (following the boat instead, it falls 200 m
# behind it).
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" entlaunch
fresh_install
cd "$dir"
"$bin/Velmora" --mission Skerry.ms --frames 1100 --fixed-step 50 --view entity --order 1,1090,0 --crew firecontrol,100 \
  --combat-log --select 20,9090,14198,2 --press 21,9090,14103,0 --order 30,563617708,0 --order 31,1400,0 --report 1 >out.txt 2>err.txt ||
  { echo "status $?"; tail -20 err.txt; exit 1; }
read -r _ t id _ _ _ lx ly _ < <(grep '^launch ' out.txt)
[ -n "$id" ] || { echo "no launch"; exit 1; }
echo "torpedo $id launched at $t from $lx,$ly"
awk -v t0="$t" -v id="$id" -v lx="$lx" -v ly="$ly" '
  $1 ~ /^[0-9]/ && $2 == id { tx[$1 + 0] = $5; ty[$1 + 0] = $6 }
  $1 == "camera" && $2 + 0 > t0 + 0 && !first { first = sqrt(($3 - lx) ^ 2 + ($4 - ly) ^ 2) ; seen = 1 }
  $1 == "camera" { cx[$2 + 0] = $3; cy[$2 + 0] = $4 }
  END {
    if (!seen) { print "no camera line after the launch"; exit 1 }
    printf "first camera after the launch: %.0f m from the launch point\n", first
    bad = first > 300
    for (s in tx) {
      if (s + 0 <= t0 + 0 || s + 0 > t0 + 10) continue
      if (!(s in cx)) { print "no camera line at " s; exit 1 }
      d = sqrt((tx[s] - cx[s]) ^ 2 + (ty[s] - cy[s]) ^ 2)
      printf "%s: camera %.0f m from the torpedo\n", s, d
      if (d > 80) bad = 1
      ++n
    }
    if (n < 8) { print "only " n " reports of the torpedo in the ten seconds after the launch"; exit 1 }
    exit bad
  }' out.txt || { echo "the launch shot did not play"; exit 1; }
