#!/bin/bash
# The debrief after a mission, off-screen on a copy of the sample install: Keldran ended at game
# time 600 shows screen 7 and writes "debrief.txt" (scenario, time, one line per goal with points,
# achieved exactly for the goals that fired); Enter then keeps the result in the player's record
# and leads to the main menu. A copy of Keldran with a critical goal for the drivable hull 5,
# played with hull 1, scores only hull 1's goals.
bin=$1 sample=$2 case=$3 missions=$4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp -r "$sample" "$dir/install"
export VELMORA_SETTINGS=$dir/settings.reg
"$bin/installsettings" "$dir/install" >/dev/null || exit 2
cd "$dir" || exit 2
rm -f install/debrief.txt
# Four steps of time compression (16 times): game time 600 comes after about 750 frames, later
# on a loaded machine where the engine holds the clock to catch up.
run=(--mission Keldran.ms --fixed-step 50 --order 1,1030,0 --order 1,1030,0 --order 1,1030,0 --order 1,1030,0
     --end-mission 600 --report 60 --dump-dir D)
case $case in
ended)
  "$bin/Velmora" "${run[@]}" --frames 1100 >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
  [ -f D/screen07.bmp ] || { echo "no debrief screen"; cat out.txt; exit 1; }
  [ -f install/debrief.txt ] || { echo "no debrief.txt in the root"; exit 1; }
  grep -q "Keldran Shadow" install/debrief.txt || { echo "no scenario name"; cat install/debrief.txt; exit 1; }
  grep -q ",00:10:00$" install/debrief.txt || { echo "no time line 00:10:00"; cat install/debrief.txt; exit 1; }
  for goal in "1|Find the K7V|500" "2|Escorts on the patrol line|200" "3|On station|100"; do
    IFS='|' read -r id name points <<<"$goal"
    if grep -q "^goal $id fired " out.txt; then
      grep -qx "  $name,Achieved,$points" install/debrief.txt || { echo "goal $id fired but is not achieved"; cat install/debrief.txt; exit 1; }
    else
      grep -qx "$name,Failed,0" install/debrief.txt || { echo "goal $id did not fire but is not failed"; cat install/debrief.txt; exit 1; }
    fi
  done
  [ "$(grep -c ',Achieved,\|,Failed,' install/debrief.txt)" = 3 ] || { echo "not one line per goal"; cat install/debrief.txt; exit 1; }
  ;;
otherhull)
  { cat "$missions/Keldran.txt"; printf '%s\n' "" 'GOAL @57.2,4.5 0.000000' BEGIN 'GOALNAME "Carrow Star home"' 'GOALID 4' \
      'PARENTGOALID -1' 'GOALTYPE 3' 'DRIVEABLEHULLID 5' 'POINTS 300' 'CRITICAL 1' 'MESSAGETYPEID 0' END; } >KeldranHulls.txt
  "$bin/missiongen" KeldranHulls.txt install/scenario/KeldranHulls.ms --world "$PWD/install/disc/world" >/dev/null || exit 2
  run[1]=KeldranHulls.ms
  "$bin/Velmora" "${run[@]}" --hull 1 --frames 1100 >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
  [ -f install/debrief.txt ] || { echo "no debrief.txt in the root"; exit 1; }
  grep -q "Carrow Star home" install/debrief.txt && { echo "hull 5's goal is scored for hull 1"; cat install/debrief.txt; exit 1; }
  grep -q "^goal 4 fired" out.txt && { echo "hull 5's goal fired for hull 1"; exit 1; }
  grep -q ",600,/,800$" install/debrief.txt || { echo "not 600 of 800 points"; cat install/debrief.txt; exit 1; }
  ;;
untitled)
  # A mission with no title is debriefed under the file name the mission list shows.
  awk '/^MISSIONTITLE/{skip=1;next} skip&&/^ENDTEXT/{skip=0;next} !skip' "$missions/Keldran.txt" >Untitled.txt
  grep -q MISSIONTITLE Untitled.txt && exit 2
  "$bin/missiongen" Untitled.txt install/scenario/Untitled.ms --world "$PWD/install/disc/world" >/dev/null || exit 2
  "$bin/Velmora" --mission Untitled.ms --fixed-step 50 --end-mission 5 --frames 300 --dump-dir D >out.txt 2>err.txt ||
    { echo "status $?"; tail -20 err.txt; exit 1; }
  [ -f install/debrief.txt ] || { echo "no debrief.txt in the root"; exit 1; }
  grep -q ",Scenario:,Untitled$" install/debrief.txt || { echo "the scenario is not named by its file"; cat install/debrief.txt; exit 1; }
  ;;
enter)
  printf '%s\n' "60000 key Return" >events.txt
  "$bin/Velmora" "${run[@]}" --frames 1300 --events events.txt >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
  [ -f D/screen07.bmp ] || { echo "no debrief screen"; exit 1; }
  [ -f D/screen03.bmp ] || { echo "Enter did not lead to the main menu"; grep screenshot out.txt; exit 1; }
  # The result is kept in the player's record file in the root folder.
  logs=(install/*.log)
  [ -f "${logs[0]}" ] || { echo "no player record written"; ls install; exit 1; }
  grep -aq "Keldran Shadow" "${logs[0]}" || { echo "the record holds no Keldran result"; exit 1; }
  ;;
esac
echo ok
