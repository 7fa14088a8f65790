#!/bin/bash
# A new player's torpedo through the launch panel, with the mouse, off-screen on a copy of the
# sample install: Nobody has no loadout file, so the boat carries the built-in load. On the target
# display (F4) Arlet is picked from the contact list and designated to external tube 1; the
# LAUNCH button opens the launch panel, whose weapon drop-down of tube 1 lies under the pointer
# when the button's click ends. Opening the panel leaves the tube loaded and names its torpedo;
# FLOOD, MUZZLE and FIRE launch it, and it runs to its end: a hit on Arlet or its removal.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" orlenta_panel
fresh_install
cd "$dir"
click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
# With --mission the events' milliseconds run close to the game's seconds. The contact list
# (709, 70), Arlet's row in it (640, 117), tube 1's button (722, 421); LAUNCH (130, 487); then the
# panel's upper FLOOD (212, 112), MUZZLE (212, 172) and FIRE (529, 172). Time compression goes up
# three steps at 45 s (8 times): 2000 frames run to about game time 480.
{ echo "8000 key F4"; click 10000 709 70; click 11000 640 117; click 13000 722 421; click 16000 130 487
  click 18000 212 112; click 26000 212 172; click 34000 529 172; } >events.txt
"$bin/Velmora" --mission Skerry.ms -name Nobody --frames 2000 --fixed-step 50 --events events.txt --debugoutput \
  --combat-log --readouts --report 10 --order 45,1030,0 --order 45,1030,0 --order 45,1030,0 --dump-dir D --snapshot 17,panel \
  >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
grep -q "Loadout file SSX9_Nobody.lod cannot be read" err.txt || { echo "Nobody has a loadout file"; exit 1; }
[ -f D/panel.bmp ] || { echo "no snapshot of the launch panel"; exit 1; }

# The panel, once shown, names the built-in load's torpedo in tube 1 and keeps it there.
shown=$(awk '$1 == "readout" && $3 == 9100 && $4 == 14422 {print $2, substr($0, index($0, $5))}' out.txt)
echo "tube 1 on the panel: $shown"
[ -n "$shown" ] || { echo "the panel shows nothing of tube 1"; exit 1; }
! grep -q "SetLoadingWeapon - LoadingStatusNone to LoadingStatusUnloading" err.txt ||
  { echo "the panel unloaded a tube"; grep -e "weap select" -e SetLoadingWeapon err.txt; exit 1; }

# One launch, the built-in load's first torpedo from external tube 1, after the FIRE click.
launches=$(grep -c '^launch ' out.txt)
[ "$launches" = 1 ] || { echo "$launches launch lines"; grep -i -e tube -e launch err.txt | tail; exit 1; }
read -r _ t id weapon kind number _ < <(grep '^launch ' out.txt)
echo "launch at $t: id $id weapon $weapon tube $kind/$number"
[ "$weapon $kind $number" = "1396 1 1" ] || { echo "not weapon 1396 from external tube 1"; exit 1; }
awk -v t="$t" 'BEGIN {exit !(t >= 34 && t <= 40)}' || { echo "launched at $t, not after the FIRE click"; exit 1; }
awk -v t="$t" '$1 < t && $2 == "-----" {bad = 1} END {exit bad}' <<<"$shown" || { echo "tube 1 showed empty before its launch"; exit 1; }
grep -q "^[0-9.]* $id 1396 " out.txt || { echo "the torpedo $id is in no report line"; exit 1; }

# The torpedo's run ends: it hits Arlet, or it is removed (run out).
arlet=$(awk '$1 ~ /^[0-9]/ && $NF == "\"Arlet\"" {print $2; exit}' out.txt)
end=$(awk -v a="$arlet" -v id="$id" '($1 == "damage" && $3 == a && $4 > 0 && $5 == id) || ($1 == "removed" && $3 == id) {print; exit}' out.txt)
[ -n "$end" ] || { echo "the torpedo $id neither hit Arlet ($arlet) nor ran out"; grep -E '^(damage|removed)' out.txt; exit 1; }
echo "end of the run: $end"
