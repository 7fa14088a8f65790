#!/bin/bash
# Engage with from the chart, off-screen on a copy of the sample install: in Skerry the player
# right-clicks the contact M01 (the frigate Arlet) on the navigation chart, picks Engage with and
# external tube 1. The tube takes M01 as its target (the target display shows it), floods, opens
# and launches within a minute; the torpedo runs to Arlet, hits her and is gone.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" orlentaengage
fresh_install
cd "$dir"
# The chart shows M01 at (400, 269) by 12 s; the menu's Engage with entry and its first tube.
cat >ev.txt <<'EOF'
12000 move 400 269
12050 rdown 400 269
12100 rup 400 269
12600 move 440 272
13200 move 630 271
13300 down 630 271
13350 up 630 271
EOF
# 6400 frames of 50 ms run to 320 s, past the hit (about three minutes after the launch).
"$bin/Velmora" --mission Skerry.ms --frames 6400 --fixed-step 50 --order 1,1100,0 --events ev.txt --combat-log \
  --report 10 --debugoutput --dump-dir D --snapshot 13,menu --press 16,9090,0,0 --readouts --snapshot 20,fc \
  --order 40,1100,0 >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }

launches=$(grep -c '^launch ' out.txt)
[ "$launches" = 1 ] || { echo "$launches launch lines"; grep -E '^(launch|action)' out.txt; exit 1; }
read -r _ t id entity kind number _ < <(grep '^launch ' out.txt)
echo "launch at $t: weapon $id entity $entity from tube $kind/$number"
[ "$entity $kind $number" = "900 1 1" ] || { echo "not entity 900 from external tube 1"; exit 1; }
awk -v t="$t" 'BEGIN {exit !(t > 13.3 && t <= 73.3)}' || { echo "launched at $t, not within 60 s of the order at 13.3 s"; exit 1; }
# The tube's target text is M01's designation from the order on.
grep -q '^readout [0-9.]* 9090 14[0-9]* M01$' out.txt || { echo "the target display never shows M01 on a tube"; grep '^readout' out.txt | head; exit 1; }
arlet=$(awk '$1 ~ /^[0-9]/ && /"Arlet"$/ {print $2; exit}' out.txt)
[ -n "$arlet" ] || { echo "no Arlet in the reports"; exit 1; }
hit=$(awk -v a="$arlet" -v id="$id" '$1 == "damage" && $3 == a && $4 > 0 && $5 == id {print $2; exit}' out.txt)
[ -n "$hit" ] || { echo "no hit on Arlet by $id"; grep -E '^(damage|removed)' out.txt; exit 1; }
echo "hit on Arlet at $hit"
grep -q "^removed [0-9.]* $id 12 " out.txt || { echo "the torpedo did not go with its hit"; grep '^removed' out.txt; exit 1; }
for shot in menu fc last; do [ -f D/$shot.bmp ] || { echo "no dump $shot"; exit 1; }; done
