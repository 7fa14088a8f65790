#!/usr/bin/env bash
# The main menu off-screen on a copy of the sample install, every frame drawn 50 ms apart: the
# pointer rests on Single mission from 22 s on.
#   mainmenu_run_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE fade3d: through the renderer, half a second later the submarine picture stands half faded
# in under the sonar ring, and two seconds later at full strength, where it stays; flat2d: with
# Disable3D the same hover shows the picture at once, whole and without a ring; name: a name typed
# into a fresh install's box is the player's whole name.
set -u
bin=$1 sample=$2 case=$3
source "$(dirname "$0")/../../tools/test-install.sh" "$bin" "$sample" "mainmenu_$case"
fresh_install
cd "$dir"
echo "22000 move 690 130" >events.txt

# run NAME FRAMES [CONFIG LINE]: the game to that frame; D_NAME/last.bmp is its last frame and
# D_NAME/screen03.bmp the menu's first, before the hover.
run() {
  local name=$1 frames=$2
  "$bin/Velmora" --frames "$frames" --fixed-step 50 --draw-all --dump-dir "D_$name" --events events.txt >"$name.txt" 2>"$name.err" ||
    { echo "$name: status $?"; tail -20 "$name.err"; exit 1; }
  for f in "D_$name/screen03.bmp" "D_$name/last.bmp"; do
    [ "$(stat -c %s "$f" 2>/dev/null)" = 1440054 ] || { echo "$f is missing or not 1,440,054 bytes"; cat "$name.txt"; exit 1; }
  done
}
# The colour of one pixel: "R G B".
colour() { echo "$2 $3" | pixels "$1" | awk '{print $3, $4, $5}'; }
# The largest difference of the channels of two colours.
apart() { awk -v a="$1" -v b="$2" 'BEGIN { split(a, p); split(b, q); m = 0
  for (i = 1; i <= 3; ++i) { d = p[i] - q[i]; if (d < 0) d = -d; if (d > m) m = d }; print m }'; }
# The most that the sum of the channels grew from one picture to the other along the row y = 400
# from x = 440 to 560, where the ring crosses it half a second after it started (its centre lies
# at about (224, 334)), clear of the buttons.
brightened() {
  local probes
  probes=$(for x in $(seq 440 4 560); do echo "$x 400"; done)
  paste <(pixels "$1" <<<"$probes") <(pixels "$2" <<<"$probes") |
    awk '{ d = $8 + $9 + $10 - $3 - $4 - $5; if (d > m) m = d } END { print m + 0 }'
}

# A point of the submarine's hull in its picture at (70, 180), and one inside the ring over the
# background.
hull="215 290" inside="330 240"

case $case in
fade3d)
  run mid 451
  run full 491
  sea=$(colour D_mid/screen03.bmp $hull) mid=$(colour D_mid/last.bmp $hull) full=$(colour D_full/last.bmp $hull)
  echo "hull: background $sea, half a second $mid, two seconds $full"
  [ "$(apart "$sea" "$full")" -ge 40 ] || { echo "the whole picture is not on the hull point"; exit 1; }
  # Half faded: clearly apart from both the background and the whole picture.
  [ "$(apart "$mid" "$sea")" -ge 12 ] && [ "$(apart "$mid" "$full")" -ge 12 ] || { echo "the picture is not half faded in"; exit 1; }
  ring=$(brightened D_mid/screen03.bmp D_mid/last.bmp) after=$(brightened D_mid/screen03.bmp D_full/last.bmp)
  echo "the ring's row brightened by $ring half a second in, by $after two seconds in"
  [ "$ring" -ge 300 ] || { echo "no bright ring"; exit 1; }
  [ "$after" -le 12 ] || { echo "the ring did not end"; exit 1; }
  [ "$(apart "$(colour D_mid/last.bmp $inside)" "$(colour D_mid/screen03.bmp $inside)")" -le 40 ] ||
    { echo "the ring's middle covers the menu"; exit 1; }
  # At full strength it stays: a second later still the same.
  run stay 511
  [ "$(apart "$(colour D_stay/last.bmp $hull)" "$full")" -le 2 ] || { echo "the whole picture did not stay"; exit 1; }
  ;;
flat2d)
  sed -i 's/^\.Disable3D .*/.Disable3D  Yes/' install/halvorine.ini
  grep -q '^\.Disable3D  Yes' install/halvorine.ini || { echo "no Disable3D line"; exit 1; }
  run flat 451
  sea=$(colour D_flat/screen03.bmp $hull) shown=$(colour D_flat/last.bmp $hull)
  echo "hull: background $sea, half a second after the hover $shown"
  [ "$(apart "$sea" "$shown")" -ge 40 ] || { echo "the picture is not shown whole"; exit 1; }
  [ "$(brightened D_flat/screen03.bmp D_flat/last.bmp)" -le 6 ] || { echo "a ring in 2D"; exit 1; }
  ;;
name)
  # A fresh install: the box shows the prompt; a click on it and a typed name, then Single
  # mission, make exactly the typed player.
  grep -q '^\.PlayerName  "Ilse' install/halvorine.ini && { echo "the install names the player already"; exit 1; }
  printf '%s\n' "22000 move 640 39" "22050 down 640 39" "22100 up 640 39" "22300 text Ilse Varn" \
    "22800 move 690 130" "22850 down 690 130" "22900 up 690 130" >events.txt
  run name 470
  grep -q '^\.PlayerName  "Ilse Varn"' install/halvorine.ini ||
    { echo "not the typed player: $(grep PlayerName install/halvorine.ini)"; exit 1; }
  ;;
*)
  echo "unknown case $case"
  exit 2
  ;;
esac
