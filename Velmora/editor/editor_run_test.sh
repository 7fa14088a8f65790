#!/usr/bin/env bash
# The mission editor off-screen on a copy of the sample install.
#   editor_run_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE: start (--screen 10: the world overview in the map with land and sea, the menu bar), alone
# (--screen 7 refused), area (a right click on the overview, OK, a submarine placed by its tool
# button), open (--editor-open: the mission survives the screen's first load; File > Open on the
# shown screen shows the same tree), frontend (the main menu's button opens the editor; MissionOps > Exit returns to the menu
# and the screen is destroyed afterwards).
set -u
bin=$1 sample=$2 case=$3
dir=$PWD/editor_$case
rm -rf "$dir"
mkdir -p "$dir"
cp -r "$sample" "$dir/install"
export VELMORA_SETTINGS=$dir/settings.reg
"$bin/installsettings" "$dir/install" >/dev/null || exit 2
[ -f "$dir/install/halvorine.ini" ] && sed -i 's/^\.SkipMovies .*/.SkipMovies  Yes/' "$dir/install/halvorine.ini"
cd "$dir"

# Pixels of the editor map's rectangle (20, 85) to (454, 519) of an 800 x 600 screenshot that are
# sea (blue well above red and green) and land (green or brown above blue).
map_pixels() {
  tail -c +55 "$1" | od -An -tu1 -v -w2400 | awk 'NR >= 81 && NR <= 515 {
    for (x = 21; x <= 455; ++x) { b = $(3 * x - 2); g = $(3 * x - 1); r = $(3 * x);
      if (b > r + 30 && b > g + 30) ++sea; else if ((g > b + 10 || r > b + 10) && g > 40) ++land } }
    END { print sea + 0, land + 0 }'
}
# White title text on the menu bar (15, 60 to 480, 94) and the light face of the first tool button
# (480, 545) in the first frame of the screen: rows count up from the picture's bottom.
control_pixels() {
  tail -c +55 "$1" | od -An -tu1 -v -w2400 | awk 'NR >= 510 && NR <= 538 { for (x = 21; x <= 470; ++x) {
      b = $(3 * x - 2); g = $(3 * x - 1); r = $(3 * x); if (r > 200 && g > 200 && b > 200) ++bar } }
    NR >= 22 && NR <= 53 { for (x = 485; x <= 535; ++x) {
      b = $(3 * x - 2); g = $(3 * x - 1); r = $(3 * x); if (r > 120 && g > 120 && b > 120) ++tool } }
    END { print bar + 0, tool + 0 }'
}
run() {
  "$bin/Velmora" "$@" --fixed-step 50 --dump-dir D --editor-log >out.txt 2>err.txt
}

case $case in
start)
  : >events.txt
  run --screen 10 --frames 40 --events events.txt || { echo "status $?"; cat err.txt; exit 1; }
  [ "$(stat -c %s D/screen10.bmp 2>/dev/null)" = 1440054 ] || { echo "no screen10.bmp"; cat out.txt err.txt; exit 1; }
  read -r sea land < <(map_pixels D/screen10.bmp)
  [ "$sea" -gt 20000 ] && [ "$land" -gt 500 ] || { echo "the map shows $sea sea and $land land pixels"; exit 1; }
  read -r bar tool < <(control_pixels D/screen10.bmp)
  [ "$bar" -gt 100 ] && [ "$tool" -gt 500 ] || { echo "the first frame shows $bar title and $tool tool button pixels"; exit 1; }
  grep -q '^editor end objects 0 modified 0 file ""' out.txt || { echo "no end line:"; cat out.txt; exit 1; }
  ;;
alone)
  "$bin/Velmora" --screen 7 --frames 20 --fixed-step 50 >out.txt 2>err.txt
  status=$?
  [ $status -eq 1 ] || { echo "status $status, wanted 1"; exit 1; }
  grep -q "screen: 7 cannot start alone" err.txt || { echo "no refusal:"; cat err.txt; exit 1; }
  ;;
area)
  # A right click in the overview's middle, OK with Return; the submarine tool, a click on the map.
  printf '%s\n' "1000 move 237 302" "1050 rdown 237 302" "1100 rup 237 302" "1600 key Return" \
    "3000 move 509 563" "3050 down 509 563" "3100 up 509 563" "3500 move 237 302" "3550 down 237 302" "3600 up 237 302" >events.txt
  run --screen 10 --frames 120 --events events.txt || { echo "status $?"; cat err.txt; exit 1; }
  grep -q '^editor area ' out.txt || { echo "no area was loaded:"; cat out.txt; exit 1; }
  grep -q '^editor mapview ' out.txt || { echo "no map view after the area:"; cat out.txt; exit 1; }
  grep -q '^editor command 8100' out.txt || { echo "the tool button sent nothing:"; cat out.txt; exit 1; }
  grep -q '^editor end objects 1 modified 1' out.txt || { echo "no submarine placed:"; cat out.txt; exit 1; }
  # The closing list, as the editor tool's, just before the end line: the submarine where it was clicked.
  grep -B1 '^editor end ' out.txt | head -1 | grep -qE '^object 1 2 [0-9]+ 0 "Submarine" [0-9.]+ [0-9.]+ 100 10 0 23[6-8] 30[1-3] 1$' \
    || { echo "no object line before the end line:"; cat out.txt; exit 1; }
  ;;
open)
  # The mission opens before the screen loads its bitmaps; that load keeps it and reloads its area.
  : >events.txt
  run --screen 10 --editor-open Keldran.ms --frames 40 --events events.txt || { echo "status $?"; cat err.txt; exit 1; }
  [ "$(grep -c '^editor area 57.0000 5.0000' out.txt)" = 2 ] || { echo "the area was not loaded and kept:"; cat out.txt; exit 1; }
  grep -q '^editor end objects 16 modified 0 file ".*Keldran.ms"' out.txt || { echo "the mission was lost:"; cat out.txt; exit 1; }
  mv D/last.bmp started.bmp
  # Mission > Open, the name typed into the chooser, OK: the tree column (497-775 x 142-510) as the
  # start's open shows it, so it lists Keldran's platforms and goals with their icons.
  printf '%s\n' "1000 move 57 76" "1050 down 57 76" "1100 up 57 76" "1500 move 57 120" "1550 down 57 120" "1600 up 57 120" \
    "2000 move 400 434" "2050 down 400 434" "2100 up 400 434" "2200 text Keldran.ms" "2500 move 539 487" "2550 down 539 487" \
    "2600 up 539 487" >events.txt
  run --screen 10 --frames 80 --events events.txt || { echo "status $?"; cat err.txt; exit 1; }
  grep -q '^editor end objects 16 modified 0 file ".*Keldran.ms"' out.txt || { echo "File > Open did not open it:"; cat out.txt; exit 1; }
  tree_rows() { tail -c +55 "$1" | od -An -tu1 -v -w2400 | awk 'NR >= 90 && NR <= 458 {
      for (i = 3 * 497 + 1; i <= 3 * 776; ++i) printf "%s ", $i; print "" }' | md5sum; }
  [ "$(tree_rows D/last.bmp)" = "$(tree_rows started.bmp)" ] || { echo "the tree after File > Open is not the mission's"; exit 1; }
  ;;
frontend)
  # The logo clicked away, the main menu's Mission editor button, then MissionOps > Exit.
  printf '%s\n' "1000 down 400 300" "1050 up 400 300" "3000 move 565 281" "3050 down 565 281" "3100 up 565 281" \
    "6000 move 57 76" "6050 down 57 76" "6100 up 57 76" "6500 move 48 246" "6550 down 48 246" "6600 up 48 246" >events.txt
  run -skipopening -name Tester --frames 300 --events events.txt || { echo "status $?"; cat err.txt; exit 1; }
  [ "$(stat -c %s D/screen10.bmp 2>/dev/null)" = 1440054 ] || { echo "no screen10.bmp"; cat out.txt; exit 1; }
  read -r sea land < <(map_pixels D/screen10.bmp)
  [ "$sea" -gt 20000 ] && [ "$land" -gt 500 ] || { echo "the map shows $sea sea and $land land pixels"; exit 1; }
  # Exit shows the main menu; the screen goes after its command, when the main window's message
  # comes (its last line is printed as it is destroyed).
  sed -n '/^editor command 51000/,$p' out.txt | grep -v '^screenshot' | head -3 >exit.txt
  [ "$(sed -n 3p exit.txt)" = "editor screen 3" ] || { echo "Exit did not return to the menu:"; cat out.txt; exit 1; }
  grep -q '^editor end objects 0 modified 0' out.txt || { echo "screen 10 was not destroyed:"; cat out.txt; exit 1; }
  ;;
*) echo "unknown case $case"; exit 2 ;;
esac
echo "editor $case ok"
