#!/usr/bin/env bash
# The task bar's panel buttons clicked as a player clicks them, off-screen on a copy of the sample
# install.
#   taskbar_run_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE: groups (from the main menu into Skerry Sound, a click on Grp opens the group panel with
# its eight pictures and no error box; a click on its Sonar button then shows the sonar station),
# orders (in Skerry, M01 designated to external tube 1 on the target display, a click on Ord
# opens the orders menu on the task bar, the pointer on "Fire tube" opens its tube entry, and a
# click on that entry launches the torpedo), decoys (the orders menu offers the countermeasures of
# the sample load).
set -u
bin=$1 sample=$2 case=$3
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/tools/test-install.sh" "$bin" "$sample" "taskbar_$case"
fresh_install
cd "$dir"

click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
run() {
  rm -rf D
  "$bin/Velmora" "$@" --fixed-step 50 --dump-dir D --events events.txt --debugoutput >out.txt 2>err.txt ||
    { echo "status $?"; tail -20 err.txt; exit 1; }
}
# How many pixels of a box are of the menus' text colour (amber: red high, blue low).
amber() {
  for y in $(seq "$3" "$5"); do for x in $(seq "$2" "$4"); do echo "$x $y"; done; done | pixels "$1" |
    awk '$3 > 180 && $4 > 140 && $5 < 150 { ++n } END { print n + 0 }'
}

case $case in
groups)
  # The logo, Single mission, Skerry Sound, OK and the brief's Start, as a new player goes; Grp
  # at 14 s, a picture of the panel at 15 s; Sonar at 16 s.
  sed -i 's/^\.PlayerName .*/.PlayerName  ""/' install/halvorine.ini
  { echo "2000 key Space"; echo "3000 key Space"
    click 5000 690 130; click 7000 300 216; click 9000 700 570; click 11000 700 570; click 14000 25 575; } >events.txt
  run --frames 300
  grep -q "^screenshot D/screen15.bmp" out.txt || { echo "the mission did not start"; cat out.txt; exit 1; }
  if grep -E "Dib Util|could not be loaded" err.txt; then echo "a group picture did not load"; exit 1; fi
  # Eight buttons of 70 x 46 over the left edge, their foot on the task bar (y 550): each row
  # differs from the station under it, and the rows differ from one another.
  cp D/last.bmp open.bmp
  { echo "2000 key Space"; echo "3000 key Space"
    click 5000 690 130; click 7000 300 216; click 9000 700 570; click 11000 700 570; } >events.txt
  run --frames 300
  cp D/last.bmp closed.bmp
  declare -A seen=()
  for k in 0 1 2 3 4 5 6 7; do
    y=$((550 - 46 * (8 - k)))
    a=$(box_sum open.bmp 4 $((y + 8)) 65 $((y + 38))) b=$(box_sum closed.bmp 4 $((y + 8)) 65 $((y + 38)))
    [ "$a" != "$b" ] || { echo "no group button in row $k (y $y)"; exit 1; }
    seen[$a]=1
  done
  [ ${#seen[@]} = 8 ] || { echo "only ${#seen[@]} different group buttons"; exit 1; }
  # The panel's Sonar button (the second row) shows the sonar station.
  { echo "2000 key Space"; echo "3000 key Space"
    click 5000 690 130; click 7000 300 216; click 9000 700 570; click 11000 700 570; click 14000 25 575
    click 16000 35 $((550 - 46 * 7 + 23)); } >events.txt
  run --frames 360
  a=$(box_sum D/last.bmp 0 0 799 540) b=$(box_sum closed.bmp 0 0 799 540)
  [ "$a" != "$b" ] || { echo "the Sonar button showed no other station"; exit 1; }
  if grep -E "Dib Util|could not be loaded" err.txt; then echo "a picture did not load"; exit 1; fi
  echo "eight group buttons over the task bar; Sonar switched the station"
  ;;
orders)
  # M01 designated to external tube 1 at 2 s (the target display's contact list and EXT 1), Ord
  # at 8 s, the pointer on the root's first item ("Fire tube", above Navigate, Masts and
  # Countermeasures) at 9 s, its entry at 10 s.
  { click 8000 60 575; echo "9000 move 40 474"; } >events.txt
  run --mission Skerry.ms --select 2,9090,14198,2 --press 3,9090,14103,0 --frames 196
  # The menu stands on the task bar at the left, its amber texts over the station.
  [ "$(amber D/last.bmp 0 470 120 548)" -gt 60 ] || { echo "no orders menu over the task bar"; exit 1; }
  [ "$(amber D/last.bmp 85 464 300 484)" -gt 60 ] || { echo "no tube entry beside Fire tube"; exit 1; }
  { click 8000 60 575; echo "9000 move 40 474"; click 10000 180 474; } >events.txt
  run --mission Skerry.ms --select 2,9090,14198,2 --press 3,9090,14103,0 --frames 1000 --combat-log
  read -r _ t torpedo _ < <(grep '^launch ' out.txt)
  [ -n "${torpedo:-}" ] || { echo "the tube's entry launched nothing"; grep -i -e tube -e crew err.txt | tail; exit 1; }
  [ "$(amber D/last.bmp 0 470 120 548)" -lt 10 ] || { echo "the orders menu stayed open"; exit 1; }
  echo "the orders menu's tube entry launched $torpedo at $t s"
  ;;
decoys)
  # Ord at 8 s in Skerry, nothing designated: Navigate, Masts and Countermeasures stand on the task
  # bar (the sample load's noisemakers and bubble decoys); the pointer on Countermeasures at 9 s
  # opens its deep and shallow launches beside it.
  { click 8000 60 575; echo "9000 move 40 537"; } >events.txt
  run --mission Skerry.ms --frames 196
  [ "$(amber D/last.bmp 5 488 75 502)" -gt 30 ] || { echo "no third root item above Masts: no Countermeasures"; exit 1; }
  [ "$(amber D/last.bmp 140 500 260 548)" -gt 60 ] || { echo "no countermeasure launches beside Countermeasures"; exit 1; }
  echo "the orders menu offers the sample load's countermeasures"
  ;;
*) echo "unknown case $case"; exit 2 ;;
esac
echo "taskbar $case ok"
