#!/usr/bin/env bash
# The mission selection off-screen on a copy of the sample install, a player named Tester.
#   frontend_run_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE: classchoice (Training, the class box's second boat for Drill's open class, and the mission
# starts with that boat), pictures (the first single mission's depth chart with the player's boat
# in yellow, and the class's picture), save (the escape menu's Save, through the save dialog,
# writes "MISSION 1.mss" of a mission started from the menus with the description typed; the
# saved game, chosen from the Saved list under another seed, starts that mission again with the
# saved seed and boat).
set -u
bin=$1 sample=$2 case=$3
dir=$PWD/frontend_$case
rm -rf "$dir"
mkdir -p "$dir"
cp -r "$sample" "$dir/install"
export VELMORA_SETTINGS=$dir/settings.reg
"$bin/installsettings" "$dir/install" >/dev/null || exit 2
sed -i 's/^\.SkipMovies .*/.SkipMovies  Yes/; s/^\.PlayerName .*/.PlayerName  "Tester"/' "$dir/install/halvorine.ini"
cd "$dir"

click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
shot_frame() { sed -n "s/^screenshot D\/screen$1.bmp frame //p" out.txt; }
# Pixels of a 24-bit bottom-up 800 x 600 screenshot inside (X0, Y0)-(X1, Y1), one "R G B" a line.
pixels() {
  tail -c +55 "$1" | od -An -tu1 -v -w2400 | awk -v x0=$2 -v y0=$3 -v x1=$4 -v y1=$5 '{ y = 600 - NR }
    y >= y0 && y <= y1 { for (x = x0; x <= x1; ++x) print $(3 * x + 3), $(3 * x + 2), $(3 * x + 1) }'
}
run() {
  "$bin/Velmora" "$@" --fixed-step 50 --dump-dir D --events events.txt >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
}
# Platform lines (id record side x y) at 10 s of game time.
platforms_at_10() { grep '^10\.0 [0-9]' "$1" | awk '{print $2, $3, $4, $5, $6}' | sort; }

case $case in
classchoice)
  # Single mission after the logo, Training (Drill alone), the class box's drop button, its second
  # row, OK and the brief's Start.
  { click 22000 690 130; click 24000 90 135; click 25000 760 221; click 26000 600 254; click 28000 700 570; click 30000 700 570; } >events.txt
  run -seed 5 --frames 900 --report 10
  for n in 08 18 15; do [ -n "$(shot_frame $n)" ] || { echo "no screen $n"; cat out.txt; exit 1; }; done
  line=$(grep '^10\.0 1 ' out.txt | head -1)
  [ -n "$line" ] || { echo "no report of the player's boat at 10 s"; cat out.txt; exit 1; }
  # Hull 1 sails as entity record 101, the Sable, not the Haldor the mission names.
  [ "$(echo "$line" | awk '{print $3}')" = 101 ] || { echo "the boat is not the chosen class: $line"; exit 1; }
  echo "$line"
  ;;
pictures)
  # Single mission after the logo: Corran, first by name, is chosen as the screen shows.
  click 22000 690 130 >events.txt
  run --frames 500
  f=D/screen08.bmp
  [ -f "$f" ] || { echo "no screen 8"; cat out.txt; exit 1; }
  # The chart's box at (615, 260), 145 x 145: the yellow mark of the boat, water in several blues.
  yellow=$(pixels "$f" 615 260 759 404 | awk '$1 > 200 && $2 > 180 && $3 < 80' | wc -l)
  blues=$(pixels "$f" 615 260 759 404 | awk '$3 > $1 + 30' | sort -u | wc -l)
  [ "$yellow" -gt 6 ] || { echo "no yellow boat on the chart ($yellow pixels)"; exit 1; }
  [ "$blues" -gt 8 ] || { echo "no depth shading on the chart ($blues blues)"; exit 1; }
  # The class's picture at (486, 86), 283 x 94: a picture, not the empty recess.
  colours=$(pixels "$f" 486 86 768 179 | sort -u | wc -l)
  [ "$colours" -gt 20 ] || { echo "no class picture ($colours colours)"; exit 1; }
  echo "chart yellow $yellow blues $blues, class picture colours $colours"
  ;;
save)
  # Corran from the menus (seed 5), Escape at 35 s, Save (400, 330); the save dialog offers
  # "MISSION 1.mss": a description typed into its box (400, 383), then OK (494, 477).
  { click 22000 690 130; click 24000 700 570; click 26000 700 570; echo "35000 key Escape"; click 36000 400 330; click 37000 400 383
    echo "37500 text Before the strait"; click 38500 494 477; } >events.txt
  run -seed 5 --frames 900 --debugoutput
  saved=$(find install -iname 'MISSION 1.mss' | head -1)
  [ -n "$saved" ] || { echo "no MISSION 1.mss"; grep -i save err.txt; exit 1; }
  header() { od -An -t"$2" -v -j "$1" -N "$3" "$saved" | tr -s ' ' | sed 's/^ //'; }
  [ "$(header 0 d4 4)" = 29 ] || { echo "not a saved game's header"; exit 1; }
  [ "$(dd if="$saved" bs=1 skip=772 count=9 2>/dev/null)" = Corran.ms ] || { echo "the header does not name Corran.ms"; exit 1; }
  [ "$(dd if="$saved" bs=1 skip=4 count=18 2>/dev/null | tr -d '\0')" = "Before the strait" ] || { echo "the description typed is not in the header"; exit 1; }
  [ "$(header 1032 d4 4)" = 5 ] || { echo "the header's seed is not 5"; exit 1; }
  [ "$(header 1560 x2 2)" = 25e0 ] || { echo "no marker after the header"; exit 1; }
  # The state block's game time: the mission ran about 8 s when it was saved.
  time=$(od -An -tf8 -j $((1562 + 272)) -N 8 "$saved" | tr -d ' ')
  awk -v t="$time" 'BEGIN { exit !(t > 3 && t < 20) }' || { echo "game time $time in the save"; exit 1; }
  # The engine's world follows, then two markers end the file.
  size=$(stat -c %s "$saved")
  [ "$size" -gt $((1560 + 2 + 840 + 2 + 1000)) ] || { echo "no engine world in the save ($size bytes)"; exit 1; }
  [ "$(header $((size - 4)) x2 4)" = "25e0 25e0" ] || { echo "the save does not end with two markers"; exit 1; }
  # Under seed 9: Single mission, Saved (90, 245), the first save (300, 96), OK: straight into
  # the mission, which is Corran under seed 5 again.
  rm -rf D
  { click 22000 690 130; click 24000 90 245; click 25000 300 96; click 26000 700 570; } >events.txt
  run -seed 9 --frames 800 --report 10 --debugoutput
  [ -n "$(shot_frame 15)" ] || { echo "the saved game did not start"; cat out.txt; exit 1; }
  grep -q "Saved game MISSION 1.mss: Corran.ms with seed 5, boat 1 as 101" err.txt || { echo "the save was not read:"; grep -i saved err.txt; exit 1; }
  [ -z "$(shot_frame 18)" ] || { echo "a saved game went through the briefing"; exit 1; }
  platforms_at_10 out.txt >game.txt
  "$bin/simrun" --mission Corran.ms --root install --seed 5 --seconds 10 --every 10 >simrun_out.txt
  platforms_at_10 simrun_out.txt >simrun.txt
  [ -s game.txt ] && [ -s simrun.txt ] || { echo "no report at 10 s"; cat out.txt; exit 1; }
  awk 'NR == FNR { r[$1] = $2 " " $3; x[$1] = $4; y[$1] = $5; next }
       !($1 in r) || r[$1] != $2 " " $3 || (x[$1] - $4) ^ 2 + (y[$1] - $5) ^ 2 > 1 { bad = 1; print "differs from simrun:", $0 } END { exit bad }' game.txt simrun.txt || exit 1
  echo "saved $size bytes at $time s; restarted as simrun places Corran under seed 5"
  ;;
*)
  echo "unknown case $case"
  exit 2
  ;;
esac
