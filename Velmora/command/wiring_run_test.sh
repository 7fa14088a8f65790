#!/usr/bin/env bash
# What the game hands its stations and screens, seen in a run of Velmora off-screen on a copy of
# the sample install.
#   wiring_run_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE: crewtips (the target display's crew switch shows the tip of its state, with the crew on
# and off; the broadband sonar's switch shows its state's picture), layerkeys (the truth key
# pressed over the target display, and only there among the stations, reaches the chart), listener (the sound
# listener stands at the own ship, and at the entity viewer's camera while the viewer shows).
set -u
bin=$1 sample=$2 case=$3
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/tools/test-install.sh" "$bin" "$sample" "wiring_$case"
fresh_install
cd "$dir"

run() {
  rm -rf D
  "$bin/Velmora" "$@" --fixed-step 50 --dump-dir D --debugoutput >out.txt 2>err.txt ||
    { echo "status $?"; tail -20 err.txt; exit 1; }
}
# How many pixels of a box (x0 y0 x1 y1) of SHOT are of the host's tool-tip background (pale yellow).
tip_pixels() {
  for y in $(seq "$3" "$5"); do for x in $(seq "$2" "$4"); do echo "$x $y"; done; done | pixels "$1" |
    awk '$3 > 235 && $4 > 235 && $5 > 200 && $5 < 235 { ++n } END { print n + 0 }'
}

case $case in
crewtips)
  # The target display (F4), the pointer resting on its crew switch until the tip shows.
  printf '%s\n' "3000 key F4" "4000 move 235 42" "4100 move 236 43" >events.txt
  run --mission Keldran.ms --events events.txt --frames 160 --draw-all
  cp D/last.bmp on.bmp
  run --mission Keldran.ms --events events.txt --frames 160 --draw-all --crew firecontrol,off
  cp D/last.bmp off.bmp
  on=$(tip_pixels on.bmp 100 40 700 120) off=$(tip_pixels off.bmp 100 40 700 120)
  [ "$on" -gt 200 ] && [ "$off" -gt 200 ] || { echo "no tip over the crew switch ($on, $off)"; exit 1; }
  # "Fire-control crew on: the crew sets the presets" is longer than the off text.
  [ "$on" -gt "$off" ] || { echo "the tip does not follow the crew ($on on, $off off)"; exit 1; }
  # The broadband sonar (F2): its crew switch at (100, 15) shows the crew's setting.
  printf '%s\n' "3000 key F2" >events.txt
  run --mission Keldran.ms --events events.txt --frames 100
  a=$(box_sum D/last.bmp 100 15 219 35)
  run --mission Keldran.ms --events events.txt --frames 100 --crew sonar,off
  b=$(box_sum D/last.bmp 100 15 219 35)
  [ "$a" != "$b" ] || { echo "the sonar's crew switch looks the same with the crew on and off"; exit 1; }
  echo "crew tips $on and $off pixels; the sonar switch follows its crew"
  ;;
layerkeys)
  # The truth key (1036) toggles the chart's truth layer over the target display (group hotkey
  # 1047), not over ship control (1044); the chart (1100) then lists what it shows.
  objects() { run --mission Keldran.ms "$@" --order 3,1100,0 --nav-report 5 --frames 200; grep -c '^navobj ' out.txt; }
  target=$(objects --order 1,1047,0) toggled=$(objects --order 1,1047,0 --order 2,1036,0)
  helm=$(objects --order 1,1044,0) pressed=$(objects --order 1,1044,0 --order 2,1036,0)
  [ "$toggled" != "$target" ] || { echo "the truth key over the target display did not reach the chart ($target objects)"; exit 1; }
  [ "$pressed" = "$helm" ] || { echo "the truth key reached the chart over ship control ($helm, $pressed)"; exit 1; }
  echo "chart objects over the target display $target, with the truth key $toggled; over ship control $helm either way"
  ;;
listener)
  # The own ship's place without a 3D view; the entity viewer following platform 6 (Mira, some
  # miles off) puts the listener at its camera, and the loops heard are those near it.
  run --mission Keldran.ms --report 10 --sound-report 10 --frames 400
  own=$(awk '$1 == "listener" && $2 == 10 { print $3, $4; exit }' out.txt)
  ship=$(awk '$1 == "10.0" && $2 == 1 { print $5, $6; exit }' out.txt)
  [ -n "$own" ] && [ -n "$ship" ] || { echo "no listener or own ship line"; head out.txt; exit 1; }
  run --mission Keldran.ms --view entity --follow 6 --report 10 --sound-report 10 --frames 400
  viewed=$(awk '$1 == "listener" && $2 == 10 { print $3, $4; exit }' out.txt)
  camera=$(awk '$1 == "camera" && $2 == 10 { print $3, $4; exit }' out.txt)
  [ -n "$viewed" ] && [ -n "$camera" ] || { echo "no listener or camera line with the viewer"; exit 1; }
  awk -v o="$own" -v s="$ship" -v v="$viewed" -v c="$camera" 'BEGIN {
    split(o, O); split(s, S); split(v, V); split(c, C)
    atShip = (O[1] - S[1]) ^ 2 + (O[2] - S[2]) ^ 2 < 50 ^ 2
    atCamera = (V[1] - C[1]) ^ 2 + (V[2] - C[2]) ^ 2 < 50 ^ 2
    away = (V[1] - S[1]) ^ 2 + (V[2] - S[2]) ^ 2 > 1000 ^ 2
    exit !(atShip && atCamera && away) }' ||
    { echo "listener $own by the own ship $ship; with the viewer $viewed by its camera $camera"; exit 1; }
  echo "listener at the own ship $own; with the viewer at $viewed by its camera $camera"
  ;;
*) echo "unknown case $case"; exit 2 ;;
esac
echo "wiring $case ok"
