#!/usr/bin/env bash
# Screens as a player sees them, off-screen on a copy of the sample install.
#   screens_run_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE: savefirst (the editor's "Save it first?" after a change: Yes saves and leaves, No leaves
# without saving), ordsave (the README's first mission: Ord > Fire tube, then Ctrl+S saves without
# a click on a station), menus (every menu of the chart, the task bar and the editor, each
# picture with the menu against one without: no pixel inside a menu shows what lies beneath it;
# the editor's menu bar spans its map and its last tool button stays on the screen), dropdowns
# (every drop-down of the editor's ship, aircraft and building panels and of the aircraft alert
# dialog, opened: its list's top row is its box's bottom row), menus640, menus1024, dropdowns640,
# dropdowns1024 (the same at 640 x 480 and 1024 x 768),
# mainsizes640, mainsizes800, mainsizes1024 (the main menu at that size: no control reaches past
# the screen's edges, so none touches them), selsizes640, selsizes1024 (Single mission at that
# size: each button and drop button of the selection screen shows its whole picture scaled to its
# scaled place, and Training, then Single, clicked where they are drawn, change the list and
# bring it back; then the multiplayer screen's buttons and the sound tab's gauge steps as well),
# replaysizes (the debrief's replay chart fills its frame at 640 x 480 and 1024 x 768).
set -u
bin=$1 sample=$2 case=$3
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/tools/test-install.sh" "$bin" "$sample" "screens_$case"
fresh_install
cd "$dir"
scen=$(find install -maxdepth 1 -iname scenario | head -1)

click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
run() {
  rm -rf D dump*.bmp
  "$bin/Velmora" "$@" --fixed-step 50 --dump-dir D --events events.txt >out.txt 2>err.txt ||
    { echo "status $?"; tail -20 err.txt; exit 1; }
}
shot() { printf 'dump%08d.bmp' "$1"; }
# The screen's size in the cases that run at several: 800 x 600 unless the case says.
W=800 H=600
# A design coordinate of the 800 x 600 screen scaled to the screen's width (sx) or height (sy).
sx() { echo $(($1 * W / 800)); }
sy() { echo $(($1 * H / 600)); }
# The menus of AFTER that BEFORE lacks, inside the box X0 Y0 X1 Y1 (W x H screenshots): on each row
# the span from the first to the last pixel that differs, and of those the pixels that do not
# differ. Prints "SPAN SAME TOP BOTTOM" (pixels, and the rows the spans cover).
beneath() {
  paste -d' ' <(tail -c +55 "$1" | od -An -tu1 -v -w$((3 * W))) <(tail -c +55 "$2" | od -An -tu1 -v -w$((3 * W))) |
    awk -v x0="$3" -v y0="$4" -v x1="$5" -v y1="$6" -v w="$W" -v h="$H" '{ y = h - NR } y >= y0 && y <= y1 {
      first = -1; last = -1
      for (x = x0; x <= x1; ++x) {
        i = 3 * x; j = i + 3 * w; d[x] = $(i + 1) != $(j + 1) || $(i + 2) != $(j + 2) || $(i + 3) != $(j + 3)
        if (d[x]) { if (first < 0) first = x; last = x }
      }
      if (first < 0) next
      if (!rows++ || y < topRow) topRow = y; if (y > bottomRow) bottomRow = y
      span += last - first + 1
      for (x = first; x <= last; ++x) same += !d[x]
    } END { print span + 0, same + 0, topRow + 0, bottomRow + 0 }'
}
# Where a drop-down's list opened under its box: the box's drop button centred at row BY, its
# bottom row BOTTOM. Of AFTER against BEFORE (W x H), the first row below the box's middle from
# which eight rows in a row differ in ten pixels or more between X0 and X1 is the list's top;
# prints how many rows below the box's bottom row it is, or "none".
list_gap() {
  paste -d' ' <(tail -c +55 "$1" | od -An -tu1 -v -w$((3 * W))) <(tail -c +55 "$2" | od -An -tu1 -v -w$((3 * W))) |
    awk -v x0="$3" -v x1="$4" -v by="$5" -v bottom="$6" -v w="$W" -v h="$H" '{ y = h - NR; n = 0
      for (x = x0; x <= x1; ++x) { i = 3 * x; j = i + 3 * w; n += $(i + 1) != $(j + 1) || $(i + 2) != $(j + 2) || $(i + 3) != $(j + 3) }
      busy[y] = n >= 10 }
      END { for (y = by + 3; y < h - 8; ++y) { run = 1; for (k = 0; k < 8; ++k) run = run && busy[y + k]
          if (run) { print y - bottom; exit } }
        print "none" }'
}
# How well a button strip's first frame (a member of the install's archive "shared") stands in
# SHOT with its top left corner in the box X0 Y0 X1 Y1: the fewest of its pixels that differ by
# more than 40 in a channel, over the corners tried.
strip_misses() {
  "$bin/archive" cat install/graphics/shared.ndx "$2" >strip.bmp || { echo 99999; return; }
  local sw sh
  sw=$(od -An -tu4 -j 18 -N 4 strip.bmp | tr -d ' ') sh=$(od -An -tu4 -j 22 -N 4 strip.bmp | tr -d ' ')
  { tail -c +55 strip.bmp | od -An -tu1 -v -w$((3 * sw)) | sed 's/^/s /'; tail -c +55 "$1" | od -An -tu1 -v -w2400 | sed 's/^/p /'; } |
    awk -v sw="$sw" -v sh="$sh" -v x0="$3" -v y0="$4" -v x1="$5" -v y1="$6" '
      $1 == "s" { ++sr; y = sh - sr; for (i = 2; i <= NF; ++i) S[y, i - 2] = $i; next }
      { ++pr; y = 600 - pr; if (y < y0 || y > y1 + 30) next; for (i = 2; i <= NF; ++i) P[y, i - 2] = $i }
      END {
        fh = int((sh - 1) / 2); best = -1
        for (oy = y0; oy <= y1; ++oy) for (ox = x0; ox <= x1; ++ox) {
          m = 0
          for (y = 0; y < fh; ++y) for (x = 0; x < sw; ++x) for (c = 0; c < 3; ++c) {
            d = S[y, 3 * x + c] - P[oy + y, 3 * (ox + x) + c]; if (d > 40 || d < -40) { ++m; break }
          }
          if (best < 0 || m < best) best = m
        }
        print best }'
}
# Checks one menu picture: at least MIN pixels of menu, none showing what lies beneath but for
# one in a hundred that matches by chance (the black of a letter over the black of a mark).
opaque() {
  local what=$1 before=$2 after=$3 min=$4 span same t b
  [ -f "$before" ] && [ -f "$after" ] || { echo "$what: no picture ($before, $after)"; bad=1; return; }
  read -r span same t b < <(beneath "$before" "$after" "${@:5}")
  cp "$after" "menu_${what// /_}.bmp"
  echo "$what: $span pixels of menu in rows $t-$b, $same of them as beneath"
  [ "$span" -ge "$min" ] || { echo "  the menu did not open"; bad=1; }
  [ $((same * 100)) -le "$span" ] || { echo "  the menu shows what lies beneath it"; bad=1; }
}

case $case in
savefirst)
  # A mission with a submarine; a text label added (Add > Text label, a click on the map), then
  # MissionOps > New asks "Save it first?". A picture of the question, then one button clicked.
  "$bin/missionedit" --root install "new 57.0,5.0" "add platform 1 100 455600 555600" "set 1 driveable 1" "tactic 1 7 455600 655600" "save $scen/Ask.mu" \
    >made.txt 2>&1 || { echo "no mission to start from:"; cat made.txt; exit 1; }
  before=$(md5sum <"$scen/Ask.mu")
  for answer in no yes; do
    cp "$scen/Ask.mu" start.mu
    { click 1000 257 74; click 1500 285 183; click 2000 237 200; click 3000 57 74; click 3500 82 99; echo "4500 key D"
      if [ $answer = yes ]; then
        # Yes, then the chooser's OK on the mission's own name and Yes to replacing it.
        click 5000 490 353; echo "6000 key D"; click 6500 539 487; echo "7500 key D"; click 8000 490 353
      else
        click 5000 310 353
      fi
      echo "9500 key D"; } >events.txt
    run --screen 10 --editor-open Ask.mu --editor-log --frames 240
    grep -q '^editor box 360$' out.txt || { echo "$answer: no question"; cat out.txt; exit 1; }
    if [ $answer = yes ]; then
      grep -q '^editor wrote .*Ask.mu [0-9]*$' out.txt || { echo "yes: nothing written"; cat out.txt; exit 1; }
      [ "$(md5sum <"$scen/Ask.mu")" != "$before" ] || { echo "yes: the mission on disk is the old one"; exit 1; }
    else
      grep -q '^editor wrote ' out.txt && { echo "no: the mission was written"; cat out.txt; exit 1; }
      [ "$(md5sum <"$scen/Ask.mu")" = "$before" ] || { echo "no: the mission on disk changed"; exit 1; }
    fi
    # Either way New went on: the editor ends with an empty document.
    grep -q '^editor end objects 0 modified 0 file ""' out.txt || { echo "$answer: the editor did not leave the mission"; cat out.txt; exit 1; }
    mv "$(shot 4500)" question.bmp
    # The question reads No at the left and Yes at the right, not Cancel and OK.
    for pair in "GEN_DLG_YES_LG.BMP 440 330 460 346 few" "GEN_DLG_OK_LG.BMP 440 330 460 346 many" \
      "GEN_DLG_NO_LG.BMP 262 330 278 346 few" "GEN_DLG_CANCEL_LG.BMP 262 330 278 346 many"; do
      read -r strip x0 y0 x1 y1 want <<<"$pair"
      misses=$(strip_misses question.bmp "$strip" "$x0" "$y0" "$x1" "$y1")
      echo "$answer: $strip at the question's button: $misses pixels differ"
      if [ "$want" = few ]; then [ "$misses" -le 40 ] || { echo "  the button does not read as $strip"; exit 1; }
      else [ "$misses" -gt 40 ] || { echo "  the button reads as $strip"; exit 1; }; fi
    done
    echo "$answer: $(grep -c '^editor wrote ' out.txt) written, left for a new mission"
  done
  ;;
ordsave)
  # Skerry as the README plays it: M01 designated to external tube 1, Ord > Fire tube and its
  # entry with the mouse; then Ctrl+S with no click on a station, and the save dialog's OK.
  { click 8000 60 575; echo "9000 move 40 474"; click 10000 180 474; echo "12000 keydown Left Ctrl"; echo "12050 key S"
    echo "12100 keyup Left Ctrl"; echo "13000 key D"; click 14000 494 477; echo "15500 key D"; } >events.txt
  run --mission Skerry.ms --select 2,9090,14198,2 --press 3,9090,14103,0 --frames 800 --combat-log
  grep -q '^launch ' out.txt || { echo "Fire tube launched nothing"; exit 1; }
  ls "$scen" | grep -qi '\.mss$' || { echo "Ctrl+S after the orders menu saved nothing:"; ls "$scen"; tail err.txt; exit 1; }
  echo "saved $(ls "$scen" | grep -i '\.mss$')"
  ;;
menus | menus640 | menus1024 | dropdowns | dropdowns640 | dropdowns1024)
  case $case in *640) mode=0 W=640 H=480 ;; *1024) mode=2 W=1024 H=768 ;; *) mode=1 ;; esac
  ;;&
menus | menus640 | menus1024)
  bad=0
  # The editor's five bar menus and Options > Formations, each against the screen without it. The
  # bar and its menus take the screen's scale where they stand, their titles and items their
  # font's size: a title at design x X is at the scaled bar's left + X - 15.
  "$bin/missionedit" --root install "new 57.0,5.0" "add platform 1 100 455600 555600" "set 1 driveable 1" "tactic 1 7 455600 655600" "save $scen/Menus.mu" \
    >made.txt 2>&1 || { echo "no mission to start from:"; cat made.txt; exit 1; }
  bx=$(sx 15) by=$(sy 60)
  t=1000
  { for mx in 57 129 193 257 330; do
      echo "$t key D"; click $((t + 200)) $((bx + mx - 15)) $((by + 14)); echo "$((t + 900)) key D"; click $((t + 1300)) $((bx + mx - 15)) $((by + 14))
      t=$((t + 2000))
    done
    echo "$t key D"; click $((t + 200)) $((bx + 315)) $((by + 14)); echo "$((t + 600)) move $((bx + 340)) $((by + 39 + 21 * 5))"
    echo "$((t + 1400)) key D"; } >events.txt
  run -modeID $mode --screen 10 --editor-open Menus.mu --frames 300
  t=1000
  for mx in 57 129 193 257 330; do
    opaque "editor menu at x $mx" "$(shot $t)" "$(shot $((t + 900)))" 2000 0 "$by" $((W - 1)) "$(sy 520)"
    t=$((t + 2000))
  done
  opaque "editor Options > Formations" "$(shot $t)" "$(shot $((t + 1400)))" 4000 0 "$by" $((W - 1)) "$(sy 520)"
  # The bar spans the map: its black right edge ends where the design's 480 is scaled, in its
  # middle row. The last tool button (Land) stays on the screen: its dark right edge is the
  # screen's last column, its face four columns in.
  edges=$(tail -c +55 "$(shot 1000)" | od -An -tu1 -v -w$((3 * W)) | awk -v w="$W" -v h="$H" -v bar="$(sy 77)" -v tool="$(sy 563)" '
    { y = h - NR } y == bar { for (x = 0; x < w; ++x) if ($(3 * x + 1) == 0 && $(3 * x + 2) == 0 && $(3 * x + 3) == 0) end = x + 1 }
    function dark(x) { return $(3 * x + 1) < 110 && $(3 * x + 2) < 110 && $(3 * x + 3) < 110 }
    y == tool { edge = dark(w - 1) && !dark(w - 5) } END { print end + 0, edge + 0 }')
  read -r barEnd toolEdge <<<"$edges"
  echo "the bar ends at $barEnd (the map at $(sx 455)), the last tool button's edge on the screen $toolEdge"
  [ "$barEnd" -ge $(($(sx 480) - 1)) ] && [ "$barEnd" -le $(($(sx 480) + 1)) ] || { echo "  the bar does not span the map"; bad=1; }
  [ "$toolEdge" = 1 ] || { echo "  the last tool button runs past the screen"; bad=1; }
  # The chart: the own ship's menu (right click on it at the chart's centre) and its first
  # submenu (a click on the open water left of the boat closes them); the task bar's orders menu
  # with a submenu open. The game paused first; the boxes leave out the chart's read-out and corner
  # 3D pane, which change all the same.
  cx=$(sx 400) cy=$(sy 300)
  { echo "15000 key F7"; echo "15500 key P"; echo "16000 key D"; echo "16500 move $cx $cy"; echo "16550 rdown $cx $cy"
    echo "16600 rup $cx $cy"; echo "17500 key D"; echo "18000 move $((cx + 30)) $((cy + 16))"; echo "19000 key D"; click 19500 $(sx 100) $(sy 300)
    echo "20500 key D"; click 21000 $(sx 60) $(sy 575); echo "22000 move $(sx 40) $(($(sy 548) - 53))"; echo "23000 key D"; } >events.txt
  run -modeID $mode --mission Skerry.ms --select 2,9090,14198,2 --press 3,9090,14103,0 --frames 480
  opaque "chart own-ship menu" "$(shot 16000)" "$(shot 17500)" 1500 "$(sx 240)" "$(sy 230)" $((W - 1)) "$(sy 540)"
  opaque "chart own-ship menu and submenu" "$(shot 16000)" "$(shot 19000)" 3000 "$(sx 240)" "$(sy 230)" $((W - 1)) "$(sy 540)"
  opaque "task bar orders menu" "$(shot 20500)" "$(shot 23000)" 1500 0 "$(sy 300)" $((W - 1)) "$(sy 548)"
  [ $bad = 0 ] || exit 1
  ;;
dropdowns | dropdowns640 | dropdowns1024)
  # A row: the drop button's x and y, what to click in the open list to close it (the drop button
  # again, or an item: the ship's country, class and name are chosen so the next lists fill), and
  # what the list belongs to. Design places, scaled to the screen; the lists' rows, the tree's and
  # the map's menus take their font's size.
  choose_area() { printf '%s\n' "$1 move $(sx 251) $(sy 147)" "$(($1 + 50)) rdown $(sx 251) $(sy 147)" "$(($1 + 100)) rup $(sx 251) $(sy 147)" "$(($1 + 600)) key Return"; }
  at() { click "$1" "$(sx "$2")" "$(sy "$3")"; }
  rows=("594 155 drop ship_side" "684 200 540,232 ship_country" "684 250 540,267 ship_class" "684 300 540,317 ship_name"
    "684 350 drop ship_tactic" "634 440 drop ship_target_kind" "634 490 drop ship_target"
    "alert" "489 163 drop alert_aircraft_type"
    "aircraft" "684 210 drop aircraft_name" "684 260 drop aircraft_tactic" "634 360 drop aircraft_loadout"
    "building" "594 155 drop building_side" "684 220 drop building_name")
  # A box's place on the screen: the panels' scaled; the alert dialog's as drawn, across the
  # screen's middle at its design height.
  place() { if [ "$1" = alert ]; then echo $(($2 + (W - 800) / 2)) "$3"; else echo "$(sx "$2")" "$(sy "$3")"; fi; }
  t=5000 in=ship
  { choose_area 1000; at 3000 594 563; at 3500 250 330
    for row in "${rows[@]}"; do
      read -r bx by close what <<<"$row"
      case $bx in
      alert) # the ship's aircraft page, its object menu's Aircraft alert
        at $t 744 510; at $((t + 500)) 744 510
        printf '%s\n' "$((t + 1000)) move $(sx 250) $(sy 330)" "$((t + 1050)) rdown $(sx 250) $(sy 330)" "$((t + 1100)) rup $(sx 250) $(sy 330)"
        click $((t + 1500)) $(($(sx 250) + 47)) $(($(sy 330) + 136)); in=alert ;;
      aircraft) # the dialog closed, an aircraft launched from the page and chosen in the tree
        echo "$t key Escape"; at $((t + 500)) 524 359; at $((t + 1000)) 300 200; click $((t + 1500)) $(($(sx 497) + 79)) $(($(sy 142) + 39))
        in=panel ;;
      building) at $t 773 563; at $((t + 500)) 100 150 ;;
      *)
        read -r px py < <(place "$in" "$bx" "$by")
        echo "$t key D"; click $((t + 200)) "$px" "$py"; echo "$((t + 900)) key D"
        if [ "$close" = drop ]; then click $((t + 1200)) "$px" "$py"; else at $((t + 1200)) "${close%,*}" "${close#*,}"; fi ;;
      esac
      t=$((t + 2000))
    done; } >events.txt
  run -modeID $mode --screen 10 --frames $((t / 50 + 20))
  bad=0 t=5000 in=ship
  for row in "${rows[@]}"; do
    read -r bx by close what <<<"$row"
    [ "$bx" = alert ] && in=alert
    [ "$bx" = aircraft ] && in=panel
    if [ -n "$by" ]; then
      read -r px py < <(place "$in" "$bx" "$by")
      # The box is 20 rows high, scaled with the panel (not in the dialog): its bottom row.
      if [ "$in" = alert ]; then bottom=$((py + 9)); else bottom=$(($(sy $((by + 10))) - 1)); fi
      gap=$(list_gap "$(shot $t)" "$(shot $((t + 900)))" $((px - $(sx 150))) $((px - $(sx 20))) "$py" "$bottom")
      cp "$(shot $((t + 900)))" "list_$what.bmp"
      echo "$what: the list's top is $gap rows below the box's bottom row"
      [ "$gap" != none ] && [ "$gap" -ge -1 ] && [ "$gap" -le 2 ] || { echo "  the list does not touch its box"; bad=1; }
    fi
    t=$((t + 2000))
  done
  [ $bad = 0 ] || exit 1
  ;;
mainsizes640 | mainsizes800 | mainsizes1024)
  # The light faces of the controls (every channel above 120) in the outer two pixels of the
  # screen; the menu's background is dark there.
  edge_light() {
    local w h
    w=$(od -An -tu4 -j 18 -N 4 "$1" | tr -d ' ') h=$(od -An -tu4 -j 22 -N 4 "$1" | tr -d ' ')
    tail -c +55 "$1" | od -An -tu1 -v -w$((3 * w)) | awk -v w="$w" -v h="$h" '{ y = h - NR
      for (x = 0; x < w; ++x) if (x < 2 || x >= w - 2 || y < 2 || y >= h - 2) {
        i = 3 * x; if ($(i + 1) > 120 && $(i + 2) > 120 && $(i + 3) > 120) { ++n; if (!seen++) at = x "," y } } }
      END { print n + 0, (n ? at : "-") }'
  }
  case $case in mainsizes640) mode=0 ;; mainsizes800) mode=1 ;; *) mode=2 ;; esac
  printf '%s\n' "1000 key Space" "2000 key Space" >events.txt
  "$bin/Velmora" -skipopening -modeID $mode --frames 100 --fixed-step 50 --dump-dir D --events events.txt >out.txt 2>err.txt ||
    { echo "status $?"; tail err.txt; exit 1; }
  [ -f D/screen03.bmp ] || { echo "no main menu"; exit 1; }
  read -r n at < <(edge_light D/screen03.bmp)
  echo "$n control pixels on the screen's edges (first at $at)"
  [ "$n" = 0 ] || exit 1
  ;;
selsizes640 | selsizes1024)
  # Of SHOT (W x H), the fewest pixels that differ by more than 60 in a channel from a frame of
  # the strip STRIP (its archive, FRAMES frames) scaled to the display, its top left
  # corner within SLACK pixels of the design place X Y scaled; in hundredths of the frame's pixels.
  art_misses() {
    local shot=$1 w=$2 h=$3 ndx=$4 strip=$5 frames=$6 x=$7 y=$8 slack=$9 sw sh
    "$bin/archive" cat "install/graphics/$ndx" "$strip" >art.bmp || { echo 100; return; }
    sw=$(od -An -tu4 -j 18 -N 4 art.bmp | tr -d ' ') sh=$(od -An -tu4 -j 22 -N 4 art.bmp | tr -d ' ')
    { tail -c +55 art.bmp | od -An -tu1 -v -w$(((3 * sw + 3) / 4 * 4)) | sed 's/^/s /'
      tail -c +55 "$shot" | od -An -tu1 -v -w$((3 * w)) | sed 's/^/p /'; } |
      awk -v sw="$sw" -v sh="$sh" -v n="$frames" -v W="$w" -v H="$h" -v dx="$x" -v dy="$y" -v e="$slack" '
        $1 == "s" { ++sr; r = sh - sr; for (i = 2; i <= NF; ++i) S[r, i - 2] = $i; next }
        { ++pr; r = H - pr; if (r < y0 - e - 1 || r > y0 + span + e + 1) next; for (i = 2; i <= NF; ++i) P[r, i - 2] = $i }
        BEGIN { x0 = int(dx * W / 800); y0 = int(dy * H / 600); span = int(sh * H / 600) }
        END {
          af = int((sh - n + 1) / n); fw = int(sw * W / 800); fh = int(af * H / 600); best = -1
          for (k = 0; k < n; ++k) for (oy = y0 - e; oy <= y0 + e; ++oy) for (ox = x0 - e; ox <= x0 + e; ++ox) {
            m = 0
            for (v = 0; v < fh; ++v) for (u = 0; u < fw; ++u) {
              ax = int(u * 800 / W); ay = k * (af + 1) + int(v * 600 / H)
              for (c = 0; c < 3; ++c) { d = S[ay, 3 * ax + c] - P[oy + v, 3 * (ox + u) + c]; if (d > 60 || d < -60) { ++m; break } }
            }
            if (best < 0 || m < best) best = m
          }
          print int(best * 100 / (fw * fh)) }'
  }
  # The checksum of a box of SHOT (W wide), in design units scaled.
  box() {
    tail -c +55 "$1" | od -An -tu1 -v -w$((3 * $2)) | awk -v W="$2" -v H="$3" -v a="$4" -v b="$5" -v c="$6" -v d="$7" '{ r = H - NR }
      r >= int(b * H / 600) && r < int(d * H / 600) { print substr($0, 1 + int(a * W / 800) * 12, int((c - a) * W / 800) * 12) }' | md5sum
  }
  case $case in selsizes640) mode=0 w=640 h=480 ;; *) mode=2 w=1024 h=768 ;; esac
  at() { echo $(($1 * w / 800)) $(($2 * h / 600)); }
  # Single mission on the main menu (690, 130); Training (30, 115) and Single (30, 170) clicked
  # at the middle of their scaled places.
  # Then Cancel (495, 550) and Multiplayer on the main menu (640, 230); its Cancel, Options
  # (690, 380) and the Sound tab (25, 275).
  { echo "1000 key Space"; echo "2000 key Space"; click 3000 $(at 690 130); echo "5000 key D"
    click 5500 $(at 90 135); echo "7000 key D"; click 7500 $(at 90 190); echo "9000 key D"
    click 9500 $(at 555 570); click 11000 $(at 640 230); echo "13000 key D"
    click 13500 $(at 555 570); click 15000 $(at 690 380); click 17000 $(at 100 290); echo "19000 key D"; } >events.txt
  run -skipopening -modeID $mode --frames 400
  [ -f D/screen08.bmp ] || { echo "no mission selection"; tail err.txt; exit 1; }
  [ -f D/screen11.bmp ] || { echo "no multiplayer screen"; tail err.txt; exit 1; }
  [ -f D/screen06.bmp ] || { echo "no options screen"; tail err.txt; exit 1; }
  bad=0
  # The gauge lies where the tab's own layout put it, a few pixels either way.
  for row in "5000 mis_sel.ndx Missions_TRAINING_x030y115.bmp 2 30 115 3" "5000 mis_sel.ndx Missions_SINGLE_x030y170.bmp 2 30 170 3" \
    "5000 mis_sel.ndx Missions_SAVED_x030y225.bmp 2 30 225 3" "5000 mis_sel.ndx Missions_Cancel_x495y550.bmp 2 495 550 3" \
    "5000 mis_sel.ndx Missions_OK_x640y550.bmp 2 640 550 3" "5000 shared.ndx cbbutton.bmp 3 751 185 3" "5000 shared.ndx cbbutton.bmp 3 751 210 3" \
    "13000 mp_main.ndx MP_M_x025y110.bmp 2 25 110 3" "13000 mp_main.ndx MP_MAIN_OK_x640y550.bmp 2 640 550 3" \
    "19000 options.ndx OPguage_1.bmp 2 285 198 6" "19000 options.ndx OPguage_10.bmp 2 465 198 6"; do
    read -r t ndx strip frames x y slack <<<"$row"
    misses=$(art_misses "$(shot $t)" $w $h $ndx $strip $frames $x $y $slack)
    echo "$strip at ($x, $y): $misses % of its pixels differ from its picture scaled"
    [ "$misses" -le 20 ] || { echo "  not its whole picture"; bad=1; }
  done
  single=$(box "$(shot 5000)" $w $h 155 85 455 435) training=$(box "$(shot 7000)" $w $h 155 85 455 435)
  back=$(box "$(shot 9000)" $w $h 155 85 455 435)
  [ "$training" != "$single" ] || { echo "Training, clicked where it is drawn, left the list as it was"; bad=1; }
  [ "$back" = "$single" ] || { echo "Single, clicked where it is drawn, did not bring the single missions back"; bad=1; }
  [ $bad = 0 ] || exit 1
  ;;
replaysizes)
  # The debrief's replay pane at 640 x 480 and 1024 x 768 (Skerry ended at once, Replay at
  # (85, 185)): its chart fills the pane's frame (design 222-706 across) and stops there. Of the
  # design point X Y scaled to W x H: 1 when it is the chart's blue, else 0.
  blue() {
    local row=$(($5 * $3 / 600)) col=$(($4 * $2 / 800))
    od -An -tu1 -v -j $((54 + ($3 - 1 - row) * 3 * $2 + 3 * col)) -N 3 "$1" | awk '{ print ($1 > $3 + 60 && $1 > $2 + 60) ? 1 : 0 }'
  }
  bad=0
  for size in "0 640 480" "2 1024 768"; do
    read -r mode w h <<<"$size"
    printf '%s\n' "6000 key Q" "7500 key Return" >events.txt
    click 10000 $((85 * w / 800)) $((185 * h / 600)) >>events.txt
    echo "12000 key D" >>events.txt
    run -skipopening -modeID $mode --mission Skerry.ms --frames 260
    [ -f "$(shot 12000)" ] || { echo "$w: no replay pane"; tail err.txt; exit 1; }
    inside=$(blue "$(shot 12000)" $w $h 690 300) outside=$(blue "$(shot 12000)" $w $h 760 300)
    echo "$w x $h: chart at its frame's right edge $inside, past the frame $outside"
    [ "$inside" = 1 ] && [ "$outside" = 0 ] || { echo "  the chart does not fill its frame"; bad=1; }
  done
  [ $bad = 0 ] || exit 1
  ;;
*) echo "unknown case $case"; exit 2 ;;
esac
echo "screens $case ok"
