#!/usr/bin/env bash
# Runs missionedit on a copy of the sample install.
#   missionedit_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE golden-NAME: the blocks the steps of NAME write, against golden/NAME.txt. Other cases:
# names (unique names), validate (the checks before a save on the sample database), patterns
# (tactic waypoints and course), groups, duplicate (copies with what hangs on them), delete
# (dependents and references), refusals (steps that cannot run), dialogs (the dialog life on the
# editor screen), controls (a dialog's controls, entries and picks), screen (the editor screen's input, menus and view),
# numberboxes (the panels' boxes for numbers refuse letters), fallback (a mission whose area does
# not load opens on the prebuilt area), swatches (the text label's colour
# swatches are the colours their names say), labelname (a label's list line names it), classlist (the goal panel's class list
# opens clear of the tool buttons), texts (every text the editor asks for is in the catalog),
# subdepth (a new submarine's depth in the tool, on the screen, in the file and in play), buttons
# (the box lines name the boxes' buttons), oldgoal (a version-1 goal's target looked up by name).
set -u
bin=$1 sample=$2 case=$3
src=$(cd "$(dirname "$0")" && pwd)
dir=$PWD/missionedit_$case
rm -rf "$dir"
mkdir -p "$dir"
cp -r "$sample" "$dir/install"
export VELMORA_SETTINGS=$dir/settings.reg
cd "$dir"
edit() { "$bin/missionedit" --root install "$@" 2>>err.txt; }
fail() { echo "$*"; exit 1; }
# The lines of every block step: its heading and the lines it counts.
blocks() { awk '/^block / {n = $4; print; next} n > 0 {print; n--}'; }
# The object lines with each quoted name as one word.
objects() { grep '^object ' out.txt | sed 's/"[^"]*"/NAME/'; }
expect() { grep -qxF -- "$1" out.txt || fail "no line \"$1\""; }

# Metres on the sample area round 57 N 5 E (sea 740 m deep there).
area="new 57.0,5.0"

case $case in
golden-submarine)
  # A route (TRANSIT) and a transit path: four waypoints each.
  edit "$area" "add platform 1 100 500000 500000" "set 1 depth -150" "tactic 1 7 540000 520000" \
    "add transit 1 440000 480000" "block 1" >out.txt ;;
golden-carrier)
  edit "$area" "add platform 2 130 520000 500000" "set 1 aircraft 123 4 3,3,1,2" "block 1" >out.txt ;;
golden-launch)
  edit "$area" "add platform 2 130 520000 500000" "add platform 3 170 521000 501000" "set 2 host 1" \
    "set 2 launch 2 600" "block 2" >out.txt ;;
golden-refresh)
  edit "$area" "add platform 2 130 520000 500000" "add platform 3 170 521000 501000" "set 2 host 1" \
    "set 2 launch 1 4" "set 2 launch 3" "block 2" >out.txt ;;
golden-building)
  edit "$area" "add platform 6 180 520000 500000" "block 1" >out.txt ;;
golden-mine)
  edit "$area" "add platform 7 190 520000 500000" "set 1 side 2" "block 1" >out.txt ;;
golden-nonentity)
  edit "$area" "add platform 2 150 520000 500000" "set 1 isentity 0" "set 1 keyplayer 1" "set 1 emcon 1" \
    "set 1 points 250" "set 1 prob 60" "block 1" >out.txt ;;
golden-course)
  edit "$area" "add platform 2 150 520000 500000" "set 1 course -90" "block 1" "set 1 course 400" "block 1" \
    "set 1 course -400" "block 1" >out.txt ;;
golden-doctrine)
  edit "$area" "add platform 2 150 520000 500000" "set 1 doctrine none" "block 1" "set 1 doctrine None" "block 1" \
    "set 1 doctrine \"\"" "block 1" >out.txt ;;
golden-transitdepth)
  # Without a record no keel limit applies: the transit waypoint keeps 150, written -150.
  edit "$area" "add platform 1 999 500000 500000" "set 1 depth -150" "add transit 1 440000 480000" \
    "set 2 depth 150" "set 3 depth -150" "block 1" >out.txt ;;
golden-startbox)
  edit "$area" "add platform 2 150 520000 500000" "set 1 startbox 2000 1000" "tactic 1 0 523000 502000" \
    "add platform 1 100 510000 500000" "set 2 target 1 2" "block 1" "block 2" >out.txt ;;
golden-label)
  edit "$area" "add label 520000 500000 \"Minefield\"" "set 1 colour 0x00ff80" "block 1" "add label 530000 500000" "block 2" \
    "set 1 text \"Keep\\nclear\"" "block 1" >out.txt ;;
names)
  edit "$area" "add platform 2 130 520000 500000" "add platform 2 130 521000 500000" "add platform 2 131 522000 500000" \
    "delete 1" "delete 2" "delete 3" "add platform 2 130 520000 500000" "set 4 name Frigate" "set 4 name Frigate" \
    "get 4 name" >out.txt
  expect 'added 1 2 1 "Surface ship"'
  expect 'added 2 2 2 "Surface ship 2"'
  expect 'added 3 2 3 "Surface ship 3"'
  expect 'added 4 2 4 "Surface ship"'
  expect 'value 4 name "Frigate 2"'
  # New Brenn holds its class's helicopters; a submarine sits no shallower than its keel.
  edit "$area" "add platform 2 130 520000 500000" "get 1 aircraftpool" "add platform 1 100 500000 500000" \
    "set 2 depth 10" >out.txt
  expect "value 1 aircraftpool 160:2"
  expect "value 2 depth -30"
  ;;
validate)
  # Serials: each platform, then the waypoint its tactic 6 places.
  edit "$area" \
    "add platform 2 -1 @57.0,5.0" \
    "add platform 2 130 @57.0,5.0" \
    "add platform 2 130 @61.0,11.0" "tactic 3 6 @61.1,11.0" \
    "add platform 2 1299 @61.0,11.0" "tactic 5 6 @61.1,11.0" "set 5 speed 1" \
    "add platform 1 100 @57.0,5.0" "tactic 7 6 @57.1,5.0" "set 7 depth -2300" \
    "add platform 1 100 @57.0,5.0" "tactic 9 6 @57.1,5.0" "set 9 depth -200" "set 9 speed 40" \
    "add platform 1 100 @57.0,5.0" "tactic 11 6 @57.1,5.0" "set 11 depth -1400" \
    "add platform 3 170 @57.0,5.0" "tactic 13 6 @57.1,5.0" "set 13 depth 40" \
    "add platform 6 180 @57.0,5.0" \
    "add platform 7 190 @61.0,11.0" \
    "add platform 7 190 @57.0,5.0" \
    "add platform 2 130 @57.0,5.0" "tactic 18 6 @57.1,5.0" "add platform 2 130 @57.2,5.0" "set 18 target 20 1" \
    "delete 20" \
    "add platform 1 100 @57.0,5.0" "tactic 21 6 @57.1,5.0" "set 21 depth -200" \
    "validate all" >out.txt
  grep -E '^(box|valid) ' out.txt >checks.txt
  printf '%s\n' "box 400 ok ok" "valid 1 0" "box 401 ok ok" "valid 2 0" "box 402 ok ok" "valid 3 0" "valid 4 1" "valid 5 1" \
    "valid 6 1" "box 550 ok ok" "valid 7 0" "valid 8 1" "box 551 ok ok" "valid 9 0" "valid 10 1" "box 552 ok ok" "valid 11 0" \
    "valid 12 1" "box 553 ok ok" "valid 13 0" "valid 14 1" "box 563 ok ok" "valid 15 1" "box 402 ok ok" "valid 16 0" "valid 17 1" \
    "box 1587 ok ok" "valid 18 0" "valid 19 1" "valid 21 1" "valid 22 1" >want.txt
  ;;
patterns)
  # AREAWAYPOINTS: the side midpoints bottom, right, top, left, then back to the platform.
  edit "$area" "add platform 2 150 500000 500000" "tactic 1 5 540000 520000" "add platform 2 150 600000 500000" \
    "tactic 6 7 640000 540000" "add platform 2 150 700000 500000" "set 11 speed 1" "tactic 11 6 701828.8 500000" \
    "get 12 leglength" "get 12 legtime" "set 11 speed 0" "get 12 legtime" "get 1 course" "get 6 course" list >out.txt
  objects | awk '{print $2, $3, $5, $7, $8}' >objects.txt
  printf '%s\n' '1 2 0 500000.0 500000.0' '2 1 1 520000.0 500000.0' '3 1 1 540000.0 510000.0' '4 1 1 520000.0 520000.0' \
    '5 1 1 500000.0 510000.0' '6 2 0 600000.0 500000.0' '7 1 6 610000.0 510000.0' '8 1 6 620000.0 520000.0' \
    '9 1 6 630000.0 530000.0' '10 1 6 640000.0 540000.0' '11 2 0 700000.0 500000.0' '12 1 11 701828.8 500000.0' >want.txt
  diff -u want.txt objects.txt || fail "pattern waypoints differ"
  expect "value 12 leglength 1828.8"
  expect "value 12 legtime 3600.0"
  expect "value 12 legtime 0.0"
  # The course is the truncated bearing to the first waypoint (20 km east, 5 km north: 75.96).
  expect "value 1 course 90"
  expect "value 6 course 45"
  ;;
groups)
  edit "$area" "add group A" "add group B" "add group C" "add group D" "add group Escorts" "setgroup 5 2 0 1 1" \
    "groupline 5" "add group Sub 5" "add group Deep 6" "add platform 2 130 520000 500000" "add platform 4 160 520000 500000" \
    "set 2 host 1" "join 1 5" "get 1 aircraftpool" list >out.txt
  expect 'GROUP "Escorts" 5 2 0 1 -1 1'
  expect 'group 6 5 "Sub" -'
  expect 'group 7 6 "Deep" -'
  expect 'group 5 -1 "Escorts" 1,2'
  expect "value 1 aircraftpool 160:1"
  ;;
duplicate)
  # A carrier with its helicopter, route, transit path, a follower and alert slots, copied 30 km
  # east; a second copy beside the western edge of the area.
  edit "$area" "add platform 2 130 500000 500000" "tactic 1 5 540000 520000" "add transit 1 440000 480000" \
    "add platform 4 160 501000 500000" "set 10 host 1" "add platform 2 131 500000 503000" "set 11 leader 1" \
    "set 1 aircraft 160 1 3" "duplicate 1 530000 500000" "duplicate 1 20000 500000" list >out.txt
  objects | awk '{print $2, $3, $4, $5, $7, $8}' >objects.txt
  # Serial 12 and on: the copy, its route and transit path, its follower and its helicopter.
  for want in "12 2 4 0 530000.0 500000.0" "13 1 -1 12 550000.0 500000.0" "16 1 -1 12 530000.0 510000.0" \
      "17 1 -1 12 470000.0 480000.0" "20 1 -1 12 515000.0 495000.0" "21 2 5 0 530000.0 503000.0" \
      "22 2 6 12 531000.0 500000.0" "23 2 7 0 20000.0 500000.0" "28 1 -1 23 0.0 480000.0"; do
    grep -qxF "$want" objects.txt || fail "no copy \"$want\" in: $(cat objects.txt)"
  done
  edit "$area" "add platform 2 130 500000 500000" "set 1 aircraft 160 1 3" "duplicate 1 530000 500000" \
    "get 2 aircraft" "get 2 host" >out.txt
  expect "value 2 aircraft 160:1:3"
  # Its air station, air corridor and goal are copied for the copy at their offsets, and stay
  # when the source goes.
  edit "$area" "add platform 2 130 520000 500000" "add corridor 520000 500000 540000 500000 1" \
    "add station 1 530000 510000" "add goal 525000 500000" "set 4 attach 1" "duplicate 1 560000 500000" \
    "block 6" "get 8 attach" "delete 1" list >out.txt
  expect "SOURCEOBJHULLID 2 "
  expect "value 8 attach 5 2 -1"
  objects | awk '{print $2, $3, $4, $5, $7, $8}' >objects.txt
  printf '%s\n' "6 5 -1 5 570000.0 510000.0" "7 4 -1 5 560000.0 500000.0" "8 3 2 0 565000.0 500000.0" \
    "5 2 2 0 560000.0 500000.0" | diff -u - objects.txt || fail "copies differ"
  ;;
delete)
  edit "$area" "add platform 2 130 500000 500000" "add platform 4 160 501000 500000" "set 2 host 1" \
    "add platform 4 160 502000 500000" "set 3 host 1" "add platform 1 100 520000 500000" "tactic 4 6 530000 500000" \
    "set 5 target 1 1" "delete 1" "get 5 target" "validate 5" "list" >out.txt
  grep -E '^deleted ' out.txt | sort -n -k2 >deleted.txt
  printf '%s\n' "deleted 1" "deleted 2" "deleted 3" >want.txt
  diff -u want.txt deleted.txt || fail "deleted differ"
  expect "value 5 target none 1"
  expect "box 1587 ok ok"
  [ "$(grep -c '^object ' out.txt)" = 2 ] || fail "objects left: $(grep '^object ' out.txt)"
  ;;
latlong)
  # A position typed as latitude and longitude moves the object there; one off the area leaves it.
  edit "$area" "add platform 2 130 @57.2,4.5" "get 1 position" "add platform 2 130 500000 500000" \
    "set 2 latlong \"57 12 N\" \"4 30 E\"" "get 2 position" "set 2 latlong \"80 00 N\" \"4 30 E\"" "get 2 position" >out.txt
  first=$(sed -n 's/^value 1 position //p' out.txt)
  [ -n "$first" ] || fail "no position"
  expect "value 2 latlong 1"
  expect "value 2 position $first"
  expect "value 2 latlong 0"
  [ "$(grep -c "^value 2 position $first\$" out.txt)" = 2 ] || fail "the refused position moved the object"
  ;;
recent)
  # editor.ini of the install: five names at most, newest first, kept across runs; a name that
  # would lead out of the scenario folder is refused.
  edit "recent add a.mu" "recent add b.mu" "recent add ../c.mu" >out.txt
  expect 'recent 0 "b.mu"'
  expect 'recent 1 "a.mu"'
  grep -q 'c.mu' out.txt && fail "../c.mu was taken"
  edit "recent add c.mu" "recent add d.mu" "recent add e.mu" "recent add f.mu" "recent add b.mu" recent >out.txt
  # The last listing: a name already there keeps its place.
  tail -n 6 out.txt >last.txt
  printf '%s\n' 'recent 0 "f.mu"' 'recent 1 "e.mu"' 'recent 2 "d.mu"' 'recent 3 "c.mu"' 'recent 4 "b.mu"' 'fulloptions 0' >want.txt
  diff -u want.txt last.txt || fail "recent list differs"
  printf '[FULLOPTIONS] 1\n' >>install/editor.ini
  edit recent >out.txt
  expect 'fulloptions 1'
  grep -qxF '[FILE] "f.mu"' install/editor.ini || fail "editor.ini: $(cat install/editor.ini)"
  ;;
files)
  # With a password the text is packed from memory into NAME.mup and nothing else is written: an
  # unprotected NAME.mu beside it stays; the packed bytes explode to the text the editor prints;
  # another run opens it with that password only.
  mkdir -p m
  printf 'VERSION 2\nmine\n' >m/m.mu
  edit "$area" "add platform 2 130 520000 500000" "tactic 1 9" "add goal 530000 510000" \
    "set 2 name Sink" "set 2 times 0 600" "header password abc" "save m/m.mup" "text" >out.txt
  expect "check ok"
  grep -E '^(wrote|removed) ' out.txt | sed 's/ [0-9]*$//' >files.txt
  echo "wrote m/m.mup" | diff -u - files.txt || fail "files differ"
  [ "$(cat m/m.mu)" = "$(printf 'VERSION 2\nmine')" ] || fail "the unprotected m/m.mu was touched: $(cat m/m.mu)"
  awk '/^text / {n = $2; next} n > 0 {print; n--}' out.txt >text.txt
  "$bin/dcl" explode m/m.mup exploded.txt || fail "dcl explode failed"
  cmp text.txt exploded.txt || fail "the packed mission is not the text"
  sed -n 2p text.txt | grep -qx 'PASSWORD "abc"OWNALLIANCE 0' || fail "line 2: $(sed -n 2p text.txt)"
  edit "open m/m.mup abc" "header password" >out.txt
  expect 'open "m/m.mup" result 1 objects 2'
  expect "header password set"
  edit "open m/m.mup ABC" >out.txt
  expect "report 991 shown \"m/m.mup\""
  expect 'open "m/m.mup" result 0 objects 0'
  # The header reader lists platforms and goals without asking for the password.
  edit "headerread m/m.mup" >out.txt
  expect 'hentity 1 130 "Surface ship"'
  expect 'hgoal 1 "Sink"'
  expect "headerread entities 1 goals 1"
  # Without a password only the text is written, under the .mu name.
  edit "$area" "add platform 2 130 520000 500000" "tactic 1 9" "save m/plain.mup" >out.txt
  grep -E '^(wrote|removed) ' out.txt | sed 's/ [0-9]*$//' >files.txt
  echo "wrote m/plain.mu" | diff -u - files.txt || fail "plain files differ"
  # A second version is packed under its own name, beside the first; a packed file the user did
  # not name (NAME.mu given, NAME.mup there) is replaced only when the chooser's question is
  # answered yes.
  echo "the first version" >m/Keldran.mup
  echo "older" >m/x.mup
  edit "header password abc" "save m/Keldran.v2.mup" "answer no" "save m/x.mu" >out.txt
  grep -E '^(wrote|removed|box) ' out.txt | sed 's/ [0-9]*$//' >files.txt
  printf '%s\n' "wrote m/Keldran.v2.mup" "box 167 no yes/no" | diff -u - files.txt || fail "second version files differ"
  [ "$(cat m/Keldran.mup)" = "the first version" ] || fail "m/Keldran.mup was touched"
  [ "$(cat m/x.mup)" = "older" ] || fail "m/x.mup was replaced after a no"
  edit "header password abc" "save m/x.mu" >out.txt
  grep -E '^(wrote|removed|box) ' out.txt | sed 's/ [0-9]*$//' >files.txt
  printf '%s\n' "box 167 ok yes/no" "wrote m/x.mup" | diff -u - files.txt || fail "replacing files differ"
  [ -e m/x.mu ] && fail "m/x.mu was written"
  # A protected mission that cannot be written says so (box 388) and leaves its old file and no
  # text: read-only, a folder of its name, and a disk with room for the text but not the packed
  # file (a description that does not pack smaller, a file size limit between the two).
  mkdir -p full m/d.mup
  echo "old" >m/r.mup
  chmod a-w m/r.mup
  noise=$(awk 'BEGIN { x = 7; for (i = 0; i < 30000; ++i) { x = (x * 1103515245 + 12345) % 2147483648;
    printf "%c", substr("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", int(x / 65536) % 62 + 1, 1) } }')
  # (The output goes through a pipe, which the limit does not reach.)
  ( trap '' XFSZ; ulimit -f 31; edit "header password abc" "header description $noise" "save full/k.mup" ) | grep -v '^header ' >out.txt
  for target in m/r.mup m/d.mup; do
    edit "header password abc" "save $target" >>out.txt
  done
  [ "$(grep -c '^box 388 ok ok$' out.txt)" = 3 ] || fail "not every failed save showed box 388: $(cat out.txt)"
  [ "$(grep -c '^box ' out.txt)" = 3 ] || fail "other boxes: $(cat out.txt)"
  grep -q '^wrote ' out.txt && fail "a failed save reported a file: $(cat out.txt)"
  [ "$(cat m/r.mup)" = "old" ] || fail "the read-only m/r.mup changed"
  [ -z "$(ls -A m/d.mup)" ] || fail "something was written into the folder m/d.mup"
  [ -z "$(ls -A full)" ] || fail "the full disk holds $(ls -A full)"
  for text in m/r.mu m/d.mu; do
    [ -e $text ] && fail "$text was written"
  done
  # The text alone fits (the limit is between the two sizes).
  ( trap '' XFSZ; ulimit -f 31; edit "header description $noise" "write full/k.mu" ) | grep -v '^header ' >out.txt
  grep -q '^wrote full/k.mu ' out.txt || fail "the text alone did not fit: $(cat out.txt)"
  ;;
goals)
  # A goal attached to a platform by type, its creations and its checks; corridors and stations.
  edit "$area" "add platform 2 130 520000 500000" "set 1 name Brenn" "add goal 525000 500000" "set 2 attach 1" \
    "set 2 goaltype 2" "get 2 attach" "set 2 goaltype 0" "get 2 attach" "set 2 times 90.9 60" "validate 2" \
    "set 2 times 0 600" "validate 2" "set 2 name Sink" "set 2 script \"CompletedGoal(1,1)\"" "validate 2" \
    "set 2 checked 1" "validate 2" "set 2 action 1" "set 2 create 160 2" "set 2 return 4 Home" "set 2 returnaudio home.wav" \
    "add corridor 520000 500000 540000 500000 1" "set 3 direction 2" "set 3 altitudes 1000 2000" "set 3 aircraft 160 1" \
    "add station 1 530000 510000" "set 4 aircraft1 160" "set 4 loadout1 0" "block 2" "block 4" list >out.txt
  expect "value 2 attach 1 -1 1"
  expect "value 2 attach 1 1 -1"
  for want in "box 548 ok ok" "box 549 ok ok" "box 1598 ok ok"; do expect "$want"; done
  [ "$(grep -c '^valid 2 1$' out.txt)" = 1 ] || fail "validity: $(grep '^valid' out.txt)"
  expect "CREATEOBJECT 160 2"
  expect "RETURNMESSAGE 4"
  expect "RETURNAUDIO home.wav"
  expect "GOALDOCTRINE"
  expect "ATTACHEDOBJ 1"
  expect "AIRCRAFT 160"
  objects | awk '{print $2, $3, $4, $5}' >objects.txt
  printf '%s\n' "1 2 1 0" "2 3 1 0" "3 4 -1 1" "4 5 -1 1" >want.txt
  diff -u want.txt objects.txt || fail "objects differ"
  ;;
stmt)
  # The goal statement editor over Keldran (hull 1 the own submarine, 2 the K7V, 3 Brenn; goals 1-3):
  # the text of each goal function, read back to the same text, and compiled by the game's compiler.
  edit "open install/scenario/Keldran.ms" "stmt new" "stmt build" \
    "stmt set 1 func Attack" "stmt set 1 first 3" "stmt set 1 second 2" "stmt set 1 conn then" "stmt build" \
    "stmt new" "stmt set 1 func TimeSinceGoalTriggered" "stmt set 1 first 3" "stmt set 1 op <" "stmt set 1 time 00:00:02" \
    "stmt set 1 conn then" "stmt build" \
    "stmt new" "stmt set 1 func UserAction" "stmt set 1 op ==" "stmt set 1 second UserOrderedDepth" "stmt set 1 conn then" "stmt build" \
    "stmt new" "stmt set 1 func PlatformDamage" "stmt set 1 first 3" "stmt set 1 op >" "stmt set 1 second =50" "stmt set 1 conn then" \
    "stmt build" \
    "stmt new" "stmt set 1 func CounterDetect" "stmt set 1 first 1" "stmt set 1 second 2" "stmt set 1 conn then" "stmt build" \
    "stmt new" "stmt set 1 func Detect" "stmt set 1 second 2" "stmt set 1 conn then" "stmt build" \
    "stmt new" "stmt set 1 func IsDetectionHeldNow" "stmt set 1 second 2" "stmt set 1 conn then" "stmt build" \
    "stmt new" "stmt set 1 func LaunchedSeals" "stmt set 1 conn then" "stmt build" \
    "stmt new" "stmt set 1 func UserOrder" "stmt set 1 op ==" "stmt set 1 second =1234" "stmt set 1 conn then" "stmt build" \
    "stmt new" "stmt set 1 func CompletedGoal" "stmt set 1 second 3" "stmt set 1 conn then" "stmt build" \
    "stmt new" "stmt set 1 neg not" "stmt set 1 func Detect" "stmt set 1 second 2" "stmt set 1 conn then" "stmt build" \
    "stmt new" "stmt set 1 neg blank" "stmt set 1 func Detect" "stmt set 1 second 2" "stmt set 1 conn then" "stmt build" \
    "stmt new" "stmt set 1 func Detect" "stmt set 1 second 2" "stmt set 1 conn and" "stmt set 2 func Attack" "stmt set 2 first 3" \
    "stmt set 2 second 2" "stmt set 2 conn then" "stmt build" \
    "stmt set 1 conn then" "stmt rows" >out.txt || fail "missionedit failed: $(cat out.txt err.txt)"
  # Each built text on one line, its lines joined by '|', after its validity.
  awk '/^statement / {v = $2; n = $3; t = ""; next} n > 0 {t = t (t == "" ? "" : "|") $0; if (--n == 0) print v " " t}' out.txt >built.txt
  cat >want.txt <<'EOF'
0 IF ( blank blank blank ) |GoalTriggered ENDIF
1 IF ( Attack  3 2 ) then|GoalTriggered ENDIF
1 IF ( TimeSinceGoalTriggered 3 < 120 ) then|GoalTriggered ENDIF
1 IF ( UserAction == ActionFromString "UserOrderedDepth" ) then|GoalTriggered ENDIF
1 IF ( PlatformDamage  3 > 50 ) then|GoalTriggered ENDIF
1 IF ( CounterDetect  1 2 ) then|GoalTriggered ENDIF
1 IF ( Detect 2 ) then|GoalTriggered ENDIF
1 IF ( IsDetectionHeldNow 2 ) then|GoalTriggered ENDIF
1 IF ( LaunchedSeals ) then|GoalTriggered ENDIF
1 IF ( UserOrder == 1234 ) then|GoalTriggered ENDIF
1 IF ( CompletedGoal -1 3  ) then|GoalTriggered ENDIF
1 IF not ( Detect 2 ) then|GoalTriggered ENDIF
1 IF   ( Detect 2 ) then|GoalTriggered ENDIF
1 IF ( Detect 2 ) and|( Attack  3 2 ) then|GoalTriggered ENDIF
EOF
  diff -u want.txt built.txt || fail "built texts differ"
  sed -n '/^statement 0 2$/,/^statement 1/p' out.txt | grep '^stmtmsg' >messages.txt
  printf '%s\n' "stmtmsg 0 1" "stmtmsg 1604 1" "stmtmsg 1603 1" >want.txt
  diff -u want.txt messages.txt || fail "messages of a new editor differ"
  expect "box 919 ok yes/no"
  tail -n 3 out.txt | head -n 1 | grep -qx "rows 1 1" || fail "then on row 1 kept row 2: $(tail -n 3 out.txt)"
  # Every valid text compiles as the game compiles goals, filed in its event lists; read back, it builds
  # the same text (the blank negation leaves no word to read back).
  i=0
  steps=()
  while read -r valid text; do
    i=$((i + 1))
    [ "$valid" = 1 ] || continue
    printf '%s' "$text" | tr '|' '\n' >goal$i.txt
    "$bin/goalexpr" goal$i.txt >goalexpr$i.txt 2>&1 || fail "goalexpr refused $text: $(cat goalexpr$i.txt)"
    case $text in *"   ("*) continue ;; esac
    dq='"' sq="'"
    text=${text//|/\\n}
    text=${text//$dq/$sq}
    steps+=("stmt parse \"$text\"" "stmt build")
  done <built.txt
  grep -qx "lists attack" goalexpr2.txt || fail "Attack not filed: $(cat goalexpr2.txt)"
  grep -q "user-action" goalexpr4.txt || fail "UserAction not filed: $(cat goalexpr4.txt)"
  grep -q "completion" goalexpr11.txt || fail "CompletedGoal not filed: $(cat goalexpr11.txt)"
  grep -q "detection" goalexpr7.txt || fail "Detect not filed: $(cat goalexpr7.txt)"
  edit "open install/scenario/Keldran.ms" "${steps[@]}" >back.txt || fail "reading back failed: $(cat back.txt err.txt)"
  awk '/^statement / {v = $2; n = $3; t = ""; next} n > 0 {t = t (t == "" ? "" : "|") $0; if (--n == 0) print v " " t}' back.txt >again.txt
  grep '^1 ' built.txt | grep -v '   (' >want.txt
  diff -u want.txt again.txt || fail "texts read back differ"
  # A word the game does not know leaves one empty row and no statement; two statements stand apart;
  # a "not" joining two rows stays their joining word.
  edit "open install/scenario/Keldran.ms" "stmt parse \"IF ( Sunk 2 ) then GoalTriggered ENDIF\"" \
    "stmt parse \"IF ( Detect 2 ) then\\nGoalTriggered GoalTriggered ENDIF\"" "stmt build" \
    "stmt parse \"IF ( Detect 2 ) not ( Detect 3 ) then GoalTriggered ENDIF\"" "stmt build" >more.txt \
    || fail "missionedit failed: $(cat more.txt err.txt)"
  awk '/^rows / {n++} n == 1' more.txt >unknown.txt
  [ "$(cat unknown.txt)" = "$(printf '%s\n' 'rows 1 0' 'row 1 - ( - - - - - ) -')" ] || fail "unknown word: $(cat unknown.txt)"
  grep -qx "GoalTriggered GoalTriggered ENDIF" more.txt || fail "statements run together: $(cat more.txt)"
  grep -qx "row 1 - ( Detect - - 2 - ) not" more.txt || fail "connective not lost: $(cat more.txt)"
  grep -qx "( Detect 3 ) then" more.txt || fail "row 2 lost: $(cat more.txt)"
  [ "$(grep -c '^statement 1 ' more.txt)" = 2 ] || fail "validity: $(grep '^statement' more.txt)"
  # A campaign mission's completion rows name a mission of the campaign by its index and that
  # mission's goals; Corran (mission 1 of Patrol) reads its own stored condition on Keldran back.
  edit "open install/scenario/Keldran.ms" "header campaign" "header campaign Patrol.cam 1" "stmt new" \
    "stmt set 1 func CompletedGoal" "stmt set 1 first 0" "stmt set 1 second 3" "stmt set 1 conn then" "stmt build" \
    "header campaign none" "stmt build" "header campaign" >out.txt || fail "missionedit failed: $(cat out.txt err.txt)"
  expect 'header campaign 0 "" -1'
  expect 'header campaign 1 "Patrol.cam" 1'
  awk '/^statement / {v = $2; n = $3; t = ""; next} n > 0 {t = t (t == "" ? "" : "|") $0; if (--n == 0) print v " " t}' out.txt >built.txt
  printf '%s\n' "1 IF ( CompletedGoal 0 3  ) then|GoalTriggered ENDIF" "1 IF ( CompletedGoal -1 3  ) then|GoalTriggered ENDIF" >want.txt
  diff -u want.txt built.txt || fail "campaign completion texts differ"
  [ "$(tail -n 1 out.txt)" = 'header campaign 0 "" -1' ] || fail "none kept the campaign: $(tail -n 1 out.txt)"
  printf 'IF ( CompletedGoal 0 3  ) then\nGoalTriggered ENDIF' >campaigngoal.txt
  "$bin/goalexpr" campaigngoal.txt >goalexpr-campaign.txt 2>&1 || fail "goalexpr refused: $(cat goalexpr-campaign.txt)"
  edit "open install/scenario/Corran.ms" "header campaign Patrol.cam 1" "stmt parse \"IF ( CompletedGoal 0 3 ) then GoalTriggered ENDIF\"" \
    "stmt build" >out.txt || fail "missionedit failed: $(cat out.txt err.txt)"
  expect "row 1 - ( CompletedGoal 0 - 3 - ) then"
  expect "IF ( CompletedGoal 0 3  ) then"
  # Another mission's goals are listed by their numbers and names.
  edit "open install/scenario/Corran.ms" "header campaign Patrol.cam 1" "stmt new" "stmt set 1 func CompletedGoal" \
    "stmt set 1 first 0" "stmt set 1 second \"Goal 3: On station\"" "stmt rows" >out.txt || fail "Keldran's goal 3 by its text: $(cat out.txt err.txt)"
  expect "row 1 - ( CompletedGoal 0 - 3 - ) -"
  # Choosing Corran itself offers only its goals 1 and 2.
  edit "open install/scenario/Corran.ms" "header campaign Patrol.cam 1" "stmt new" "stmt set 1 func CompletedGoal" \
    "stmt set 1 first 1" "stmt set 1 second 3" >out.txt && fail "goal 3 offered for Corran"
  grep -q "^error stmt set 1 second 3: no item 3" out.txt || fail "no refusal: $(cat out.txt)"
  # Campaigns that are not there, or missions they do not have, are refused.
  for bad in "Nope.cam 0" "Patrol.cam 2" "../scenario/Patrol.cam 0" "Patrol.cam -1"; do
    edit "open install/scenario/Keldran.ms" "header campaign $bad" >out.txt && fail "header campaign $bad ran"
    grep -q "^error header campaign" out.txt || fail "header campaign $bad: $(cat out.txt)"
  done
  ;;
refusals)
  edit "$area" "get 9 depth" >out.txt
  status=$?
  [ $status = 1 ] || fail "a missing serial gave status $status"
  expect "error get 9 depth: no object 9"
  edit "add platform 2 130 0 0" >out.txt
  [ $? = 1 ] || fail "a platform without an area ran"
  edit "$area" "frobnicate" >out.txt
  [ $? = 2 ] || fail "an unknown step did not give status 2"
  edit "$area" "add platform 2 130 nan 5" >out.txt
  [ $? = 1 ] || fail "nan was taken as a position"
  edit "$area" "add platform 2 130 @95,0" >out.txt
  [ $? = 1 ] || fail "latitude 95 was taken"
  edit "$area" "add platform 2 130 500000 500000" "set 1 aircraft 160 2 1,4" >out.txt
  [ $? = 1 ] || fail "alert state 4 was taken"
  printf '%s\n' "$area   # the area" 'add platform 2 130 500000 500000' 'set 1 name "Grey Lady"' 'get 1 name' >steps.txt
  edit --script steps.txt >out.txt || fail "the script did not run"
  expect 'value 1 name "Grey Lady"'
  ;;
panels)
  # The selection chooses the side panel; a panel's edits reach the object when it is applied or
  # when the selection moves on.
  edit --screen "$area" "add label 520000 500000 Minefield" "add line 520000 500000 530000 500000" \
    "add platform 2 210 540000 500000" "panel 1" "panel 2" "panel 3" "panel none" "panel 1" "panel type 0.1 Harbour" \
    "panel 3" "block 1" >out.txt || fail "the panel steps failed: $(cat out.txt err.txt)"
  grep '^panel ' out.txt | tr '\n' ' ' | grep -qx 'panel label 0 0 0 panel none 0 0 0 panel platform 0 1 4 panel scenario 0 0 0 panel label 0 0 0 panel platform 0 1 4 ' \
    || fail "panels shown: $(grep '^panel ' out.txt)"
  blocks <out.txt | grep -qx Harbour || fail "moving on did not apply the label's text: $(cat out.txt)"
  # The eight colours, red in the low byte; a label whose colour is none of them keeps it.
  steps=("$area" "add label 520000 500000 Mark" "set 1 colour 0x123456" "panel 1" "panel apply" "block 1")
  for i in 0 1 2 3 4 5 6 7; do steps+=("panel pick 0.2 $i" "panel apply" "block 1"); done
  edit --screen "${steps[@]}" >out.txt || fail "the colour steps failed: $(cat out.txt err.txt)"
  grep '^COLOR ' out.txt | tr '\n' ' ' | grep -qx 'COLOR RGB(86,52,18) COLOR RGB(0,0,255) COLOR RGB(255,0,0) COLOR RGB(0,255,0) COLOR RGB(128,255,255) COLOR RGB(255,128,0) COLOR RGB(255,255,128) COLOR RGB(128,0,255) COLOR RGB(0,128,0) ' \
    || fail "colours written: $(grep '^COLOR ' out.txt)"
  # Corridor: the direction button swaps the written ends at once; an empty width is 0, letters are
  # refused as they are typed.
  edit --screen "$area" "add corridor 520000 500000 540000 500000" "panel 1" "panel press 2000" "block 1" \
    "panel type 0.1 12abc" "panel type 0.2 7" "panel apply" "block 1" "panel type 0.1 \"\"" "panel apply" "block 1" >out.txt \
    || fail "the corridor steps failed: $(cat out.txt err.txt)"
  grep '^AIRCORRIDOR ' out.txt | cut -d' ' -f2-7 | tr '\n' ' ' \
    | grep -qx '540000.000000 500000.000000 520000.000000 500000.000000 10 0 540000.000000 500000.000000 520000.000000 500000.000000 12 7 540000.000000 500000.000000 520000.000000 500000.000000 0 7 ' \
    || fail "corridor lines: $(grep '^AIRCORRIDOR ' out.txt)"
  # Its aircraft through the add-aircraft dialog: a count over 50 is refused, an empty one adds 0,
  # the same type twice is refused, a sixth type is refused before the dialog opens.
  add=("panel press 2050" "dialog pick 300 Sarnia" "dialog pick 400 Kestrel" "dialog pick 100 data=160")
  edit --screen "$area" "add corridor 520000 500000 540000 500000" "panel 1" "panel press 2200" "${add[@]}" \
    "dialog type 200 51" "dialog ok" "dialog type 200 \"\"" "dialog ok" "${add[@]}" "dialog ok" "block 1" \
    "set 1 aircraft 170 1" "set 1 aircraft 200 1" "set 1 aircraft 201 1" "set 1 aircraft 1299 1" "panel press 2050" "block 1" >out.txt \
    || fail "the corridor's aircraft steps failed: $(cat out.txt err.txt)"
  grep -E '^(box|dialog|AIRCRAFT) ' out.txt | sed -n '1,8p' | tr '\n' ' ' \
    | grep -qx 'dialog open addaircraft box 682 ok ok dialog refused addaircraft dialog close addaircraft 3 dialog open addaircraft box 465 ok ok dialog refused addaircraft dialog close addaircraft 4 ' \
    || fail "add-aircraft dialog: $(cat out.txt)"
  blocks <out.txt | grep -c '^AIRCRAFT ' | grep -qx 6 || fail "corridor aircraft: $(cat out.txt)"
  expect "AIRCRAFT 160 0"
  expect "box 658 ok ok"
  # Station: a type picked takes one from the host, None gives it back, the held type changes nothing.
  edit --screen "$area" "add platform 2 210 520000 500000" "add station 1 530000 510000" "panel 2" \
    "panel pick 3200 data=200" "block 1" "panel pick 3200 data=200" "block 1" "panel pick 3200 None" "block 1" >out.txt \
    || fail "the station steps failed: $(cat out.txt err.txt)"
  grep '^AIRCRAFT 200 ' out.txt | tr '\n' ' ' | grep -qx 'AIRCRAFT 200 1  AIRCRAFT 200 1  AIRCRAFT 200 2  ' \
    || fail "host's Terns: $(grep '^AIRCRAFT ' out.txt)"
  # The host's only Kestrel taken by the first slot stays listed there and nowhere else.
  edit --screen "$area" "add platform 2 210 520000 500000" "add station 1 530000 510000" "panel 2" \
    "panel pick 3200 data=160" "panel items 3200" "panel items 3250" >out.txt || fail "the station list steps failed: $(cat out.txt err.txt)"
  grep -E '^item 32[05]0 ' out.txt | awk '{print $2, $4}' | tr '\n' ' ' | grep -qx '3200 200 3200 160 3200 0 3250 200 3250 0 ' \
    || fail "station lists: $(grep '^item ' out.txt)"
  ;;
numberboxes)
  # Every box for a number takes digits, a sign in front and (the radius) a point, and no letter: a
  # ship's speed and depth, an aircraft's altitude, a goal's four values, a corridor's two, a
  # station's altitude. Each row: the steps that show the panel, the box, what is typed, what it
  # then holds.
  while IFS='|' read -r steps box typed want; do
    eval "edit --screen \"\$area\" $steps \"panel type $box $typed\"" >out.txt || fail "[$steps] failed: $(cat out.txt err.txt)"
    expect "field $box \"$want\" colour=0xFFFFFF"
  done <<'ROWS'
"add platform 2 130 500000 500000" "panel 1"|350|5dd|5
"add platform 2 130 500000 500000" "panel 1"|350|13d|13
"add platform 1 100 500000 500000" "panel 1"|400|1e50|150
"add platform 2 210 500000 500000" "add platform 3 170 520000 500000" "panel 2"|400|9k00|900
"add goal 500000 500000" "panel 1" "panel press 2600"|2400.1|13d|13
"add goal 500000 500000" "panel 1" "panel press 2600"|2400.2|-4a|-4
"add goal 500000 500000" "panel 1" "panel press 2600"|2400.3|x60|60
"add goal 500000 500000" "panel 1" "panel press 2600"|2400.4|1.5nm|1.5
"add corridor 500000 500000 520000 520000" "panel 1"|0.1|4x|4
"add corridor 500000 500000 520000 520000" "panel 1"|0.2|q7|7
"add platform 2 210 500000 500000" "add station 1 510000 500000" "panel 2"|0.2|12k|12
ROWS
  # A sign only in front: a ship's speed, a submarine's depth and a goal's minimum depth, one after
  # another in one run.
  edit --screen "$area" "add platform 2 130 500000 500000" "add platform 1 100 510000 500000" "add goal 520000 500000" \
    "panel 1" "panel type 350 1-2" "panel type 350 5-" "panel 2" "panel type 400 --150" "panel 3" "panel press 2600" \
    "panel type 2400.2 -4-" >out.txt || fail "the signs failed: $(cat out.txt err.txt)"
  [ "$(grep '^field ' out.txt | tr '\n' '|')" = 'field 350 "12" colour=0xFFFFFF|field 350 "5" colour=0xFFFFFF|field 400 "-150" colour=0xFFFFFF|field 2400.2 "-4" colour=0xFFFFFF|' ] \
    || fail "a sign was kept elsewhere than in front: $(grep '^field ' out.txt)"
  # A position box ends with its hemisphere's letter.
  edit --screen "$area" "add goal 500000 500000" "panel 1" "panel press 2600" "panel ctl" >out.txt || fail "the goal's page failed: $(cat out.txt err.txt)"
  grep -qE '^ctl 3100 edit [0-9]+ [0-9]+ colour=0xFFFFFF "[0-9]{2}-[0-9]{2} N"$' out.txt || fail "the latitude has no N: $(cat out.txt)"
  grep -qE '^ctl 3150 edit [0-9]+ [0-9]+ colour=0xFFFFFF "[0-9]{3}-[0-9]{2} E"$' out.txt || fail "the longitude has no E: $(cat out.txt)"
  ;;
fallback)
  # A mission whose own grid files are missing opens on the prebuilt area, centred at 80 N 20 E,
  # on the bare map and on the editor screen alike: a goal placed there stands at its centre.
  edit "$area" "add platform 1 100 500000 500000" "header gridname Nowhere.dgd" "header terrainname Nowhere.dgd" "write lost.mu" \
    >out.txt || fail "no mission to open: $(cat out.txt err.txt)"
  for screen in "" --screen; do
    edit $screen "open lost.mu" "add goal @80.0,20.0" list >out.txt || fail "[$screen] the fallback area failed: $(cat out.txt err.txt)"
    expect "area 57.0000 5.0000 1111200.0 1111200.0 fallback"
    grep -qE '^object 2 3 1 0 "[^"]*" 555600.0 555600.0 ' out.txt || fail "[$screen] 80 N 20 E is not the area's centre: $(cat out.txt)"
  done
  ;;
swatches)
  # The text label panel's colour items: the swatch of each (its side's bitmap) is drawn in the
  # colour the item names, which is the colour the label takes.
  edit --screen "$area" 'add label 500000 500000 "Harbour"' "panel 1" "panel items 0.2" >out.txt || fail "the label panel failed: $(cat out.txt err.txt)"
  declare -A rgb=([Blue]="0 0 255" [Red]="255 0 0" [Green]="0 255 0" ["Pale blue"]="128 255 255" [Orange]="255 128 0"
    ["Pale yellow"]="255 255 128" [Purple]="128 0 255" ["Dark green"]="0 128 0")
  checked=0
  while read -r index name; do
    [ -n "${rgb[$name]:-}" ] || fail "an unknown colour name: $name"
    "$bin/archive" cat install/graphics/missioneditor.ndx "side$index.bmp" >swatch.bmp || fail "no side$index.bmp"
    # The swatch's most used colour besides the magenta key and black, as red, green and blue.
    colour=$(tail -c +55 swatch.bmp | od -An -tu1 -v -w3 | awk '{ c = $3 " " $2 " " $1 } c != "255 0 255" && c != "0 0 0" { ++n[c] }
      END { for (c in n) if (n[c] > best) { best = n[c]; top = c } print top }')
    [ "$colour" = "${rgb[$name]}" ] || fail "the $name item's swatch is $colour"
    checked=$((checked + 1))
  done < <(sed -n 's/^item 0\.2 \([0-7]\) [0-9]* "\(.*\)"\( chosen\)\{0,1\}$/\1 \2/p' out.txt)
  [ $checked = 8 ] || fail "not eight colours: $(cat out.txt)"
  ;;
labelname)
  # A text label's list line names it by its text; one without a text stays unnamed.
  edit "$area" 'add label 500000 500000 "Harbour mouth"' 'add label 510000 500000 ""' list >out.txt || fail "the labels failed: $(cat out.txt err.txt)"
  grep -qE '^object 1 7 -1 0 "Harbour mouth" 500000.0 500000.0 ' out.txt || fail "the label is not named by its text: $(cat out.txt)"
  grep -qE '^object 2 7 -1 0 "" 510000.0 500000.0 ' out.txt || fail "the empty label has a name: $(cat out.txt)"
  ;;
classlist)
  # The goal panel's class list, 22 classes of Veltmark, opens above the tool buttons (the strip
  # from 545 down is as it was) and scrolls.
  edit --screen "$area" "add goal 500000 500000" "panel 1" "panel pick 2700 3" "panel items 2750" "dump before.bmp" \
    "click 684 427" "dump open.bmp" >out.txt || fail "the class list failed: $(cat out.txt err.txt)"
  [ "$(grep -c '^item 2750 ' out.txt)" -gt 10 ] || fail "too few classes to need a scroll: $(cat out.txt)"
  strip() { tail -c +55 "$1" | od -An -tu1 -v -w2400 | awk '{ y = 600 - NR } y >= 545' | md5sum; }
  [ "$(strip before.bmp)" = "$(strip open.bmp)" ] || fail "the open class list covers the tool buttons"
  # The list did open: the panel's column under the box changed.
  column() { tail -c +55 "$1" | od -An -tu1 -v -w2400 | awk '{ y = 600 - NR } y >= 440 && y < 545' | md5sum; }
  [ "$(column before.bmp)" != "$(column open.bmp)" ] || fail "the class list did not open"
  ;;
texts)
  # Every page of every kind of panel (a carrier with a station, a corridor, a label, goals,
  # waypoints), every dialog of the menus and the map's menus on Keldran: each text the editor asked
  # for is in the catalog. The ids checked are listed.
  scen=$(find install -maxdepth 1 -iname scenario | head -1)
  base=("open $scen/Keldran.ms" "add platform 2 210 600000 500000" "add station 17 610000 500000"
    "add corridor 500000 500000 520000 520000" 'add label 500000 510000 "L"')
  objects=(1 2 5 10 17 14 15 16 18 19 20 3)
  edit --screen "${base[@]}" "${objects[@]/#/panel }" >probe.txt || fail "the panels failed: $(cat probe.txt err.txt)"
  steps=("${base[@]}")
  i=0
  while read -r _ kind _ _ count; do
    steps+=("panel ${objects[$i]}")
    case $kind in platform) next=700 ;; goal) next=2600 ;; corridor) next=2200 ;; *) next= ;; esac
    for ((p = 1; p < count; ++p)); do steps+=("panel press $next"); done
    i=$((i + 1))
  done < <(grep '^panel ' probe.txt)
  [ $i = ${#objects[@]} ] || fail "not every object showed a panel: $(cat probe.txt)"
  for c in 8000 65000 9920 10100 19709 19704 14600 19706 19707 10500 13600 9970 9971 12200 12201 13300 13400 13500 19705 21000 \
    41000 19708; do steps+=("cmd $c"); done
  steps+=("panel 17" "cmd 10400" "panel 10" "cmd 8500" "menu MissionOps" "menu EditOps" "menu ViewOps" "menu AddOptions"
    "menu OptionMenu" "menu test" "menu test1" texts)
  edit --screen "${steps[@]}" >out.txt || fail "the walk failed: $(cat out.txt err.txt)"
  grep '^text [0-9]* missing$' out.txt && fail "texts missing from the catalog"
  [ "$(grep -c '^text ' out.txt)" -gt 300 ] || fail "too few texts asked for: $(grep '^text ' out.txt)"
  echo "text ids checked: $(awk '$1 == "text" { printf "%s ", $2 }' out.txt)"
  ;;
platformpanel)
  # Pages: a submarine without driveable settings passes over the player page both ways; ticked
  # and applied it has four.
  edit --screen "$area" "add platform 1 100 500000 500000" "panel 1" "panel press 700" "panel press 700" "panel press 750" \
    "panel press 4055" "panel apply" "panel 1" "panel press 700" >out.txt || fail "the submarine's pages failed: $(cat out.txt err.txt)"
  grep '^panel ' out.txt | tr '\n' ' ' | grep -qx 'panel platform 0 1 3 panel platform 1 2 3 panel platform 3 3 3 panel platform 1 2 3 panel platform 1 2 3 panel platform 1 2 4 panel platform 2 3 4 ' \
    || fail "submarine pages: $(grep '^panel ' out.txt)"
  # A ship without airstrips has three pages, Askel four; a formation member shows no tactic, a
  # member ship no side or speed either.
  edit --screen "$area" "add platform 2 140 500000 500000" "add platform 2 210 510000 500000" "add platform 2 130 520000 500000" \
    "set 3 leader 2" "add platform 1 100 530000 500000" "set 4 leader 2" "panel 1" "panel 2" "panel ctl" "panel 3" "panel ctl" \
    "panel 4" "panel ctl" >out.txt || fail "the ships' pages failed: $(cat out.txt err.txt)"
  grep '^panel ' out.txt | tr '\n' ' ' | grep -qx 'panel platform 0 1 3 panel platform 0 1 4 panel platform 0 1 4 panel platform 0 1 3 ' \
    || fail "ship pages: $(grep '^panel ' out.txt)"
  awk '/^panel /{n++} /^ctl /{print n, $2}' out.txt | grep -E ' (100|350|550)$' | tr '\n' ' ' | grep -qx '2 550 2 100 2 350 4 550 ' \
    || fail "formation members' controls: $(cat out.txt)"
  # Hull defaults: a hull picked again replaces a typed speed with the hull's; an aircraft of the
  # host's pool gets a fifth of its ceiling and a third of its top speed (its slow speed is 0).
  edit --screen "$area" "add platform 2 140 500000 500000" "panel 1" "panel type 350 7" "panel pick 150 data=140" "panel apply" \
    "get 1 speed" "get 1 points" "get 1 depth" >out.txt || fail "the ship's hull defaults failed: $(cat out.txt err.txt)"
  grep '^value ' out.txt | tr '\n' ' ' | grep -qx 'value 1 speed 12 value 1 points 350 value 1 depth 0 ' \
    || fail "Tessel defaults: $(grep '^value ' out.txt)"
  # Aircraft: the new-hosted-aircraft button, its hull from the host, the source buttons.
  edit --screen "$area" "add platform 2 210 500000 500000" "set 1 side 3" "panel 1" "panel press 700" "panel press 700" \
    "panel press 1600" "block 2" "get 2 speed" "get 2 depth" "get 2 side" "panel pick 150 data=200" "panel apply" \
    "get 2 speed" "get 2 depth" "get 1 aircraft" "panel press 700" "panel press 700" "panel press 1200" \
    "panel type 1300 00:01:30" "panel apply" "block 2" "panel press 1850" "panel apply" "block 2" "panel press 1400" \
    "panel apply" "block 2" >out.txt || fail "the aircraft steps failed: $(cat out.txt err.txt)"
  grep '^value [0-9] [a-z]* ' out.txt | grep -v '^value 1 side' | tr '\n' ' ' | grep -qx 'value 2 speed 250 value 2 depth 500 value 2 side 3 value 2 speed 99 value 2 depth 1600 value 1 aircraft 200:1 160:1 ' \
    || fail "the hosted aircraft: $(grep '^value ' out.txt)"
  expect "ENTITY -1 AIRENTITY"
  grep -E '^(SOURCEOBJHULLID|LAUNCHTIME) ' out.txt | tr '\n' ' ' | grep -qx 'SOURCEOBJHULLID 1 INFLIGHT SOURCEOBJHULLID 1 LAUNCH LAUNCHTIME 5400 SOURCEOBJHULLID 1 REFRESH SOURCEOBJHULLID 1 INFLIGHT ' \
    || fail "source lines: $(cat out.txt)"
  # Read as a random track it shows the refresh button and writes REFRESH; a host with nothing
  # to send gives 606.
  edit --screen "$area" "add platform 2 210 500000 500000" "add platform 3 200 501000 500000" "set 2 host 1" "set 2 launch 1 4" \
    "panel 2" "panel press 700" "panel press 700" "panel ctl" "panel apply" "block 2" \
    "add platform 6 180 520000 500000" "panel 3" "panel press 700" "panel press 700" "panel press 1600" >out.txt \
    || fail "the random track steps failed: $(cat out.txt err.txt)"
  expect "ctl 1850 radio 495 250 state=1 \"\""
  expect "SOURCEOBJHULLID 1 REFRESH"
  expect "box 606 ok ok"
  # The launch time field: white only for dd:hh:mm; a third colon and a ninth character refused.
  steps=("$area" "add platform 2 210 500000 500000" "add platform 3 200 501000 500000" "set 2 host 1" "set 2 launch 2 60" "panel 2" \
    "panel press 700" "panel press 700")
  for t in 01:02:03 1:02:03 01-02-03 01:02 01:02:03: 01:02:034; do steps+=("panel type 1300 $t"); done
  edit --screen "${steps[@]}" >out.txt || fail "the time field steps failed: $(cat out.txt err.txt)"
  grep '^field 1300 ' out.txt | tr '\n' ' ' \
    | grep -qx 'field 1300 "01:02:03" colour=0xFFFFFF field 1300 "1:02:03" colour=0x0000FF field 1300 "010203" colour=0x0000FF field 1300 "01:02" colour=0x0000FF field 1300 "01:02:03" colour=0xFFFFFF field 1300 "01:02:03" colour=0xFFFFFF ' \
    || fail "time field: $(grep '^field ' out.txt)"
  ;;
dialogs)
  # A dialog stays open for the dialog and answer steps after the one that opened it.
  edit --screen "$area" "cmd 19704" "dialog type 100 abc" "dialog type 200 abd" "dialog ok" \
    "dialog type 200 abc" "dialog ok" "header password" >out.txt || fail "the password steps failed: $(cat out.txt)"
  printf '%s\n' "dialog open password" 'field 100 "abc" colour=0xFFFFFF' 'field 200 "abd" colour=0xFFFFFF' "box 1589 ok ok" \
    "dialog refused password" 'field 200 "abc" colour=0xFFFFFF' "dialog close password 3" "header password set" >want.txt
  grep -Ev '^(area|mapview|selected) ' out.txt | diff -u want.txt - || fail "password dialog lines differ"
  # Any other step cancels it first; an OK it never got sets nothing.
  edit --screen "$area" "cmd 19704" "dialog type 100 abc" "header password" >out.txt || fail "the cancel steps failed"
  printf '%s\n' "dialog open password" 'field 100 "abc" colour=0xFFFFFF' "dialog close password 4" "header password none" >want.txt
  grep -Ev '^(area|mapview|selected) ' out.txt | diff -u want.txt - || fail "the next step did not cancel the dialog first"
  # Every open dialog is cancelled at the end of the steps too.
  edit --screen "$area" "cmd 19704" >out.txt || fail "a dialog left open failed"
  expect "dialog close password 4"
  # The file chooser saves under the name given, then opens it again.
  ship=("add platform 2 130 500000 500000" "tactic 1 6 510000 500000")
  edit --screen "$area" "${ship[@]}" "cmd 41000" "dialog file Skiff" >out.txt || fail "save as failed: $(cat out.txt err.txt)"
  expect "dialog close filechooser 3"
  grep -q '^wrote .*Skiff.mu ' out.txt || fail "save as wrote no Skiff.mu: $(cat out.txt)"
  # Replacing it is asked: no keeps the chooser open, yes lets it close.
  edit --screen "$area" "${ship[@]}" "cmd 41000" "answer no" "dialog file Skiff" "answer yes" "dialog file Skiff" \
    >out.txt || fail "the replace question failed"
  grep -A1 '^box [0-9]* no ' out.txt | grep -qx "dialog refused filechooser" || fail "a no to replacing did not keep the chooser: $(cat out.txt)"
  expect "dialog close filechooser 3"
  edit --screen "cmd 21000" "dialog file Skiff.mu" list >out.txt || fail "open failed: $(cat out.txt err.txt)"
  expect "dialog close filechooser 3"
  grep -q '^object [0-9]* 2 1 0 "Surface ship" 500000.0 500000.0 ' out.txt || fail "the opened mission has not its ship: $(cat out.txt)"
  # A protected mission opened without its password on the step asks for it in the password dialog.
  mkdir -p m
  edit "$area" "${ship[@]}" "header password abc" "save m/p.mup" >out.txt || fail "the protected save failed"
  edit --screen "open m/p.mup" "dialog type 100 abc" "dialog ok" >out.txt || fail "the protected open failed: $(cat out.txt)"
  expect "dialog close password 3"
  expect 'open "m/p.mup" result 1 objects 2'
  edit --screen "open m/p.mup" "dialog cancel" >out.txt
  expect "dialog close password 4"
  expect 'open "m/p.mup" result 0 objects 0'
  # Dialog steps with nothing open, and screen steps without the screen, cannot run.
  edit --screen "$area" "dialog ok" >out.txt
  [ $? = 1 ] || fail "dialog ok without a dialog ran"
  expect "error dialog ok: no dialog is open"
  edit "$area" "cmd 19704" >out.txt
  [ $? = 1 ] || fail "cmd ran without the screen"
  edit --screen "$area" "cmd 19704" "dialog type 999 x" >out.txt
  [ $? = 1 ] || fail "a missing control was typed into"
  expect "dialog close password 4"
  edit --screen "$area" "cmd 19704" "dialog frob" >out.txt
  [ $? = 2 ] || fail "an unknown dialog step did not give status 2"
  ;;
controls)
  # The chooser's controls, its file list, and a pick as a click makes it: the name box takes the entry.
  ship=("add platform 2 130 500000 500000" "tactic 1 6 510000 500000")
  for name in Alder Skiff; do
    edit --screen "$area" "${ship[@]}" "cmd 41000" "dialog file $name" >out.txt || fail "save as $name failed"
  done
  edit --screen "cmd 21000" "dialog ctl" "dialog items 8009" "dialog pick 8009 Skiff.mu" "dialog ctl" "dialog pick 8009 0" \
    "dialog pick 8009 data=0" "dialog ok" >out.txt || fail "the chooser's control steps failed: $(cat out.txt err.txt)"
  # The install's own missions are listed beside the user's (their rows left out of the comparison).
  grep -qE '^item 8009 [0-9]+ 0 "Keldran.ms"$' out.txt || fail "the install's missions are not listed: $(cat out.txt)"
  skiff=$(sed -n 's/^item 8009 \([0-9]*\) 0 "Skiff.mu"$/\1/p' out.txt)
  grep -E '^(ctl 8009|ctl 8004|item|picked) ' out.txt | grep -vE '^item 8009 [0-9]+ 0 ".*\.m[stp]"$' >got.txt
  printf '%s\n' 'ctl 8009 list 20 45 chosen=-1 ""' 'ctl 8004 edit 20 335 colour=0xFFFFFF ""' 'item 8009 0 0 "Alder.mu"' \
    "item 8009 $skiff 0 \"Skiff.mu\"" "picked 8009 $skiff 0 \"Skiff.mu\"" "ctl 8009 list 20 45 chosen=$skiff \"Skiff.mu\"" \
    'ctl 8004 edit 20 335 colour=0xFFFFFF "Skiff.mu"' 'picked 8009 0 0 "Alder.mu"' 'picked 8009 0 0 "Alder.mu"' >want.txt
  diff -u want.txt got.txt || fail "chooser control lines differ: $(cat out.txt)"
  grep -q '^label ' out.txt || fail "no label lines"
  expect 'added 1 2 1 "Surface ship"'
  # An entry that is not there, and entries of a box that has none, cannot be picked.
  edit --screen "cmd 21000" "dialog pick 8009 Nowhere.mu" >out.txt
  [ $? = 1 ] || fail "a missing entry was picked"
  expect "error dialog pick 8009 Nowhere.mu: no entry Nowhere.mu in 8009"
  edit --screen "cmd 21000" "dialog items 8004" >out.txt
  [ $? = 1 ] || fail "a text box listed entries"
  # Check boxes and buttons: their state and whether they take a click.
  edit --screen "cmd 19704" "dialog ctl" >out.txt || fail "password ctl failed"
  grep -q '^ctl 100 edit [0-9]* [0-9]* colour=0xFFFFFF ""$' out.txt || fail "no box 100 line: $(cat out.txt)"
  grep -q '^ctl 3 button [0-9]* [0-9]* enabled=1 ""$' out.txt || fail "no OK button line: $(cat out.txt)"
  ;;
screen)
  # The mission's commands wait for an area.
  edit --screen "menu MissionOps" "$area" "menu MissionOps" >out.txt || fail "menu steps failed: $(cat out.txt err.txt)"
  grep '^item 41000 ' out.txt | cut -d' ' -f3 | tr '\n' ' ' | grep -qx '0 1 ' || fail "Save As is not disabled then enabled: $(cat out.txt)"
  grep '^item 11000 ' out.txt | cut -d' ' -f3 | tr '\n' ' ' | grep -qx '1 1 ' || fail "New is not always enabled"
  edit --screen "menu Nowhere" >out.txt
  [ $? = 1 ] || fail "a menu that is not there was listed"
  # A tool button's object lands where the click was: the pixel, and the metres the view gives it.
  view="view 500000,500000 100"
  edit --screen "$area" "$view" "cmd 8100" "click 237 302" "cmd 7900" "click 300 250" "cmd 9930" "click 200 350" list \
    >out.txt || fail "placing failed: $(cat out.txt err.txt)"
  read -r cx cy mx my < <(awk '$1 == "mapview" {v = $2 " " $3 " " $4 " " $5} END {print v}' out.txt)
  objects | awk -v cx="$cx" -v cy="$cy" -v mx="$mx" -v my="$my" '
    function far(a, b, d) { return (a - b > d || b - a > d) }
    $2 == 1 { px = 237; py = 302; kind = 2 } $2 == 2 { px = 300; py = 250; kind = 2 } $2 == 3 { px = 200; py = 350; kind = 3 }
    { if ($3 != kind || far($12, px, 1) || far($13, py, 1) || far($7, cx + (px - 237) * mx, mx) || far($8, cy - (py - 302) * my, my)) bad = bad $0 "\n" }
    END { if (NR != 3 || bad != "") { printf "%s", bad; exit 1 } }' || fail "objects not where clicked: $(cat out.txt)"
  grep -q '^mode 1$' out.txt && grep -q '^mode 15$' out.txt || fail "no mode lines"
  # A press on an object and small moves leave it; the first move outside the square only arms the
  # drag, the next one moves it to the pointer.
  place=("$area" "$view" "cmd 8100" "click 237 302")
  edit --screen "${place[@]}" "drag 237 302 243 296 3" list "drag 237 302 250 302 1" list "drag 237 302 261 314 2" list \
    >out.txt || fail "drag failed: $(cat out.txt err.txt)"
  objects | awk '{print $12, $13}' | tr '\n' ' ' | grep -qx "237 302 237 302 261 314 " || fail "drags moved wrongly: $(cat out.txt)"
  # Tab selects the only object again; Delete during a tool ends the tool and deletes nothing placed.
  edit --screen "${place[@]}" "select none" "key Tab" "cmd 7900" "key Delete" list >out.txt || fail "keys failed"
  awk 'prev == "selected none" && $0 == "selected 1" {found = 1} {prev = $0} END {exit !found}' out.txt \
    || fail "Tab did not select the only object: $(cat out.txt)"
  grep -q '^deleted 1$' out.txt && fail "Delete during a tool deleted the selection"
  [ "$(objects | wc -l)" = 1 ] || fail "the tool's unplaced ship was kept: $(cat out.txt)"
  grep -A2 '^mode 1$' out.txt | grep -q '^mode 0$' || fail "Delete did not end the tool: $(cat out.txt)"
  # [ and ] step along a route: from the platform to its first or last waypoint, along the chain, back
  # to the platform, and no further than the last waypoint.
  edit --screen "$area" "add platform 1 100 500000 500000" "tactic 1 7 540000 520000" "select 1" "key ]" "key ]" "key [" \
    "key [" "key [" "key ]" "key ]" >out.txt || fail "route keys failed: $(cat out.txt err.txt)"
  [ "$(grep '^selected ' out.txt | cut -d' ' -f2 | tr '\n' ' ')" = "1 2 3 2 1 5 " ] || fail "route keys selected wrongly: $(cat out.txt)"
  # A right click on the world overview asks; OK loads the area there, Cancel loads none.
  edit --screen "click 237 302 right" "dialog ok" >out.txt || fail "the area choice failed: $(cat out.txt err.txt)"
  grep -A1 '^dialog open areaconfirm$' out.txt | tail -1 | grep -q '^dialog close areaconfirm 3$' || fail "no area question: $(cat out.txt)"
  grep -qE '^area -?[0-9.]+ -?[0-9.]+ [1-9][0-9.]+ [1-9][0-9.]+$' out.txt || fail "OK loaded no area: $(cat out.txt)"
  edit --screen "click 237 302 right" "dialog cancel" >out.txt || fail "the cancelled area choice failed"
  expect "dialog close areaconfirm 4"
  grep -q '^area ' out.txt && fail "a cancelled area choice loaded an area"
  # The screen drawn into a 24-bit picture of 800 x 600; a folder that is not there cannot take it.
  edit --screen "$area" "dump shot.bmp" >out.txt || fail "dump failed: $(cat out.txt err.txt)"
  [ "$(od -An -tu4 -j18 -N8 shot.bmp | xargs)" = "800 600" ] || fail "the dump is not 800 x 600"
  [ "$(od -An -tu2 -j28 -N2 shot.bmp | xargs)" = 24 ] || fail "the dump is not 24-bit"
  edit --screen "dump nowhere/shot.bmp" >out.txt
  [ $? = 1 ] || fail "a dump into a missing folder did not fail"
  # Steps the tool refuses.
  edit --screen "$area" "select 9" >out.txt
  [ $? = 1 ] || fail "an unknown serial was selected"
  edit "$area" "mode 1" >out.txt
  [ $? = 1 ] || fail "mode ran without the screen"
  edit --screen "$area" "key Nokey" >out.txt
  [ $? = 1 ] || fail "an unknown key was pressed"
  ;;
thumbnail)
  # The area's picture closes a saved mission: 100 x 100, 8 bits, its palette words widened by the
  # 2D layer's format; what the editor wrote saves again byte for byte.
  for pixel in 565 555; do
    edit --pixel $pixel "$area" "add platform 2 130 520000 500000" "write t$pixel.mu" "open t$pixel.mu" "write u$pixel.mu" \
      >out.txt || fail "missionedit --pixel $pixel failed: $(cat out.txt err.txt)"
    grep -qx "BITMAP 100 100 8 0" t$pixel.mu || fail "no thumbnail: $(grep -n BITMAP t$pixel.mu)"
    awk '/^PALETTE$/ {p = 1; next} p && NF == 0 {exit} p {for (i = 1; i <= NF; i++) print $i}' t$pixel.mu >words$pixel.txt
    [ "$(wc -l <words$pixel.txt)" = 256 ] || fail "palette words: $(wc -l <words$pixel.txt)"
    cmp t$pixel.mu u$pixel.mu || fail "the second round differs (--pixel $pixel)"
  done
  paste words565.txt words555.txt | while read -r w6 w5; do
    (( (0x$w6 & ~0xf8fcf8) == 0 )) || fail "5-6-5 word $w6"
    (( (0x$w5 & ~0xf8f8f8) == 0 )) || fail "5-5-5 word $w5"
    (( (0x$w6 & 0xf8f8f8) == 0x$w5 )) || fail "words $w6 and $w5 are not one colour"
  done || exit 1
  grep -q '[4-7cdef]..$' words565.txt || fail "no 5-6-5 word uses green's lowest bit"
  ;;
goalpanel)
  # The goal panel over Keldran (goals 1-3 are serials 14-16; 3 and 1 conditions, 2 an area goal).
  keldran="open install/scenario/Keldran.ms"
  # Without return to base or full options a goal has five pages; the panel skips the others.
  edit --screen "$keldran" "panel 16" "panel press 2600" "panel ctl" "panel press 2600" "panel press 2600" \
    "panel press 2600" "panel press 2650" "panel press 2650" >out.txt || fail "paging failed: $(cat out.txt err.txt)"
  grep '^panel ' out.txt | tr '\n' ' ' | grep -qx 'panel goal 0 1 5 panel goal 1 2 5 panel goal 3 3 5 panel goal 5 4 5 panel goal 6 5 5 panel goal 5 4 5 panel goal 3 3 5 ' \
    || fail "pages: $(grep '^panel ' out.txt)"
  # A condition goal's limits page: points, start and end only (the script check needs full options).
  awk '/^panel goal 1 2 5/ {on = 1; next} /^panel / {on = 0} on && /^ctl / {print $2}' out.txt | tr '\n' ' ' \
    | grep -qx '1550 2500 2550 2950 2600 2650 ' || fail "limits page: $(cat out.txt)"
  # Start and end are time fields, listed as such.
  grep '^ctl 2[05]50 \|^ctl 2500 ' out.txt | awk '{print $2, $3}' | tr '\n' ' ' | grep -qx '2500 time 2550 time ' \
    || fail "time fields: $(grep '^ctl 25' out.txt)"
  # Types offered: 0 and 3 unattached, 0-2 on a platform; the any items write -1.
  edit --screen "$keldran" "panel 15" "panel items 3160" "panel pick 2700 data=2" "panel apply" "block 15" \
    "panel pick 2700 \"Any\"" "panel pick 3260 \"Any\"" "panel apply" "block 15" "panel none" "set 15 attach 5" "panel 15" \
    "panel items 3160" >out.txt || fail "type steps failed: $(cat out.txt err.txt)"
  grep '^item 3160 ' out.txt | awk '{print $4}' | tr '\n' ' ' | grep -qx '0 3 0 1 2 ' || fail "types: $(grep '^item' out.txt)"
  grep -c '^OBJTOPROSECUTECOUNTRY 2$' out.txt | grep -qx 1 || fail "country not written: $(cat out.txt)"
  blocks <out.txt | awk '/^block/ {n++} n == 2' | grep -q 'OBJTOPROSECUTE' && fail "any did not write -1: $(cat out.txt)"
  # Removing the last create entry (after Yes) leaves the list empty and the action as it was.
  edit --screen "$keldran" "set 16 action 1" "set 16 create 0 1" "panel 16" "panel press 2600" "panel press 2600" \
    "panel press 2600" "panel press 2600" "panel items 3870" "panel pick 3870 0" "panel press 4070" "get 16 action" "get 16 create" \
    >out.txt || fail "remove failed: $(cat out.txt err.txt)"
  expect "box 518 ok yes/no"
  expect "value 16 action 1"
  expect "value 16 create -"
  # Audio names the game cannot play as bare names are shown refused and not kept.
  edit --screen "$keldran" "panel 16" "panel press 2600" "panel press 2600" "panel type 2900 ../voices/x.wav" "panel apply" \
    "panel ctl" "block 16" "panel type 2900 station.wav" "panel apply" "block 16" >out.txt || fail "audio failed: $(cat out.txt err.txt)"
  expect 'ctl 2900 edit 495 365 colour=0x0000FF "../voices/x.wav"'
  [ "$(grep -c '^AUDIO ' out.txt)" = 1 ] && expect 'AUDIO station.wav' || fail "audio written: $(grep AUDIO out.txt)"
  # The group choice keeps OK from closing until a top-level group is chosen; the group joins the
  # goal's create list.
  edit --screen "$keldran" "add group Reserve 1" "set 16 action 1" "panel 16" "panel press 2600" "panel press 2600" \
    "panel press 2600" "panel press 2600" "panel press 4372" "dialog items 500" "dialog ok" "dialog pick 500 0" "dialog ok" \
    "block 16" >out.txt || fail "group choice failed: $(cat out.txt err.txt)"
  [ "$(grep -c '^item 500 ' out.txt)" = 1 ] || fail "groups offered: $(grep '^item 500' out.txt)"
  expect "dialog refused groupchoice"
  expect "dialog close groupchoice 3"
  blocks <out.txt | grep -E '^(CREATEGROUP|ACTION) ' | tr '\n' ' ' | grep -qx 'CREATEGROUP 1 ACTION 1 ' \
    || fail "group entry: $(blocks <out.txt)"
  # Full options: the script page holds the statement editor; an applied build is stored checked,
  # an incomplete one unchecked, and such a goal stops the save.
  printf '[FULLOPTIONS]\n1\n' >install/editor.ini
  edit --screen "$keldran" "add goal 540000 570000" "panel 17" "panel type 3000 Wait" "panel pick 3160 data=3" \
    "panel press 2600" "panel press 2950.1" "panel press 2600" "stmt set 1 func TimeSinceGoalTriggered" "stmt set 1 first 3" \
    "stmt set 1 op >" "stmt set 1 time 00:00:01" "stmt set 1 conn then" "panel apply" "script 17" \
    "save install/scenario/KeldranWait.ms" "panel 17" "stmt rows" "stmt set 1 conn -" "panel apply" "script 17" \
    "save install/scenario/KeldranBad.ms" >out.txt || fail "script steps failed: $(cat out.txt err.txt)"
  grep '^panel ' out.txt | tr '\n' ' ' | grep -qx 'panel goal 0 1 5 panel goal 1 2 5 panel goal 1 2 5 panel goal 2 3 6 panel goal 2 3 6 ' \
    || fail "script pages: $(grep '^panel ' out.txt)"
  grep -A2 '^script 17 ' out.txt | head -n 3 | tr '\n' '|' | grep -qx 'script 17 1 1 2|IF ( TimeSinceGoalTriggered 3 > 60 ) then|GoalTriggered ENDIF|' \
    || fail "stored script: $(cat out.txt)"
  expect "row 1 - ( TimeSinceGoalTriggered 3 > - 00:00:01 ) then"
  grep '^script 17 ' out.txt | tail -n 1 | grep -qx 'script 17 1 0 2' || fail "incomplete build kept checked: $(cat out.txt)"
  expect "check failed 17"
  expect "box 1598 ok ok"
  [ -e install/scenario/KeldranBad.ms ] && fail "an unchecked goal was saved"
  # Test checks the rows shown without storing them: its messages fill the list under it.
  edit --screen "$keldran" "panel 14" "panel press 2600" "panel press 2600" "panel items 0" "stmt set 1 conn and" \
    "panel press 35000" "panel items 0" "script 14" >out.txt || fail "test button failed: $(cat out.txt err.txt)"
  grep '^item 0 ' out.txt | awk '{print $4}' | tr '\n' ' ' | grep -qx '1458 0 1604 1603 ' || fail "messages: $(grep '^item' out.txt)"
  grep -A1 '^script 14 ' out.txt | tail -n 1 | grep -qx 'IF ( Detect 2 ) then' || fail "Test stored its build: $(cat out.txt)"
  # The rows on the script page are controls: a function configures its row, "and" on the last row
  # adds one, "then" on row 1 asks 919 (No keeps row 2, Yes removes it). A combo's text and button
  # parts share its id, so the second row's value list is 33400.4; the list under the rows is 0.1.
  edit --screen "$keldran" "panel 14" "panel press 2600" "panel press 2600" "panel pick 34000 \"and\"" \
    "panel pick 33100.2 \"UserAction\"" "panel ctl" "panel pick 0.2 \"==\"" "panel pick 33400.4 \"UserOrderedDepth\"" \
    "panel pick 37000.2 \"not\"" "answer no" "panel pick 34000.1 \"then\"" "stmt rows" "panel pick 34000.1 \"and\"" \
    "panel pick 34000.2 \"then\"" "panel apply" "script 14" "panel none" "panel 14" "panel ctl" "answer yes" \
    "panel pick 34000.1 \"then\"" "panel apply" "script 14" >out.txt || fail "row controls failed: $(cat out.txt err.txt)"
  # UserAction shows its operator and value list, and no first list or time; the statement row stays last.
  awk '/^picked 33100.2 / {on = 1; next} /^picked / {on = 0} on && /^ctl /' out.txt | tail -n 8 | awk '{print $2}' \
    | tr '\n' ' ' | grep -qx '37000 33800 33100 0 33400 33900 34000 33700 ' || fail "user action row: $(cat out.txt)"
  expect "box 919 no yes/no"
  expect "row 2 not ( UserAction - == 13704 - ) -"
  grep -A3 '^script 14 ' out.txt | head -n 4 | tr '\n' '|' \
    | grep -qx 'script 14 1 1 3|IF ( Detect 2 ) and|not ( UserAction == ActionFromString "UserOrderedDepth" ) then|GoalTriggered ENDIF|' \
    || fail "picked rows: $(cat out.txt)"
  # Shown again, the rows come back as controls from the stored text; Yes then leaves row 1 alone.
  grep -q '^ctl 33400 combo [0-9]* [0-9]* chosen=105 "UserOrderedDepth"$' out.txt || fail "rows not shown again: $(cat out.txt)"
  expect "box 919 ok yes/no"
  grep -A2 '^script 14 ' out.txt | tail -n 3 | tr '\n' '|' | grep -qx 'script 14 1 1 2|IF ( Detect 2 ) then|GoalTriggered ENDIF|' \
    || fail "row 2 not removed: $(cat out.txt)"
  # A time typed into a row's field is the row's time at once.
  edit --screen "$keldran" "panel 14" "panel press 2600" "panel press 2600" "panel pick 33100 \"TimeSinceGoalTriggered\"" \
    "panel type 38000 00:00:02" "stmt rows" >out.txt || fail "typed time failed: $(cat out.txt err.txt)"
  expect "row 1 - ( TimeSinceGoalTriggered - - - 00:00:02 ) then"
  # The saved goal runs in the game: once, a minute after goal 3, and goals 1-3 as in Keldran.
  [ -x "$bin/simrun" ] || fail "no simrun in $bin"
  for m in Keldran KeldranWait; do
    "$bin/simrun" --root install --fixed-step 50 --mission $m.ms --goals --seconds 200 >run-$m.txt 2>/dev/null \
      || fail "simrun $m failed: $(cat run-$m.txt)"
  done
  grep -qx 'goaldef 4 3 540000.0 570000.0 0.0 0 0 100 0 "Wait"' run-KeldranWait.txt || fail "no goaldef: $(cat run-KeldranWait.txt)"
  diff <(grep -E '^goal(def)? [123] ' run-Keldran.txt) <(grep -E '^goal(def)? [123] ' run-KeldranWait.txt) || fail "goals 1-3 differ"
  three=$(awk '$1 == "goal" && $2 == 3 && $3 == "fired" {print $4}' run-KeldranWait.txt)
  four=$(awk '$1 == "goal" && $2 == 4 && $3 == "fired" {print $4}' run-KeldranWait.txt)
  [ "$(grep -c '^goal 4 fired' run-KeldranWait.txt)" = 1 ] || fail "goal 4 fired not once: $(cat run-KeldranWait.txt)"
  awk -v a="$three" -v b="$four" 'BEGIN {exit !(b - a > 60 && b - a <= 62)}' || fail "goal 4 at $four, goal 3 at $three"
  ;;
goalview)
  # The goal view over Keldran: goal 1 (serial 14) on Haldor (hull 1) with goal 2 under it and goal 3
  # (on Carrow Star, hull 5) under that; a new goal 4 (serial 17) top-level on Carrow Star.
  keldran="open install/scenario/Keldran.ms"
  setup=("$keldran" "add goal 540000 570000" "set 15 parent 1" "set 16 parent 2" "panel 14" "panel pick 4271 data=1"
    "panel 17" "panel pick 4271 data=5" "panel 16" "panel pick 4271 data=5" "panel none")
  edit --screen "${setup[@]}" "cmd 10500" "dialog pick 1000 data=1" "dialog tree 1200" "dialog pick 1000 data=5" \
    "dialog tree 1200" "dialog pick 1000 data=-1" "dialog drag 1200 1 3" "dialog drag 1200 3 0" "dialog tree 1200" \
    "dialog ok" "get 16 parent" "get 15 parent" "get 14 parent" >out.txt || fail "goal view failed: $(cat out.txt err.txt)"
  # Filtered on Haldor: goal 1 and its sub-goals of any hull; not Carrow Star's own top-level goal.
  awk '/^picked 1000 / {n++} n == 1 && /^node /' out.txt | awk '{print $2, $3, $4}' | tr '\n' ' ' \
    | grep -qx '0 0 - 1 1 14 2 2 15 3 3 16 ' || fail "Haldor's goals: $(cat out.txt)"
  awk '/^picked 1000 / {n++} n == 2 && /^node /' out.txt | awk '{print $2, $3, $4}' | tr '\n' ' ' \
    | grep -qx '0 0 - 1 1 17 ' || fail "Carrow Star's goals: $(cat out.txt)"
  # A goal dropped on its own sub-goal is refused with 671; on the root it becomes top-level.
  expect "box 671 ok ok"
  expect "refused 1 3"
  expect "dropped 3 0"
  expect "value 16 parent -1"
  expect "value 15 parent 1"
  expect "value 14 parent -1"
  # Choosing a condition goal shows its name (again in place of a platform) and its points.
  edit --screen "$keldran" "cmd 10500" "dialog choose 1200 1" "dialog ctl" >out.txt || fail "choose failed: $(cat out.txt err.txt)"
  grep '^label 3[23]0 ' out.txt | tr '\n' '|' | grep -qx 'label 320 60 "Name: Find the K7V"|label 320 80 "Name: Find the K7V"|label 320 100 "Points: 500"|' \
    || fail "details: $(grep '^label' out.txt)"
  # A goal whose parent is no goal is not shown; goals whose parents loop stay out and the view opens.
  edit --screen "$keldran" "set 15 parent 99" "set 14 parent 3" "set 16 parent 1" "cmd 10500" "dialog tree 1200" \
    >out.txt || fail "goal view failed: $(cat out.txt err.txt)"
  [ "$(grep -c '^node ' out.txt)" = 1 ] || fail "goals shown: $(grep '^node ' out.txt)"
  ;;
subdepth)
  # A new submarine starts 100 feet down, as the editor keeps depths (negative below the surface),
  # and keeps that depth when it gets its hull, whose keel lies 30 feet down: made by the tool, and
  # by the screen's Sub tool; saved, both play at that depth.
  edit "$area" "add platform 1 100 500000 500000" "add platform 1 -1 510000 500000" list "block 1" >out.txt \
    || fail "adding failed: $(cat out.txt err.txt)"
  [ "$(objects | awk '{print $9}' | tr '\n' ' ')" = "-100 -100 " ] || fail "the tool's depths: $(cat out.txt)"
  expect "POS 500000.000000 500000.000000 -100"
  scen=$(find install -maxdepth 1 -iname scenario | head -1)
  edit --screen "$area" "view 500000,500000 100" "cmd 8100" "click 237 302" "get 1 depth" "panel none" "get 1 depth" \
    "set 1 entity 100" "set 1 driveable 1" "tactic 1 9" "add platform 1 101 510000 500000" "tactic 2 9" list \
    "save $scen/SubDepth.mu" >out.txt || fail "the Sub tool failed: $(cat out.txt err.txt)"
  [ "$(grep '^value 1 depth' out.txt | tr '\n' '|')" = "value 1 depth -100|value 1 depth -100|" ] \
    || fail "the Sub tool's submarine, before and after its panel: $(cat out.txt)"
  [ "$(objects | awk '$3 == 2 {print $9}' | tr '\n' ' ')" = "-100 -100 " ] || fail "the Sub tool's depths: $(cat out.txt)"
  [ "$(grep -c '^POS [0-9.]* [0-9.]* -100$' "$scen/SubDepth.mu")" = 2 ] || fail "the file's depths: $(grep '^POS' "$scen/SubDepth.mu")"
  "$bin/installsettings" install >/dev/null || fail "no settings"
  "$bin/Velmora" --mission SubDepth.mu --fixed-step 1000 --report 20 --frames 25 >play.txt 2>play.err \
    || fail "--mission SubDepth.mu: status $?: $(tail -5 play.err)"
  # Both boats start 100 feet (30.5 m) down, which the report gives them as a height of -21.5 (-0.1
  # with the keel at its 30-foot limit), and the played one's task bar reads that depth at 20 s.
  grep -qx 'taskbar 20.0 [0-9]* [0-9]* 100 [0-9]*' play.txt || fail "the task bar's depth: $(cat play.txt)"
  awk '$1 == "0.0" && $NF ~ /"$/ { ++n; if ($7 > -21 || $7 < -22) bad = bad $0 "\n" }
    END { if (n != 2 || bad != "") { printf "%s", bad; exit 1 } }' play.txt || fail "the boats' depths: $(cat play.txt)"
  ;;
buttons)
  # Each box line names the box's buttons after the answer, which stays the third word: a question
  # (Yes and No) told from a message (OK), whether the document, the screen or its file chooser asks.
  mkdir m
  echo "older" >m/x.mup
  ship=("add platform 2 130 500000 500000")
  edit "$area" "${ship[@]}" "validate 1" "tactic 1 9" "header password abc" "answer no" "save m/x.mu" >out.txt \
    || fail "the document's boxes failed: $(cat out.txt err.txt)"
  [ "$(grep '^box ' out.txt | tr '\n' '|')" = "box 401 ok ok|box 167 no yes/no|" ] || fail "the document's boxes: $(cat out.txt)"
  edit --screen "$area" "${ship[@]}" "validate 1" "tactic 1 6 510000 500000" "answer no" "delete 1" "cmd 41000" \
    "dialog file Skiff" "cmd 41000" "answer no" "dialog file Skiff" >out.txt || fail "the screen's boxes failed: $(cat out.txt err.txt)"
  [ "$(grep '^box ' out.txt | tr '\n' '|')" = "box 401 ok ok|box 390 no yes/no|box 167 no yes/no|" ] \
    || fail "the screen's boxes: $(cat out.txt)"
  [ "$(grep '^box ' out.txt | cut -d' ' -f3 | tr '\n' ' ')" = "ok no no " ] || fail "the answers moved"
  ;;
oldgoal)
  # A version-1 goal names its target by text: names the database has give their records, and each
  # one it lacks a note at the goal, the country's text 1300 with the name in its place.
  scen=$(find install -maxdepth 1 -iname scenario | head -1)
  printf '%s\n' "VERSION 1" "LATLONG 57 5" \
    "GOAL 500000 500000 1000" 'GOALNAME "Found"' 'COUNTRY "Sarnia"' 'CLASS "Brenn"' 'SHIPNAME "Brenn FF-1"' "END" \
    "GOAL 510000 500000 1000" 'GOALNAME "Lost"' 'COUNTRY "Atlantis 100%"' 'CLASS "Nothing"' 'SHIPNAME "Nobody"' "END" \
    >"$scen/old.lgu"
  edit "import $scen/old.lgu" list "block 1" >out.txt || fail "the import failed: $(cat out.txt err.txt)"
  expect "OBJTOPROSECUTEENT 130"
  awk '$1 == "object" && $3 == 7' out.txt >notes.txt
  printf '%s\n' '"Unknown country Atlantis 100%" 509990.0 499990.0' '"Unknown class" 509990.0 499985.0' \
    '"Unknown ship" 509990.0 499980.0' >want.txt
  awk '{ match($0, /"[^"]*"/); name = substr($0, RSTART, RLENGTH); $0 = substr($0, RSTART + RLENGTH)
    print name, $1, $2 }' notes.txt | diff -u want.txt - || fail "the notes: $(cat out.txt)"
  ;;
*) fail "unknown case $case" ;;
esac

case $case in
golden-*)
  name=${case#golden-}
  blocks <out.txt >blocks.txt
  [ -s blocks.txt ] || fail "no blocks: $(cat out.txt err.txt)"
  diff -u "$src/golden/$name.txt" blocks.txt || fail "blocks differ from golden/$name.txt"
  ;;
validate)
  diff -u want.txt checks.txt || fail "checks differ"
  ;;
esac
echo "missionedit $case ok"
