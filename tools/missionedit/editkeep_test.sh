#!/usr/bin/env bash
# What the author types on the editor screen is never lost or put on the wrong object, on a copy of
# the sample install.
#   editkeep_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE: culprit (a save that an object's check stops selects that object as a click does: its panel
# shows it, and the panel left is applied to the object it showed), pending (Save, Save As and
# Exit's question take the panel's typed values first), pattern (a tactic chosen in the panel but
# never placed on the map goes with its tool; a dragged object's panel shows where it went),
# goalposition (the goal panel's latitude and longitude boxes move the goal), failedsave (a save
# that could not be written stops the command that asked for it and keeps the mission's name).
set -u
bin=$1 sample=$2 case=$3
dir=$PWD/editkeep_$case
rm -rf "$dir"
mkdir -p "$dir"
cp -r "$sample" "$dir/install"
export VELMORA_SETTINGS=$dir/settings.reg
cd "$dir"
scen=$(find install -maxdepth 1 -iname scenario | head -1)
keldran="open $scen/Keldran.ms"
edit() { "$bin/missionedit" --root install --screen "$@" 2>>err.txt; }
fail() { echo "$*"; exit 1; }
expect() { grep -qxF -- "$1" out.txt || fail "no line \"$1\" in: $(cat out.txt)"; }
# The SPEED line of the ENTITY block named NAME in a mission file.
speed_of() { awk -v name="\"$2\"" '/^SPEED / {s = $2} $1 == "UNIQUENAME" && $2 == name {print s}' "$1"; }
# The text of control ID in the last `panel ctl` listing.
control() { grep "^ctl $1 " out.txt | tail -1 | sed 's/.*"\(.*\)"$/\1/'; }

case $case in
culprit)
  # Orvik (2) shown in the panel, then a new submarine without a hull (17) stops the save: it is
  # selected with its own panel, and Orvik's panel is applied to Orvik only.
  edit "$keldran" "add platform 1 -1 300000 300000" "panel 2" "save x.mu" "panel show" "panel none" \
    "get 17 entity" "get 17 side" "get 17 depth" "get 17 tactic" "get 2 entity" "get 2 side" "get 2 depth" "get 2 tactic" \
    >out.txt || fail "the steps failed: $(cat out.txt err.txt)"
  expect "check failed 17"
  sed -n '/^box 400 /,/^check failed/p' out.txt | grep -qx "selected 17" || fail "the culprit was not selected as a click does: $(cat out.txt)"
  expect "panel platform 0 1 3"
  grep '^value ' out.txt | tr '\n' '|' \
    | grep -qx 'value 17 entity -1|value 17 side 0|value 17 depth -100|value 17 tactic 11|value 2 entity 110|value 2 side 1|value 2 depth -120|value 2 tactic 9|' \
    || fail "values after the refused save: $(grep '^value ' out.txt)"
  [ -e x.mu ] && fail "a refused save wrote x.mu"
  ;;
pending)
  # Brenn (5) sails at 14; 9 typed into its speed box and not applied otherwise.
  while IFS='|' read -r steps file want; do
    rm -f y.mu
    cp "$sample/$(basename "$scen")/Keldran.ms" "$scen/Keldran.ms"
    eval "edit \"\$keldran\" $steps" >out.txt || fail "[$steps] failed: $(cat out.txt err.txt)"
    case $want in
    asks) grep -q '^box 360 ' out.txt || fail "[$steps] Exit did not ask: $(cat out.txt)" ;;
    quiet) grep -q '^box 360 ' out.txt && fail "[$steps] Exit asked with nothing pending: $(cat out.txt)" ;;
    *) got=$(speed_of "$file" Brenn)
       [ "$got" = "$want" ] || fail "[$steps] $file holds Brenn's speed '$got', wanted $want" ;;
    esac
  done <<'ROWS'
"panel 5" "panel type 350 9" "save y.mu"|y.mu|9
"panel 5" "panel type 350 9" "cmd 31000"|install/scenario/Keldran.ms|9
"panel 5" "panel type 350 9" "answer no" "cmd 51000"||asks
"panel 5" "save y.mu" "cmd 51000"||quiet
"panel 5" "panel type 350 14" "cmd 51000"||quiet
ROWS
  ;;
pattern)
  # Surface ship 17 gets TRANSIT in its panel; only a press on the map places the route.
  while IFS='|' read -r steps tactic waypoints valid; do
    eval "edit \"\$keldran\" \"add platform 2 130 300000 300000\" \"panel 17\" 'panel pick 100 \"Transit\"' $steps \"block 17\" \"validate 17\"" \
      >out.txt || fail "[$steps] failed: $(cat out.txt err.txt)"
    got=$(grep -c '^TACTIC TRANSIT$' out.txt)
    [ "$got" = "$tactic" ] || fail "[$steps] TACTIC TRANSIT written $got times: $(cat out.txt)"
    got=$(grep -c '^WAYPOINT ' out.txt)
    [ "$got" = "$waypoints" ] || fail "[$steps] $got waypoints: $(cat out.txt)"
    expect "valid 17 $valid"
  done <<'ROWS'
"key Escape"|0|0|0
"cmd 8100"|0|0|0
"save z.mu"|0|0|0
"click 300 300"|1|4|1
"click 300 300" "key Escape"|1|4|1
ROWS
  # A drag: the panel's latitude and longitude show where the ship went, as a fresh show of it does.
  edit "new 57.0,5.0" "add platform 2 130 500000 500000" "panel 1" "panel press 700" "panel ctl" "drag 215 324 275 344 6" \
    "panel ctl" >out.txt || fail "the drag failed: $(cat out.txt err.txt)"
  before=$(grep '^ctl 850 ' out.txt | head -1)
  after=$(grep '^ctl 850 ' out.txt | tail -1)
  [ "$before" != "$after" ] || fail "the latitude box kept the place before the drag: $after"
  dragged="$(control 850) $(control 900)"
  edit "new 57.0,5.0" "add platform 2 130 500000 500000" "drag 215 324 275 344 6" "panel none" "panel 1" "panel press 700" "panel ctl" >out.txt \
    || fail "the second drag failed: $(cat out.txt err.txt)"
  [ "$(control 850) $(control 900)" = "$dragged" ] || fail "after the drag the panel showed $dragged, a fresh show $(control 850) $(control 900)"
  ;;
goalposition)
  # Goal 2 (15) on its second page: a latitude or longitude typed moves it; one off the area is
  # drawn refused and leaves it.
  while IFS='|' read -r box text colour moved; do
    edit "$keldran" "list" "panel 15" "panel press 2600" "panel type $box $text" "panel none" "list" >out.txt \
      || fail "[$box $text] failed: $(cat out.txt err.txt)"
    expect "field $box \"$text\" colour=$colour"
    first=$(grep '^object 15 ' out.txt | head -1 | awk '{print $(NF-7), $(NF-6)}')
    last=$(grep '^object 15 ' out.txt | tail -1 | awk '{print $(NF-7), $(NF-6)}')
    case $moved in
    y) [ "$first" != "$last" ] || fail "[$box $text] the goal stayed at $first" ;;
    n) [ "$first" = "$last" ] || fail "[$box $text] the goal moved from $first to $last" ;;
    esac
  done <<'ROWS'
3100|57-20|0xFFFFFF|y
3150|005-10|0xFFFFFF|y
3100|80-00|0x0000FF|n
ROWS
  ;;
failedsave)
  # A save that could not be written (a folder stands where the file goes) is no save: each command
  # that asked to save first stops, and the mission keeps the edit (Brenn's speed typed in).
  mkdir "$scen/Stuck.mu"
  cp "$scen/Keldran.ms" "$scen/Other.ms"
  while IFS='|' read -r command after; do
    eval "edit \"\$keldran\" 'recent add Other.ms' 'panel 5' 'panel type 350 9' 'panel none' 'cmd $command' $after \
      'dialog file Stuck.mu' 'get 5 speed' list" >out.txt || fail "[$command] failed: $(cat out.txt err.txt)"
    grep -q '^box 360 ' out.txt || fail "[$command] did not ask to save: $(cat out.txt)"
    grep -q '^box 388 ' out.txt || fail "[$command] did not say the save failed: $(cat out.txt)"
    expect "value 5 speed 9"
    [ "$(grep -c '^object ' out.txt)" = 16 ] || fail "[$command] the mission went: $(cat out.txt)"
    [ "$(grep -c '^dialog open filechooser' out.txt)" = 1 ] || fail "[$command] went on to its own chooser: $(cat out.txt)"
  done <<'ROWS'
51000|
11000|
21000|
19705|
19710|
19708|'dialog pick 100 "Patrol.cam"' 'dialog pick 200 0' 'dialog ok'
ROWS
  # Nor does it rename the mission: Save then writes the file the mission came from, unasked.
  edit "$keldran" "cmd 41000" "dialog file Stuck.mu" "cmd 31000" >out.txt || fail "Save As, then Save failed: $(cat out.txt err.txt)"
  [ "$(grep '^box ' out.txt)" = "box 388 ok ok" ] || fail "not the one refusal: $(cat out.txt)"
  grep -q "^wrote .*/Keldran.ms [0-9]*$" out.txt || fail "Save did not write the mission's own file: $(cat out.txt)"
  ;;
*) fail "unknown case $case" ;;
esac
echo "editkeep $case ok"
