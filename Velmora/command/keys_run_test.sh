#!/bin/bash
# Keys as a player presses them in Skerry, off-screen on a copy of the sample install; after each
# key the screenshot key D shows which screen is up.
#   keys_run_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE: hotkeys (the default bindings: F1 a station, F7 the chart, P pauses from a station),
# menukeys (after an item of the chart's own-ship menu is chosen, F1, F7 and D still reach the
# game).
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" "keys_$3"
case=$3
fresh_install
cd "$dir"
click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
run() {
  rm -rf D dump*.bmp
  "$bin/Velmora" --mission Skerry.ms --fixed-step 50 --dump-dir D --events events.txt --frames "$1" >out.txt 2>err.txt ||
    { echo "status $?"; tail -20 err.txt; exit 1; }
}
# What the screenshot taken at MS shows: "chart" when the navigation chart's blue water fills a
# patch left of the centre, "station" otherwise, "none" without a screenshot.
shows() {
  local f
  f=$(printf 'dump%08d.bmp' "$1")
  [ -f "$f" ] || { echo none; return; }
  for x in 150 200 250; do echo "$x 450"; done | pixels "$f" |
    awk '{ if ($5 > 80 && $3 < 40) n++ } END { print (n == 3) ? "chart" : "station" }'
}
# Checks a table of "MS WANTED" lines against the screenshots.
expect() {
  local ms want got bad=0
  while read -r ms want; do
    got=$(shows "$ms")
    echo "at $ms ms: $got"
    [ "$got" = "$want" ] || { echo "  wanted $want"; bad=1; }
  done
  [ $bad = 0 ] || exit 1
}
game_time() { awk '$1 == "frames" { print $NF }' out.txt; }

case $case in
hotkeys)
  printf '%s\n' "15000 key F1" "16000 key D" "17000 key F7" "18000 key D" "19000 key F1" "20000 key D" >events.txt
  run 500
  expect <<'T'
16000 station
18000 chart
20000 station
T
  running=$(game_time)
  # P pauses from a station, not only from the chart: the game time stops there.
  printf '%s\n' "15000 key F1" "16000 key P" >events.txt
  run 500
  paused=$(game_time)
  echo "game time at the end: $running running, $paused with P pressed at 16 s"
  awk -v r="$running" -v p="$paused" 'BEGIN { exit !(r - p > 5) }' || { echo "P did not pause the game"; exit 1; }
  ;;
menukeys)
  # The own ship at the chart's centre, right-clicked; its menu's "Show trail" row chosen.
  { echo "15000 key F7"; echo "17000 move 400 300"; echo "17050 rdown 400 300"; echo "17100 rup 400 300"
    click 17500 430 344; echo "19000 key F1"; echo "20000 key D"; echo "21000 key F7"; echo "21500 key D"; } >events.txt
  run 460
  expect <<'T'
20000 station
21500 chart
T
  ;;
esac
