#!/usr/bin/env bash
# The loading bar while a mission loads, off-screen on a copy of the sample install.
#   progress_run_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE: box (a box shown as a mission the menus start begins to load takes the scripted Return,
# and the mission loads).
set -u
bin=$1 sample=$2 case=$3
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/tools/test-install.sh" "$bin" "$sample" "progress_$case"
fresh_install
cd "$dir"

case $case in
box)
  # Corran as the frontend case starts it, with the progress screen's background gone from the
  # archive "shared": the box that says so shows as the load begins, Return answers it, and the
  # mission loads and shows.
  "$bin/archive" extract install/graphics/shared.ndx shared >/dev/null || exit 2
  rm shared/Progress_BKG.bmp
  "$bin/archive" create install/graphics/shared.ndx shared >/dev/null || exit 2
  sed -i 's/^\.PlayerName .*/.PlayerName  "Tester"/' install/halvorine.ini
  click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
  { click 22000 690 130; click 24000 700 570; click 26000 700 570; echo "30000 key Return"; } >events.txt
  timeout 120 "$bin/Velmora" --frames 800 --fixed-step 50 --dump-dir D --events events.txt >out.txt 2>err.txt
  status=$?
  [ $status = 0 ] || { echo "status $status"; tail -20 err.txt; exit 1; }
  box=$(sed -n 's/^screenshot D\/screen21.bmp frame //p' out.txt) shown=$(sed -n 's/^screenshot D\/screen15.bmp frame //p' out.txt)
  [ -n "$box" ] || { echo "no box over the progress screen:"; cat out.txt; exit 1; }
  [ -n "$shown" ] && [ "$shown" -gt "$box" ] || { echo "the mission did not show after the box: the box took no answer"; cat out.txt; exit 1; }
  echo "the box at frame $box, the mission at frame $shown"
  ;;
*)
  echo "unknown case $case"
  exit 2
  ;;
esac
