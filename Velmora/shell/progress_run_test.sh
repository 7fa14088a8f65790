#!/usr/bin/env bash
# The loading bar while a mission loads, off-screen on a copy of the sample install.
#   progress_run_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE: load (Skerry from the command line in a 5-frame run, which ends before the load: the bar
# through the terrain's steps to 72 percent, a step per station entry, one for the buttons and one
# for the chart, full before the mission shows; the run still ends), sizes (the bar inside its
# frame at 640 x 480, 800 x 600 and 1024 x 768), box (a box shown as a mission the menus start
# begins to load takes the scripted Return, and the mission loads).
set -u
bin=$1 sample=$2 case=$3
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/tools/test-install.sh" "$bin" "$sample" "progress_$case"
fresh_install
cd "$dir"

# The bar on its middle row of a 24-bit screenshot: "LEFT RIGHT FILLED", the first and last
# pixel of the bar (red above blue: the background is blue) and the last of its filled part (red
# above 100); "- - -" without one.
bar_row() {
  local w h y
  w=$(od -An -tu4 -j 18 -N 4 "$1" | tr -d ' ') h=$(od -An -tu4 -j 22 -N 4 "$1" | tr -d ' ')
  y=$((300 * h / 600))
  od -An -tu1 -v -w$((3 * w)) -j $((54 + (h - 1 - y) * 3 * w)) -N $((3 * w)) "$1" |
    awk -v w="$w" '{ for (x = 0; x < w; ++x) { b = $(3 * x + 1); r = $(3 * x + 3)
        if (r > b + 8) { if (left == "") left = x; right = x } if (r > 100) filled = x } }
      END { print (left == "" ? "-" : left), (right == "" ? "-" : right), (filled == "" ? "-" : filled) }'
}

# The bar of a screenshot WIDTH wide stands where the 800 x 600 design puts it, scaled, and is
# filled to PERCENT.
check_bar() {
  local file=$1 width=$2 percent=$3 left right filled
  read -r left right filled < <(bar_row "$file")
  [ "$left" != - ] && [ "$filled" != - ] || { echo "$file: no bar on its middle row"; exit 1; }
  awk -v l="$left" -v r="$right" -v f="$filled" -v w="$width" -v p="$percent" 'BEGIN {
      want_l = 30 * w / 800; want_r = 770 * w / 800; want_f = l + (r - l) * p / 100
      if (l < want_l - 4 || l > want_l + 4 || r < want_r - 6 || r > want_r + 2) { print "the bar spans " l " to " r ", not " want_l " to " want_r; exit 1 }
      if (f < want_f - 3 || f > want_f + 3) { print "the bar is filled to " f ", not " want_f " (" p " %)"; exit 1 } }' ||
    { echo "$file"; exit 1; }
  echo "$file: bar $left to $right, filled to $filled"
}

case $case in
load)
  # The 5-frame run's end comes before the load's first turn of the main loop, which takes the
  # quit message; the run ends all the same.
  timeout 60 "$bin/Velmora" --mission Skerry.ms --frames 5 --fixed-step 50 --dump-dir D --progress-log 72 --debugoutput >out.txt 2>&1
  status=$?
  [ $status = 0 ] || { echo "status $status"; tail -20 out.txt; exit 1; }
  grep -q '^frames 5 drawn' out.txt || { echo "no frame count line"; tail out.txt; exit 1; }
  # Each whole percent once, in order, the last 100.
  grep -o '^progress [0-9]*' out.txt | awk '$2 <= last { print "progress " $2 " after " last; bad = 1 } { last = $2 }
    END { if (last != 100) { print "the bar ends at " last; bad = 1 } exit bad }' || exit 1
  # The terrain's steps (between the terrain manager's and the engine's terrain lines) reach 72,
  # one line a percent; after them a step, one per station entry ("Loaded DLL" each followed by
  # its line; the chart's entry has no plug-in), the buttons and the chart, then 100.
  entries=$(awk '/^\[Interface\] "SSX9"/ { on = 1; next } /^\[Interface\]/ { on = 0 } on && /^\[(DLL|Nav)\]/ { ++n } END { print n + 0 }' install/controllers.ini)
  awk -v entries="$entries" '
    /PRE-new SolutionManager/ { phase = 1; next }
    /PRE-sendWorldAddressesMsg/ { phase = 2; next }
    /^progress / { if (phase == 1) { ++terrain; high = $2 } else if (phase == 2 && $2 < 100) ++after; else if ($2 < 100) early = 1
      loaded = 0; next }
    /Loaded DLL:/ { if (loaded) { print "no step after the station before " $0; bad = 1 } loaded = 1 }
    END {
      if (early) { print "the bar moved before the terrain"; bad = 1 }
      if (terrain < 60 || high < 72) { print "the terrain took " terrain " steps to " high " %"; bad = 1 }
      if (after != entries + 3) { print after " steps after the terrain, not " entries " entries + 3"; bad = 1 }
      print "terrain " terrain " lines to " high " %, then " after " steps for " entries " station entries"
      exit bad }' out.txt || exit 1
  check_bar D/progress72.bmp 800 72
  ;;
sizes)
  for mode in 0:640 1:800 2:1024; do
    rm -rf D
    "$bin/Velmora" -modeID ${mode%:*} --mission Skerry.ms --frames 40 --fixed-step 50 --dump-dir D --progress-log 50 >out.txt 2>err.txt ||
      { echo "mode ${mode%:*}: status $?"; tail err.txt; exit 1; }
    grep -q '^screenshot D/screen15.bmp' out.txt || { echo "mode ${mode%:*}: the mission did not show"; exit 1; }
    check_bar D/progress50.bmp ${mode#*:} 50
  done
  ;;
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
