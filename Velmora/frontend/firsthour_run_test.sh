#!/usr/bin/env bash
# A new player's first hour, off-screen on a copy of the sample install, through the menus as a
# player goes.
#   firsthour_run_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE: newcaptain (a fresh install where no name was typed: Single mission, Skerry Sound, OK and
# the brief's Start; Arlet designated on the target display and tube 1 fired from the orders menu;
# the boat, with no loadout file of this player's, carries the built-in load: its torpedo runs,
# hits Arlet, and the debrief scores the task), typedname (the same with a name typed over the
# name box's prompt), loadout (the loadout screen from the brief: every loaded row names its
# weapon, each tube's box shows its own number, and OK keeps only weapons the database knows; the
# sample's "Player" likewise, and a loadout naming a weapon the database lacks is refused on OK
# with the message, the file left as it was), missile (the built-in load's anti-ship missile in
# external tube 5, designated and fired at Arlet, leaves the water, homes and hits her).
set -u
bin=$1 sample=$2 case=$3
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/tools/test-install.sh" "$bin" "$sample" "firsthour_$case"
fresh_install
# A fresh install names no player yet.
sed -i 's/^\.PlayerName .*/.PlayerName  ""/' "$dir/install/halvorine.ini"
cd "$dir"

click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
shot_frame() { sed -n "s/^screenshot D\/screen$1.bmp frame //p" out.txt; }
run() {
  rm -rf D
  "$bin/Velmora" "$@" --fixed-step 50 --dump-dir D --events events.txt --debugoutput >out.txt 2>err.txt ||
    { echo "status $?"; tail -20 err.txt; exit 1; }
}
# Single mission (690, 130) after the logo, Skerry Sound in the list, OK. The list holds the single
# missions by file name, a row of 20 pixels each from y 96.
skerry=$(cd install/scenario && ls | grep -iE '\.(ms|mu|mup)$' | sed 's/\.[^.]*$//' | LC_ALL=C sort -f | grep -nx Skerry | cut -d: -f1)
[ -n "$skerry" ] || { echo "no Skerry among the single missions"; exit 1; }
to_brief() { click 22000 690 130; click 24000 300 $((76 + 20 * skerry)); click 26000 700 570; }

# The Skerry shot from the menus, as the player named NAME: designated at 20 s, fired at 30 s by
# the orders menu's entry of tube 1, the mission ended at 300 s (the hit comes after about 190 s).
skerry_shot() {
  local name=$1
  # A name is typed into the name box over its prompt: a click past the prompt's end, eleven
  # backspaces, the name.
  { if [ "$name" != "New Captain" ]; then
      click 21300 700 38
      for i in $(seq 0 10); do echo "$((21450 + 20 * i)) key Backspace"; done
      echo "21700 text $name"
    fi
    to_brief; click 28000 700 570; } >events.txt
  run --frames 6600 --report 60 --combat-log --select 20,9090,14198,2 --press 21,9090,14103,0 --order 30,563617708,0 \
    --end-mission 300
  grep -q "^\.PlayerName  *\"$name\"" install/halvorine.ini || { echo "not played as $name"; grep PlayerName install/halvorine.ini; exit 1; }
  for n in 08 18 15 07; do [ -n "$(shot_frame $n)" ] || { echo "no screen $n"; cat out.txt; exit 1; }; done
  grep -q "Loadout file SSX9_$name.lod cannot be read" err.txt || { echo "$name has a loadout file of their own"; exit 1; }
  read -r _ t torpedo weapon _ < <(grep '^launch ' out.txt)
  [ -n "${torpedo:-}" ] || { echo "nothing launched"; grep -i -e tube -e launch err.txt | tail; exit 1; }
  [ "$weapon" = 1396 ] || { echo "launched weapon $weapon, not the built-in load's first torpedo"; exit 1; }
  arlet=$(awk '$1 ~ /^[0-9]/ && $NF == "\"Arlet\"" {print $2; exit}' out.txt)
  hit=$(awk -v a="$arlet" -v id="$torpedo" '$1 == "damage" && $3 == a && $4 >= 50 && $5 == id {print $2; exit}' out.txt)
  [ -n "$hit" ] || { echo "no hit on Arlet ($arlet) by $torpedo"; grep -E '^(damage|removed)' out.txt; exit 1; }
  # The run goes on past the hit to the debrief, which scores the task above 0 %.
  grep -q '^goal 3 fired' out.txt || { echo "the hit did not fire its goal"; grep '^goal' out.txt; exit 1; }
  score=$(awk -F, 'NR == 2 {print $1 + 0}' install/debrief.txt)
  [ "${score:-0}" -gt 0 ] || { echo "the debrief scores ${score:-nothing}"; cat install/debrief.txt; exit 1; }
  grep -q '^ *Arlet hit,Achieved,100$' install/debrief.txt || { echo "the hit is not scored"; cat install/debrief.txt; exit 1; }
  grep -q "^Captain:,$name,Boat:,Haldor (SSX9),Scenario:,Skerry Sound$" install/debrief.txt ||
    { echo "the debrief names another captain, boat or mission"; head -1 install/debrief.txt; exit 1; }
  echo "$name: weapon $weapon launched at $t s, hit Arlet at $hit s; debrief $(sed -n 2p install/debrief.txt)"
}

# How wide the reddish text of each combo row of the tube tab runs (rows at y 150 + 45 k, text
# from x 165; "-----" is about 30 pixels, a weapon's name twice that), and the pixels of each
# row's tube-number box (x 145-164) as a checksum, one line per row.
rows() {
  for k in 0 1 2 3 4 5 6 7; do
    y=$((150 + 45 * k))
    for x in $(seq 168 340); do for dy in 5 7 9 11 13; do echo "$x $((y + dy)) text $k"; done; done
    for x in $(seq 145 164); do for dy in $(seq 0 19); do echo "$x $((y + dy)) box $k"; done; done
  done | pixels "$1" | awk '
    $3 == "text" && $5 > 120 && $6 < 80 && $7 < 80 { if (!($4 in lo)) lo[$4] = $1; hi[$4] = $1 }
    $3 == "box" { sum[$4] = (sum[$4] * 31 + $5 * 7 + $6 * 3 + $7) % 1000003 }
    END { for (k = 0; k < 8; ++k) print k, (k in lo) ? hi[k] - lo[k] : 0, sum[k] }'
}
# Every station the kept file loads holds a weapon the database names.
known_load() {
  "$bin/loadout" print "$1" --db install >print.txt || { echo "loadout print $1 failed"; exit 1; }
  grep -q 'layout=firecontrol' print.txt || { echo "$1 is not a fire-control loadout"; head -1 print.txt; exit 1; }
  awk '$1 == "node" && $4 != "name=\"\"" { named[$2] = 1 }
       $1 == "station" { for (i = 2; i <= NF; ++i) if ($i ~ /^weapon=/) { w = substr($i, 8); if (w != 0) used[w] = 1 } }
       END { for (w in used) if (!(w in named)) { print "weapon " w " has no name in the database"; bad = 1 } exit bad }' print.txt ||
    exit 1
}

case $case in
newcaptain)
  skerry_shot "New Captain"
  ;;
typedname)
  skerry_shot "Ilse Varn"
  ;;
loadout)
  # New Captain: the brief's loadout button (400, 570), then OK (Return).
  { to_brief; click 28000 400 570; echo "30000 key Return"; } >events.txt
  run --frames 700
  [ -n "$(shot_frame 20)" ] || { echo "no loadout screen"; cat out.txt; exit 1; }
  rows D/screen20.bmp >rows.txt
  cat rows.txt
  # The built-in load fills all eight tubes: each row names its weapon ("-----" has fewer than
  # 40 pixels), and the eight boxes show eight different numbers.
  awk '$2 < 60 { print "row " $1 " names no weapon"; bad = 1 } END { exit bad }' rows.txt || exit 1
  [ "$(awk '{print $3}' rows.txt | sort -u | wc -l)" = 8 ] || { echo "the tube boxes are not all different"; exit 1; }
  # The first tube's weapon is described by its page of the reference book, whose heading is
  # yellow (the text for a weapon without a description is white).
  heading=$(for x in $(seq 412 2 600); do for y in $(seq 418 432); do echo "$x $y"; done; done | pixels D/screen20.bmp |
    awk '$3 > 200 && $4 > 200 && $5 < 90 { n++ } END { print n + 0 }')
  [ "$heading" -gt 20 ] || { echo "the description box shows no page of the book ($heading heading pixels)"; exit 1; }
  ! grep -q "Unable to find string" err.txt || { echo "texts missing:"; grep "Unable to find string" err.txt | sort -u; exit 1; }
  [ -f "install/SSX9_New Captain.lod" ] || { echo "OK did not keep the loadout"; exit 1; }
  known_load "install/SSX9_New Captain.lod"
  echo "New Captain: eight named rows, eight tube numbers, the kept load all known"
  # The sample's Player: its four loaded tubes name their torpedoes, the empty ones do not.
  sed -i 's/^\.PlayerName .*/.PlayerName  "Player"/' install/halvorine.ini
  : >events.txt
  run --loadout SSX9 --frames 40
  rows D/screen20.bmp >rows.txt
  awk '($1 < 4 && $2 < 60) || ($1 >= 4 && $2 >= 60) { print "row " $1 ": " $2 " text pixels"; bad = 1 } END { exit bad }' rows.txt || exit 1
  [ "$(awk '{print $3}' rows.txt | sort -u | wc -l)" = 8 ] || { echo "Player's tube boxes are not all different"; exit 1; }
  # A loadout naming a weapon the database lacks (4321 in the internal tubes' list): OK refuses it
  # with the message and leaves the file alone.
  sed 's/^list 1 launcher=1 900:2 901:2$/list 1 launcher=1 900:2 901:2 4321:2/' "$top/content/interface/SSX9/loadout.txt" >bad.txt
  "$bin/loadout" make bad.txt install/SSX9_Player.lod || { echo "no loadout with an unknown weapon"; exit 1; }
  cp install/SSX9_Player.lod bad.lod
  echo "1000 key Return" >events.txt
  run --loadout SSX9 --frames 60
  cmp -s bad.lod install/SSX9_Player.lod || { echo "OK wrote a weapon the database lacks"; exit 1; }
  grep -q "The weapon loadout could not be kept in .*SSX9_Player.lod (weapon 4321 is not in the game database)" err.txt ||
    { echo "no message on the refusal"; grep -i loadout err.txt; exit 1; }
  echo "Player: four named torpedoes; a loadout with weapon 4321 refused on OK"
  ;;
missile)
  # Straight into Skerry (a player without a loadout file): Arlet designated to tube 5 (its button
  # 14107), whose fire order is the orders menu's key 8604 (code 8108).
  : >events.txt
  sed -i 's/^\.PlayerName .*/.PlayerName  "Nobody"/' install/halvorine.ini
  run --mission Skerry.ms --frames 2000 --report 5 --combat-log --select 20,9090,14198,2 --press 21,9090,14107,0 \
    --order 30,$((8604 * 65536 + 8108)),0
  read -r _ t missile weapon _ < <(grep '^launch ' out.txt)
  [ "${weapon:-}" = 1536 ] || { echo "tube 5 launched ${weapon:-nothing}, not the anti-ship missile"; exit 1; }
  arlet=$(awk '$1 ~ /^[0-9]/ && $NF == "\"Arlet\"" {print $2; exit}' out.txt)
  high=$(awk -v id="$missile" '$1 ~ /^[0-9]/ && $2 == id && $7 > 5 {print $1; exit}' out.txt)
  [ -n "$high" ] || { echo "the missile never left the water"; exit 1; }
  hit=$(awk -v a="$arlet" -v id="$missile" '$1 == "damage" && $3 == a && $4 > 0 && $5 == id {print $2; exit}' out.txt)
  [ -n "$hit" ] || { echo "no hit on Arlet by the missile"; grep -E '^(damage|removed)' out.txt; exit 1; }
  echo "missile $missile launched at $t s, in the air by $high s, hit Arlet at $hit s"
  ;;
*) echo "unknown case $case"; exit 2 ;;
esac
echo "firsthour $case ok"
