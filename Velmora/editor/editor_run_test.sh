#!/usr/bin/env bash
# The mission editor off-screen on a copy of the sample install.
#   editor_run_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE: start (--screen 10: the world overview in the map with land and sea, the menu bar), alone
# (--screen 7 refused), area (a right click on the overview, OK, a submarine placed by its tool
# button), open (--editor-open: the mission survives the screen's first load; File > Open on the
# shown screen shows the same tree; the chooser lists the install's missions), frontend (the main
# menu's button opens the editor; MissionOps > Exit returns to the menu and the screen is destroyed
# afterwards), mission (a new mission made with the mouse alone: a submarine and a ship from the
# tools with country, class and hull from the panel's lists, their tactics, the ship's Transit route
# laid by a click, the submarine made the player's, a named goal with a target, Save as; the file
# passes missioncheck, Single mission lists it and it plays, the ship sailing its route and on past
# its end), carrier (a carrier's aircraft page, its aircraft alert dialog with a row per aircraft,
# the 3D preview from the View menu left with Escape, an air corridor's panel in light text, the
# panel's preview page), brief (a campaign whose brief is named "NAME.grp", as the campaign editor's
# Browse wrote it, shows the same slides as one named NAME), commands (the menus' Add waypoint,
# Transit route and Text label done by clicks, View > Names and Tactics hiding and showing them, a
# click on overlapping icons picking the first in the list), menuwalk (every item of the five menus
# that sends a command, chosen with the mouse: its command logged, then what it does), settings
# (the mission settings' start hour stepped by its spin's arrow shows the new value alone), goalpanel
# (the goal panel's Name box on its grey ground), goalview (the goal view's sub-goal box on its grey),
# sizes640 and sizes1024 (the side column at that screen size: the tree's views, a platform's and
# a goal's panel change pixels only inside the column's frame beside the map, and a click on the
# tree's last row where it is drawn selects that goal), pageorder (a submarine's later page shown
# after a ship's first page: going back to the submarine's first page keeps its hull and name, and
# the mission saves as the name typed into Save as without a click), tabwalk (Tab from a ship's Side box walks its Country, Class, Name, Tactic and
# Speed boxes), treefilters (the scenario tree's side and type folders show what the View menu
# ticks, and a group hidden from the View menu stays hidden).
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
click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
# Pixels of an 800 x 600 screenshot FILE inside (X0, Y0)-(X1, Y1) (top-down) whose red, green and
# blue are all above 200.
light() {
  tail -c +55 "$1" | od -An -tu1 -v -w2400 | awk -v x0=$2 -v y0=$3 -v x1=$4 -v y1=$5 '{ y = 600 - NR }
    y >= y0 && y <= y1 { for (x = x0; x <= x1; ++x) if ($(3 * x + 1) > 200 && $(3 * x + 2) > 200 && $(3 * x + 3) > 200) ++n }
    END { print n + 0 }'
}
# Pixels of an 800 x 600 screenshot FILE inside (X0, Y0)-(X1, Y1) (top-down) within 8 of the grey
# G in red, green and blue.
grey() {
  tail -c +55 "$1" | od -An -tu1 -v -w2400 | awk -v x0=$2 -v y0=$3 -v x1=$4 -v y1=$5 -v g=$6 '{ y = 600 - NR }
    function near(v) { return v >= g - 8 && v <= g + 8 }
    y >= y0 && y <= y1 { for (x = x0; x <= x1; ++x) if (near($(3 * x + 1)) && near($(3 * x + 2)) && near($(3 * x + 3))) ++n }
    END { print n + 0 }'
}
# Pixels inside (X0, Y0)-(X1, Y1) (top-down) that differ between two 800 x 600 screenshots.
region_differs() {
  paste <(tail -c +55 "$1" | od -An -tu1 -v -w2400) <(tail -c +55 "$2" | od -An -tu1 -v -w2400) \
    | awk -v x0=$3 -v y0=$4 -v x1=$5 -v y1=$6 '{ y = 600 - NR }
      y >= y0 && y <= y1 { for (x = x0; x <= x1; ++x) for (c = 1; c <= 3; ++c) if ($(3 * x + c) != $(2400 + 3 * x + c)) { ++n; break } }
      END { print n + 0 }'
}
# The Keldran sea chosen on the world overview (57 N 5 E) and confirmed, at T.
choose_area() { printf '%s\n' "$1 move 251 147" "$(($1 + 50)) rdown 251 147" "$(($1 + 100)) rup 251 147" "$(($1 + 600)) key Return"; }
# The first item of the side panel's combo box whose drop button is at (684, Y), picked at T: the
# box opens its list under it.
first_item() { click "$1" 684 "$2"; click $(($1 + 500)) 540 $(($2 + 17)); }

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
  grep -B1 '^editor end ' out.txt | head -1 | grep -qE '^object 1 2 [0-9]+ 0 "Submarine" [0-9.]+ [0-9.]+ -100 10 0 23[6-8] 30[1-3] 1$' \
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
  # The chooser lists the install's missions: its first row chosen with the mouse and OK open it.
  { click 1000 57 76; click 1500 57 120; click 2000 250 143; click 2500 539 487; } >events.txt
  run --screen 10 --frames 80 --events events.txt || { echo "status $?"; cat err.txt; exit 1; }
  grep -qE '^editor end objects [1-9][0-9]* modified 0 file ".*/[^/]*\.m[stp]"$' out.txt \
    || { echo "the chooser's first row did not open an install mission:"; cat out.txt; exit 1; }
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
mission)
  # Mission > New; the area; the Sub tool and a press on the map; Veltmark and the first class and
  # hull of the lists; the Barrier tactic and its waypoint; the next page's player check.
  { click 1000 57 76; click 1500 57 99; choose_area 2000
    click 4000 509 563; click 4500 180 300
    click 5000 684 200; click 5500 540 217; first_item 6000 250; first_item 7000 300
    click 8000 684 350; click 8500 540 382; click 9000 180 270
    click 10000 744 510; click 10500 690 310
    # The Ship tool: Sarnia, the first class and hull, side 1, Transit with its route laid north.
    click 11000 594 563; click 11500 250 330
    click 12000 684 200; click 12500 540 232; first_item 13000 250; first_item 14000 300
    click 15000 594 155; click 15500 540 188
    click 16000 684 350; click 16500 540 457; click 17000 250 318
    # The Goal tool: its name typed, its target side 1, Sarnia and the third class of the list.
    click 18000 685 563; click 18500 215 315; click 19000 560 210; echo "19300 text Sink the frigate"
    click 20000 684 337; click 20500 540 371; click 21000 684 382; click 21500 540 429; click 22000 684 427; click 22500 540 474
    echo "23000 key D"
    # Mission > Save as, the name typed into the chooser, OK.
    click 24000 57 76; click 24500 57 162; click 26000 400 434; echo "26300 text Abbot"; click 26800 539 487
  } >events.txt
  run --screen 10 --frames 600 --events events.txt || { echo "status $?"; cat err.txt; exit 1; }
  scen=$(find install -maxdepth 1 -iname scenario | head -1)
  grep -q "^editor wrote .*/Abbot.mu [0-9]*$" out.txt || { echo "Save as wrote no Abbot.mu:"; cat out.txt; exit 1; }
  [ -s "$scen/Abbot.mu" ] || { echo "no Abbot.mu in the Scenario folder"; exit 1; }
  grep -q '^editor box ' out.txt && { echo "the editor refused something:"; cat out.txt; exit 1; }
  # The hulls are named as the lists name them; the ship is side 1 with four waypoints.
  sub=$(sed -n 's/^object 1 2 [0-9]* 0 "\([^"]*\)" .* 0 180 300 1$/\1/p' out.txt)
  ship=$(sed -n 's/^object 3 2 [0-9]* 0 "\([^"]*\)" .* 1 250 330 1$/\1/p' out.txt)
  [ -n "$sub" ] && [ -n "$ship" ] || { echo "no submarine or ship as placed:"; cat out.txt; exit 1; }
  case "$sub $ship" in *Submarine*|*"Surface ship"*) echo "a platform kept its default name: $sub, $ship"; exit 1 ;; esac
  [ "$(grep -c '^object [4-7] 1 -1 3 ' out.txt)" = 4 ] || { echo "the ship's route is not four waypoints:"; cat out.txt; exit 1; }
  grep -q '^object 8 3 1 0 "Goal 1:Sink the frigate" ' out.txt || { echo "no named goal:"; cat out.txt; exit 1; }
  # The panel's lists were filled: the goal's target choosers show their choices.
  [ "$(light dump00023000.bmp 495 360 700 440)" -gt 60 ] || { echo "the goal panel's choosers are empty"; exit 1; }
  for line in "DRIVEABLE 1" "TACTIC BARRIER" "TACTIC TRANSIT" 'GOALNAME "Sink the frigate"' "OBJTOPROSECUTESIDE 1"; do
    grep -qxF "$line" "$scen/Abbot.mu" || { echo "Abbot.mu has no \"$line\""; exit 1; }
  done
  grep -q '^OBJTOPROSECUTECOUNTRY [0-9]' "$scen/Abbot.mu" || { echo "the goal's target has no country"; exit 1; }
  "$bin/missioncheck" "$scen/Abbot.mu" --db install >check.txt 2>&1 || { echo "missioncheck refused Abbot.mu:"; cat check.txt; exit 1; }
  grep -q 'drivable=1' check.txt || { echo "missioncheck found no drivable platform:"; cat check.txt; exit 1; }
  # Single mission lists it (its row among the missions sorted by name), and OK and Start play it.
  row=$(ls "$scen" | grep -iE '\.(mu|mup|ms)$' | sed 's/\.[^.]*$//' | sort -f -u | grep -n -x Abbot | cut -d: -f1)
  [ -n "$row" ] || { echo "Abbot is not among the single missions"; exit 1; }
  sed -i 's/^\.PlayerName .*/.PlayerName  "Tester"/' install/halvorine.ini
  rm -rf D
  { click 22000 690 130; click 23000 300 $((76 + 20 * row)); click 25000 700 570; click 28000 700 570; } >events.txt
  "$bin/Velmora" -name Tester --frames 700 --fixed-step 50 --dump-dir D --events events.txt --report 5 >play.txt 2>play.err \
    || { echo "the front end's run: status $?"; tail -5 play.err; exit 1; }
  grep -q '^screenshot D/screen15.bmp ' play.txt || { echo "Abbot did not start from Single mission:"; cat play.txt; exit 1; }
  for name in "${sub%% *}" "${ship%% *}"; do
    grep -q "^5\.0 .* \"$name\"$" play.txt || { echo "the mission played has no $name:"; cat play.txt; exit 1; }
  done
  # The ship sails its route north along the line its waypoints stand on, and on past the last one.
  "$bin/Velmora" --mission Abbot.mu --fixed-step 1000 --report 500 --frames 7000 >route.txt 2>route.err \
    || { echo "--mission Abbot.mu: status $?"; tail -5 route.err; exit 1; }
  awk '$1 == "TACTIC" { transit = $2 == "TRANSIT" } transit && $1 == "WAYPOINT" { x = $2; y = $3 } $1 == "END" { transit = 0 }
    END { print x, y }' "$scen/Abbot.mu" >end.txt
  read -r routeX lastY <end.txt
  grep " \"${ship%% *}\"$" route.txt | awk -v x="$routeX" -v y="$lastY" '
    { d = $5 - x; if (d < 0) d = -d; if (d > 1000) { print "off the route at", $1, $5; bad = 1 }
      if (NR > 1 && $6 <= last) { print "not sailing on at", $1; bad = 1 } last = $6; if ($6 > y + 1000) past = 1 }
    END { if (!past) print "never past the last waypoint"; exit bad || !past }' >route.check \
    || { echo "the ship does not follow its route:"; cat route.check; grep " \"${ship%% *}\"$" route.txt; exit 1; }
  tail -1 route.txt | grep -q '^frames 7000 ' || { echo "the run ended early:"; tail -3 route.txt; exit 1; }
  ;;
carrier)
  # A ship of Sarnia's second class, two pages on: its aircraft page. Then its object menu's
  # Aircraft alert, Escape, View > 3D preview, Escape, Add > Air corridor laid and selected.
  { choose_area 1000
    click 3000 594 563; click 3500 250 330
    click 4000 684 200; click 4500 540 232; click 5000 684 250; click 5500 540 282; first_item 6000 300
    click 8000 744 510; click 8500 744 510; echo "9000 key D"
    printf '%s\n' "9500 move 250 330" "9550 rdown 250 330" "9600 rup 250 330"; click 10000 297 466; echo "10800 key D"
    echo "11000 key Escape"; click 12000 193 76; click 12500 213 288; echo "13000 key D"; echo "14000 key Escape"
    click 15000 257 76; click 15500 280 162; click 16500 120 200; click 17500 330 200; click 18500 240 200; echo "19000 key D"
  } >events.txt
  run --screen 10 --frames 400 --events events.txt || { echo "status $?"; cat err.txt; exit 1; }
  for t in 00009000 00010800 00013000 00019000; do [ -f dump$t.bmp ] || { echo "no picture at $t ms"; exit 1; }; done
  grep -q '^editor box ' out.txt && { echo "the editor refused something:"; cat out.txt; exit 1; }
  [ "$(light dump00009000.bmp 495 160 700 200)" -gt 40 ] || { echo "the aircraft page lists no aircraft"; exit 1; }
  grep -q '^editor command 10400$' out.txt || { echo "the alert item sent nothing:"; cat out.txt; exit 1; }
  # The dialog's rows: each aircraft's number at the left of its row, under the Alert headers.
  [ "$(light dump00010800.bmp 225 200 270 240)" -gt 40 ] || { echo "the alert dialog shows no rows"; exit 1; }
  # The preview fills the screen with the model's scene, and Escape gives the editor back.
  colours() { od -An -v -tx1 -w3 -j54 "$1" | sort -u | wc -l; }
  top() { tail -c 144000 "$1" | md5sum; }
  [ "$(top dump00013000.bmp)" != "$(top D/screen10.bmp)" ] && [ "$(colours dump00013000.bmp)" -gt 20 ] \
    || { echo "View > 3D preview did not show the model"; exit 1; }
  sed -n '/^editor command 19702$/,$p' out.txt | grep -q '^editor select none$' || { echo "Escape did not end the preview:"; cat out.txt; exit 1; }
  grep -q '^editor command 8114$' out.txt || { echo "no air corridor tool:"; cat out.txt; exit 1; }
  # The corridor's panel: its title and labels in light text on the black column.
  [ "$(light dump00019000.bmp 495 125 700 380)" -gt 150 ] || { echo "the air corridor panel's texts cannot be read"; exit 1; }
  # The same ship's last page previews its hull in the panel's preview window (495, 130), 280 x 365,
  # and the model goes when the page before is shown.
  { choose_area 1000
    click 3000 594 563; click 3500 250 330
    click 4000 684 200; click 4500 540 232; click 5000 684 250; click 5500 540 282; first_item 6000 300
    click 8000 744 510; click 8500 744 510; click 9000 744 510; echo "9500 key D"; click 10000 515 510; echo "10500 key D"
  } >events.txt
  rm -f dump*.bmp
  run --screen 10 --frames 230 --events events.txt || { echo "status $?"; cat err.txt; exit 1; }
  grep -q '^editor box ' out.txt && { echo "the editor refused something:"; cat out.txt; exit 1; }
  # Pixels of the preview window whose red, green and blue differ by more than 40: sky and sea, not
  # the panel's black, grey and white.
  coloured() { tail -c +55 "$1" | od -An -tu1 -v -w2400 | awk '{ y = 600 - NR } y >= 130 && y <= 494 {
      for (x = 495; x <= 774; ++x) { b = $(3 * x + 1); g = $(3 * x + 2); r = $(3 * x + 3)
        hi = b > g ? b : g; hi = r > hi ? r : hi; lo = b < g ? b : g; lo = r < lo ? r : lo; if (hi - lo > 40) ++n } }
    END { print n + 0 }'; }
  [ "$(coloured dump00009500.bmp)" -gt 90000 ] || { echo "the preview page shows no model"; exit 1; }
  [ "$(coloured dump00010500.bmp)" = 0 ] || { echo "the model stayed over the aircraft page"; exit 1; }
  ;;
brief)
  # Campaign, Patrol, its first mission, OK: the slides of KeldranBrief, named either way.
  sed -i 's/^\.PlayerName .*/.PlayerName  "Tester"/' install/halvorine.ini
  scen=$(find install -maxdepth 1 -iname scenario | head -1)
  { click 22000 690 180; click 24000 300 95; click 25000 300 210; click 26000 700 570; } >events.txt
  for name in bare grp; do
    [ $name = grp ] && sed -i 's/^\(\[Scenario\] Keldran\.ms \)KeldranBrief$/\1KeldranBrief.grp/' "$scen/Patrol.cam"
    rm -rf D
    "$bin/Velmora" -name Tester --frames 560 --fixed-step 50 --dump-dir D --events events.txt >$name.txt 2>$name.err \
      || { echo "$name: status $?"; tail -5 $name.err; exit 1; }
    [ -f D/screen19.bmp ] && [ ! -f D/screen18.bmp ] || { echo "$name: no slide brief"; cat $name.txt; exit 1; }
    mv D/last.bmp $name.bmp
  done
  grep -q 'KeldranBrief.grp' "$scen/Patrol.cam" || { echo "Patrol.cam was not renamed"; exit 1; }
  cmp -s bare.bmp grp.bmp || { echo "the brief named KeldranBrief.grp shows other slides"; exit 1; }
  ;;
commands)
  # A mission made by the editor tool: a submarine (198,302 on the map) with a route north, a ship
  # (276,302), and a second ship (203,312) whose icon overlaps the submarine's.
  scen=$(find install -maxdepth 1 -iname scenario | head -1)
  "$bin/missionedit" --root install "new 57.0,5.0" "add platform 1 100 455600 555600" "set 1 driveable 1" "tactic 1 7 455600 655600" \
    "add platform 2 130 655600 555600" "add platform 2 130 467600 530600" "write $scen/Cmds.mu" >made.txt 2>&1 \
    || { echo "no mission to start from:"; cat made.txt; exit 1; }
  # A click where the submarine and the second ship overlap; Add > Add waypoint. The ship; Add >
  # Transit route and a click south of it. Add > Text label and a click. View > Names, View >
  # Tactics, each twice, a picture after each; the View menu open at the end.
  { click 1000 200 308; click 1500 257 74; click 2000 285 120
    click 2500 276 302; click 3000 257 74; click 3500 285 99; click 4000 276 400
    click 4500 257 74; click 5000 285 183; click 5500 237 200; echo "6000 key D"
    click 6500 193 74; click 7000 220 141; echo "7500 key D"
    click 8000 193 74; click 8500 220 162; echo "9000 key D"
    click 9500 193 74; click 10000 220 141; click 10500 193 74; click 11000 220 162; echo "11500 key D"
    click 12000 193 74; echo "12500 key D"
  } >events.txt
  run --screen 10 --editor-open Cmds.mu --frames 280 --events events.txt || { echo "status $?"; cat err.txt; exit 1; }
  for t in 6000 7500 9000 11500 12500; do [ -f dump0000$t.bmp ] || [ -f dump000$t.bmp ] || { echo "no picture at $t ms"; exit 1; }; done
  grep -q '^editor box ' out.txt && { echo "the editor refused something:"; cat out.txt; exit 1; }
  # The click picked the submarine, first in the list, not the ship drawn over it.
  [ "$(grep -m1 '^editor select [0-9]' out.txt)" = "editor select 1" ] || { echo "the overlap did not pick the submarine:"; cat out.txt; exit 1; }
  for line in "editor command 9600" "editor command 64400" "editor mode 8" "editor command 19701" "editor mode 19" \
    "editor command 9400" "editor command 9999"; do
    grep -qxF "$line" out.txt || { echo "no \"$line\":"; cat out.txt; exit 1; }
  done
  # The new waypoint halves the leg from the submarine to its first waypoint (198,292).
  grep -qE '^object 8 1 -1 1 "" 455600.0 568100.0 -100 10 -1 198 297 1$' out.txt || { echo "no waypoint halfway:"; cat out.txt; exit 1; }
  # Four transit waypoints of the ship, the far one at the click; the label at its click.
  [ "$(grep -cE '^object (9|10|11|12) 1 -1 6 ' out.txt)" = 4 ] || { echo "no transit route of four:"; cat out.txt; exit 1; }
  grep -qE '^object 12 1 -1 6 "" [0-9.]+ [0-9.]+ 0 10 -1 276 400 1$' out.txt || { echo "the route does not start at the click:"; cat out.txt; exit 1; }
  grep -qE '^object 13 7 -1 0 "Label" [0-9.]+ [0-9.]+ 0 0 -1 237 200 1$' out.txt || { echo "no label at the click:"; cat out.txt; exit 1; }
  # Green name text right of the ship (280-360 x 296-312), white waypoint rings on the
  # submarine's route (186-210 x 255-297), in each picture.
  green() { tail -c +55 "$1" | od -An -tu1 -v -w2400 | awk '{ y = 600 - NR } y >= 296 && y <= 312 {
      for (x = 280; x <= 360; ++x) if ($(3 * x + 2) > 150 && $(3 * x + 1) < 100 && $(3 * x + 3) < 100) ++n } END { print n + 0 }'; }
  shown() { echo "$(green "$1") $(light "$1" 186 255 210 290)"; }
  read -r n1 w1 < <(shown dump00006000.bmp); read -r n2 w2 < <(shown dump00007500.bmp)
  read -r n3 w3 < <(shown dump00009000.bmp); read -r n4 w4 < <(shown dump00011500.bmp)
  [ "$n1" -gt 30 ] && [ "$n2" = 0 ] && [ "$n3" = 0 ] && [ "$n4" -gt 30 ] || { echo "names: $n1 $n2 $n3 $n4 green pixels"; exit 1; }
  [ "$w1" -gt 30 ] && [ "$w2" -gt 30 ] && [ "$w3" -lt 5 ] && [ "$w4" -gt 30 ] || { echo "tactics: $w1 $w2 $w3 $w4 white pixels"; exit 1; }
  # The View menu checks Names and Tactics again: a tick left of each (166-180 x 134-168).
  [ "$(light dump00012500.bmp 166 134 180 168)" -gt 20 ] || { echo "the View menu has no checks for Names and Tactics"; exit 1; }
  ;;
menuwalk)
  # Every item of the five bar menus that sends a command, chosen with the mouse on a mission with
  # a selected ship (a submarine with a route, a ship with a box tactic and a start box), each
  # followed by Escape (which cancels a dialog, answers a question No and ends a tool) or a click.
  # A row: the menu title's x, the item's index, its command, what it does (mode:N the tool's mode,
  # box:N a message, pic the screen's picture changes, chooser a file chooser shows, log:TEXT an
  # editor log line, - only the command, which the next rows show), and what follows it.
  scen=$(find install -maxdepth 1 -iname scenario | head -1)
  "$bin/missionedit" --root install "new 57.0,5.0" "add platform 1 100 455600 555600" "set 1 driveable 1" "tactic 1 7 455600 655600" \
    "add platform 2 130 655600 555600" "tactic 6 9" "set 6 startbox 60000 60000" "save $scen/Walk.mu" >made.txt 2>&1 \
    || { echo "no mission to start from:"; cat made.txt; exit 1; }
  rows=(
    "129 0 9950 - esc"            "129 1 9960 mode:5 click:300:420" "129 2 63000 box:390 esc" "129 3 9500 mode:7 esc"
    "129 4 62000 mode:6 esc"      "129 5 64000 pic esc"           "129 6 10100 pic esc"      "129 7 19709 pic esc"
    "129 8 9920 pic esc"
    "257 0 64400 mode:8 esc"      "257 1 9600 box:1235 esc"       "257 2 9900 mode:4 esc"    "257 3 8114 mode:12 esc"
    "257 4 19701 mode:19 esc"     "257 5 19703 mode:18 esc"
    "330 0 65000 pic esc"         "330 1 8000 pic esc"            "330 2 10500 pic esc"      "330 3 9970 pic esc"
    "330 4 12200 pic esc"         "330 6 19707 pic esc"           "330 7 19706 pic esc"      "330 8 14600 pic esc"
    "330 9 9971 pic esc"          "330 10 12201 pic esc"
    "193 0 8900 pic esc"          "193 1 9100 pic esc"            "193 2 9400 pic esc"       "193 3 9999 pic esc"
    "193 4 9000 pic esc"          "193 8 13600 pic esc"           "193 9 19702 pic esc"
    "57 2 31000 log:wrote esc"    "57 3 41000 chooser esc"        "57 4 19705 chooser esc"   "57 5 19704 pic esc"
    "57 1 21000 chooser esc"      "57 0 11000 pic esc"            "57 7 51000 log:screen_3 -"
  )
  t=2000
  { click 1000 276 302
    for row in "${rows[@]}"; do
      read -r mx index command effect follow <<<"$row"
      echo "$((t - 200)) key D"; click $t $mx 74; click $((t + 400)) $((mx + 25)) $((99 + 21 * index))
      # A file chooser's name box takes the keys: the pointer on its list gives them to the list,
      # which lets the picture's key through.
      [ "$effect" = chooser ] && echo "$((t + 1000)) move 400 250"
      echo "$((t + 1200)) key D"
      case $follow in
      esc) echo "$((t + 1600)) key Escape" ;;
      click:*) IFS=: read -r _ x y <<<"$follow"; click $((t + 1600)) "$x" "$y" ;;
      esac
      t=$((t + 2500))
    done
  } >events.txt
  run --screen 10 --editor-open Walk.mu --frames $((t / 50 + 40)) --events events.txt \
    || { echo "status $?"; cat err.txt; exit 1; }
  # Each item's command, in the table's order and no other; then what it did, between it and the next.
  want=$(for row in "${rows[@]}"; do echo "editor command ${row#* * }" | cut -d' ' -f1-3; done)
  [ "$(grep '^editor command ' out.txt)" = "$want" ] || { echo "the commands logged are not the items':"; cat out.txt; exit 1; }
  differ() { cmp -l <(tail -c +55 "$1") <(tail -c +55 "$2") | awk '{ p = int(($1 - 1) / 3); y = 599 - int(p / 800)
      if (y >= 95 && y < 520 && !seen[p]++) ++n } END { print n + 0 }'; }
  t=2000 i=0
  for row in "${rows[@]}"; do
    read -r mx index command effect follow <<<"$row"
    i=$((i + 1))
    part=$(awk -v n=$i '/^editor command / {++k} k == n' out.txt)
    case $effect in
    mode:*) grep -qx "editor mode ${effect#mode:}" <<<"$part" || { echo "$command: no ${effect/:/ }:"; echo "$part"; exit 1; } ;;
    box:*) grep -qx "editor box ${effect#box:}" <<<"$part" || { echo "$command: no box ${effect#box:}:"; echo "$part"; exit 1; } ;;
    log:*) text=$(tr _ ' ' <<<"${effect#log:}")
      grep -q "^editor $text" <<<"$part" || { echo "$command: no $text:"; echo "$part"; exit 1; } ;;
    pic | chooser)
      before=$(printf 'dump%08d.bmp' $((t - 200))) after=$(printf 'dump%08d.bmp' $((t + 1200)))
      [ -f "$before" ] && [ -f "$after" ] || { echo "$command: no pictures"; exit 1; }
      [ "$(differ "$before" "$after")" -gt 100 ] || { echo "$command: the screen did not change ($(differ "$before" "$after") pixels)"; exit 1; } ;;
    esac
    t=$((t + 2500))
  done
  # The copy pasted by the click went into the mission that Save wrote.
  [ "$(grep -c '^ENTITY ' "$scen/Walk.mu")" = 3 ] || { echo "Walk.mu does not hold the pasted ship"; exit 1; }
  rm -f dump*.bmp
  ;;
formation)
  # Carrow Star (on PIM waypoints) selected, Options > Formations > Create formation, named Wolf,
  # OK, the question's Return, a click on the empty map, Mission > Save: the leader keeps its
  # route without a second question, the side panel shows it after the dialog, and the mission
  # saves with the formation.
  scen=$(find install -maxdepth 1 -iname scenario | head -1)
  # Carrow Star's block as a file holds it, to the end of its tactic.
  carrow() { awk '/^ENTITY/ { n = 0 } { b[n++] = $0 } /^UNIQUENAME "Carrow Star"/ { s = 1 } s && /^END$/ { for (i = 0; i < n; ++i) print b[i]; exit }' "$1" \
    | grep -E '^(TACTIC|WAYPOINT) '; }
  carrow "$scen/Keldran.ms" >before.txt
  grep -q '^TACTIC PIMWAYPOINTS$' before.txt && grep -q '^WAYPOINT ' before.txt || { echo "Carrow Star has no PIM route:"; cat before.txt; exit 1; }
  { click 1000 242 337; click 1500 330 74; click 2500 355 204; click 3000 510 204; click 4000 320 140; echo "4300 text Wolf"
    click 4800 449 357; echo "5600 key Return"; echo "6200 key D"; click 6500 100 450; click 7000 57 76; click 7500 80 141
    echo "8300 key D"; } >events.txt
  run --screen 10 --editor-open Keldran.ms --frames 180 --events events.txt || { echo "status $?"; cat err.txt; exit 1; }
  grep -q '^formation 1 "Wolf" 10$' out.txt || { echo "no formation Wolf led by Carrow Star:"; cat out.txt; exit 1; }
  # The platform panel's grey boxes in the side column.
  [ "$(grey dump00006200.bmp 495 140 775 500 99)" -gt 3000 ] || { echo "no platform panel after the dialog"; exit 1; }
  [ "$(grep '^editor box ' out.txt | tr '\n' ' ')" = "editor box 456 " ] || { echo "not the one question:"; cat out.txt; exit 1; }
  grep -q "^editor wrote .*/Keldran.ms" out.txt || { echo "Save wrote nothing:"; cat out.txt; exit 1; }
  grep -qx 'FORMATION "Wolf" 5' "$scen/Keldran.ms" || { echo "the formation was not saved:"; grep FORMATION "$scen/Keldran.ms"; exit 1; }
  carrow "$scen/Keldran.ms" >after.txt
  diff -u before.txt after.txt || { echo "Carrow Star's route changed"; exit 1; }
  # A ship on a Transit route (and the player's submarine): the formation would take its route, so
  # a second question comes; No keeps the route and the dialog, Escape leaves it, and the mission
  # saves as it was.
  "$bin/missionedit" --root install "new 57.0,5.0" "add platform 2 119 655600 555600" "tactic 1 7 655600 655600" \
    "add platform 1 110 455600 355600" "set 6 driveable 1" "tactic 6 7 455600 255600" "save $scen/Lead.mu" >made.txt 2>&1 \
    || { echo "no mission to start from:"; cat made.txt; exit 1; }
  route() { awk '$1 == "ENTITY" { e = $2 } (e == 119 && ($1 == "TACTIC" || $1 == "WAYPOINT")) || $1 == "FORMATION"' "$1"; }
  route "$scen/Lead.mu" >before.txt
  [ "$(grep -c '^WAYPOINT ' before.txt)" = 4 ] || { echo "the ship has no route of four:"; cat before.txt; exit 1; }
  { click 1000 276 302; click 1500 330 74; click 2500 355 204; click 3000 510 204; click 4000 320 140; echo "4300 text Pack"
    click 4800 449 357; echo "5600 key Return"; echo "6400 key Escape"; echo "7200 key Escape"; click 8000 100 450
    click 8500 57 76; click 9000 80 141; } >events.txt
  run --screen 10 --editor-open Lead.mu --frames 200 --events events.txt || { echo "status $?"; cat err.txt; exit 1; }
  [ "$(grep '^editor box ' out.txt | tr '\n' ' ')" = "editor box 456 editor box 391 " ] || { echo "not the two questions:"; cat out.txt; exit 1; }
  grep -q '^formation ' out.txt && { echo "No made a formation:"; cat out.txt; exit 1; }
  grep -q "^editor wrote .*/Lead.mu" out.txt || { echo "Save wrote nothing:"; cat out.txt; exit 1; }
  route "$scen/Lead.mu" >after.txt
  diff -u before.txt after.txt || { echo "the ship's route changed"; exit 1; }
  ;;
timeshift)
  # Goal 1 selected with Tab (after the six platforms), Edit > Mission settings, the start hour
  # from 10 to 14 with its spin's up arrow, OK, the shift accepted with Return, a click on the empty
  # map, Mission > Save: the goal's times moved four hours, its shown panel did not put them back.
  scen=$(find install -maxdepth 1 -iname scenario | head -1)
  { click 800 100 450; for i in 1 2 3 4 5 6 7; do echo "$((1000 + i * 200)) key Tab"; done
    click 3000 129 74; click 3500 160 267; for i in 0 1 2 3; do click $((4000 + i * 300)) 469 179; done
    click 5600 519 492; echo "6500 key Return"; click 7500 100 450; click 8000 57 76; click 8500 80 141; } >events.txt
  run --screen 10 --editor-open Keldran.ms --frames 200 --events events.txt || { echo "status $?"; cat err.txt; exit 1; }
  grep -B1 '^editor command 9920$' out.txt | grep -q '^editor select 14$' || { echo "goal 1 was not selected:"; cat out.txt; exit 1; }
  grep -q "^editor wrote .*/Keldran.ms" out.txt || { echo "Save wrote nothing:"; cat out.txt; exit 1; }
  awk '$1 == "TIMEOFDAY" { print } $1 == "GOALID" { g = $2 } g == 1 && ($1 == "STARTTIME" || $1 == "ENDTIME") { print }' "$scen/Keldran.ms" \
    | tr '\n' ' ' >times.txt
  [ "$(cat times.txt)" = "TIMEOFDAY 14 STARTTIME 50400 ENDTIME 57600 " ] || { echo "the times saved: $(cat times.txt)"; exit 1; }
  ;;
settings)
  # Edit > Mission settings, the start hour from 10 to 14 with four clicks on its spin's up arrow:
  # its box (410-464 x 175-194) fills its grey ground at each value, so it shows 14 alone, as the
  # dialog opened on a mission that starts at 14 shows it.
  scen=$(find install -maxdepth 1 -iname scenario | head -1)
  sed 's/^TIMEOFDAY 10$/TIMEOFDAY 14/' "$scen/Keldran.ms" >"$scen/Keldran14.ms"
  grep -qx 'TIMEOFDAY 14' "$scen/Keldran14.ms" || { echo "Keldran does not start at 10"; exit 1; }
  { click 1000 129 74; click 1500 160 267; for i in 0 1 2 3; do click $((2500 + i * 400)) 469 179; done; echo "4500 key D"; } >events.txt
  run --screen 10 --editor-open Keldran.ms --frames 100 --events events.txt || { echo "status $?"; cat err.txt; exit 1; }
  mv dump00004500.bmp clicked.bmp
  { click 1000 129 74; click 1500 160 267; echo "4500 key D"; } >events.txt
  run --screen 10 --editor-open Keldran14.ms --frames 100 --events events.txt || { echo "status $?"; cat err.txt; exit 1; }
  mv dump00004500.bmp opened.bmp
  [ "$(grey clicked.bmp 411 176 463 193 128)" -gt 600 ] || { echo "the hour box does not fill its ground: $(grey clicked.bmp 411 176 463 193 128)"; exit 1; }
  [ "$(region_differs clicked.bmp opened.bmp 410 175 464 194)" -lt 20 ] \
    || { echo "the clicked hour box is not the one that opened at 14: $(region_differs clicked.bmp opened.bmp 410 175 464 194) pixels"; exit 1; }
  ;;
goalpanel)
  # Goal 1 selected with Tab (after the six platforms): its panel's Name box (495-644 x 205-224)
  # on its grey ground, its text light on it.
  { click 800 100 450; for i in 1 2 3 4 5 6 7; do echo "$((1000 + i * 200)) key Tab"; done; echo "3000 key D"; } >events.txt
  run --screen 10 --editor-open Keldran.ms --frames 80 --events events.txt || { echo "status $?"; cat err.txt; exit 1; }
  grep -q '^editor select 14$' out.txt || { echo "goal 1 was not selected:"; cat out.txt; exit 1; }
  [ "$(grey dump00003000.bmp 496 206 643 223 99)" -gt 1500 ] || { echo "the Name box has no grey ground: $(grey dump00003000.bmp 496 206 643 223 99)"; exit 1; }
  [ "$(light dump00003000.bmp 496 206 643 223)" -gt 20 ] || { echo "the Name box shows no name"; exit 1; }
  ;;
goalview)
  # Options > Goal view: the sub-goal box (90-489 x 395-454 of the centred dialog) on its grey ground.
  { click 1000 330 74; click 1500 355 141; echo "3000 key D"; echo "3500 key Escape"; } >events.txt
  run --screen 10 --editor-open Keldran.ms --frames 80 --events events.txt || { echo "status $?"; cat err.txt; exit 1; }
  grep -q '^editor command 10500$' out.txt || { echo "the goal view was not opened:"; cat out.txt; exit 1; }
  [ "$(grey dump00003000.bmp 94 399 485 450 128)" -gt 15000 ] || { echo "the sub-goal box has no grey ground: $(grey dump00003000.bmp 94 399 485 450 128)"; exit 1; }
  ;;
messages)
  # Options > Intelligence message and Options > Tasking message, each typed into its box and OK,
  # then Mission > Save: each text goes into the block its item names; the description and the
  # title stay as they were.
  scen=$(find install -maxdepth 1 -iname scenario | head -1)
  texts() { awk '/^(INTELMESSAGE|DESCRIPTION|TASKINGMESSAGE|MISSIONTITLE)$/,/^ENDTEXT$/' "$1"; }
  texts "$scen/Keldran.ms" >before.txt
  { click 1000 330 74; click 1500 360 162; click 2200 400 280; echo "2500 text Sighted west"; click 3000 529 412
    click 4000 330 74; click 4500 360 183; click 5200 400 280; echo "5500 text Hold the line"; click 6000 529 412
    click 7000 57 76; click 7500 80 141; } >events.txt
  run --screen 10 --editor-open Keldran.ms --frames 180 --events events.txt || { echo "status $?"; cat err.txt; exit 1; }
  grep -q "^editor wrote .*/Keldran.ms" out.txt || { echo "Save wrote nothing:"; cat out.txt; exit 1; }
  { printf '%s\n' INTELMESSAGE BEGINTEXT "Sighted west" ENDTEXT; sed -n '/^DESCRIPTION$/,/^ENDTEXT$/p' before.txt
    printf '%s\n' TASKINGMESSAGE BEGINTEXT "Hold the line" ENDTEXT; sed -n '/^MISSIONTITLE$/,/^ENDTEXT$/p' before.txt; } >want.txt
  texts "$scen/Keldran.ms" >got.txt
  diff -u want.txt got.txt || { echo "the mission's texts are not what the items edited"; exit 1; }
  ;;
groups)
  # View > View group > Escort hides Brenn and Arlet; View > View side > Side 1 off and on again
  # leaves them hidden (their names, drawn right of their icons, gone from the map) and the Escort
  # item unchecked.
  { echo "800 key D"; click 1000 193 74; click 1500 220 246; click 2000 310 246
    click 3000 193 74; click 3500 220 225; click 4000 310 246; click 5000 193 74; click 5500 220 225; click 6000 310 246
    echo "6800 key D"; click 7000 193 74; click 7500 220 246; echo "8300 key D"; } >events.txt
  run --screen 10 --editor-open Keldran.ms --frames 180 --events events.txt || { echo "status $?"; cat err.txt; exit 1; }
  [ "$(grep '^editor command ' out.txt | tr '\n' ' ')" = "editor command 9201 editor command 10001 editor command 10001 " ] \
    || { echo "the menus sent other commands:"; cat out.txt; exit 1; }
  for name in Brenn Arlet; do
    grep -qE "^object [0-9]+ 2 [0-9]+ 0 \"$name\" .* 0$" out.txt || { echo "$name is shown:"; cat out.txt; exit 1; }
  done
  grep -qE '^object [0-9]+ 2 [0-9]+ 0 "Orvik" .* 1$' out.txt || { echo "side 1's Orvik is hidden:"; cat out.txt; exit 1; }
  # Green name text where Brenn's and Arlet's names run over Haldor's (246-275 x 306-314).
  green() { tail -c +55 "$1" | od -An -tu1 -v -w2400 | awk '{ y = 600 - NR } y >= 306 && y <= 314 {
      for (x = 246; x <= 275; ++x) if ($(3 * x + 2) > 150 && $(3 * x + 1) < 100 && $(3 * x + 3) < 100) ++n } END { print n + 0 }'; }
  [ "$(green dump00000800.bmp)" -gt 10 ] && [ "$(green dump00006800.bmp)" -lt "$(($(green dump00000800.bmp) / 2))" ] \
    || { echo "the names on the map: $(green dump00000800.bmp) green pixels before, $(green dump00006800.bmp) after"; exit 1; }
  # No tick left of Escort (277-287 x 240-252) in the group menu.
  [ "$(light dump00008300.bmp 277 240 287 252)" = 0 ] || { echo "Escort is checked in the group menu"; exit 1; }
  ;;
sizes640 | sizes1024)
  case $case in sizes640) mode=0 W=640 H=480 ;; *) mode=2 W=1024 H=768 ;; esac
  # A click at T on the design screen's (X, Y), scaled to the screen.
  at() { click "$1" $(($2 * W / 800)) $(($3 * H / 600)); }
  # Pixels that differ between two screenshots: "IN OUT MAP FIRST": inside the side column
  # (486-782 x 104-536 of the design screen), outside it, the map and the status line (FIRST the
  # first of those), and inside the map.
  changes() {
    paste -d' ' <(tail -c +55 "$1" | od -An -tu1 -v -w$((3 * W))) <(tail -c +55 "$2" | od -An -tu1 -v -w$((3 * W))) |
      awk -v w=$W -v h=$H '{ y = h - NR; dy = y * 600 / h
        for (x = 0; x < w; ++x) {
          i = 3 * x; if ($(i + 1) == $(i + 3 * w + 1) && $(i + 2) == $(i + 3 * w + 2) && $(i + 3) == $(i + 3 * w + 3)) continue
          dx = x * 800 / w
          if (dx >= 486 && dx <= 782 && dy >= 104 && dy <= 536) ++inside
          else if (dx >= 18 && dx <= 458 && dy >= 83 && dy <= 522) ++map
          else if (!(dx >= 30 && dx <= 445 && dy >= 530 && dy <= 560)) { if (!out++) first = x "," y }
        } } END { print inside + 0, out + 0, map + 0, (out ? first : "-") }'
  }
  # "X Y" on the text of the tree's last row: the last band of rows with 8 or more dark pixels (more
  # than the tree's dotted lines give, fewer than a frame line across it) in 505-773 x 142-500 of
  # the design screen, at its last dark pixel.
  last_row() {
    tail -c +55 "$1" | od -An -tu1 -v -w$((3 * W)) | awk -v w=$W -v h=$H '{ y = h - NR; dy = y * 600 / h
        if (dy < 142 || dy > 500) next
        n = 0
        for (x = int(505 * w / 800); x <= int(773 * w / 800); ++x) { i = 3 * x
          if ($(i + 1) < 80 && $(i + 2) < 80 && $(i + 3) < 80) { ++n; right = x } }
        if (n >= 8 && n < 200 * w / 800) far[y] = right }
      END {
        for (y = 0; y < h; ++y)
          if (y in far) { if (!inband) { top = y; last = -1 } inband = 1; if (far[y] > last) last = far[y]; bottom = y }
          else if (inband) { inband = 0; x = last - 2; mid = int((top + bottom) / 2) }
        if (x) print x, mid }'
  }
  size() { "$bin/Velmora" -modeID $mode "$@" --fixed-step 50 --dump-dir D --editor-log >out.txt 2>err.txt; }
  # The tree, its Groups and Goals views, then the first platform chosen with Tab.
  { echo "800 key D"; at 1000 572 517; echo "1500 key D"; at 1700 635 517; echo "2200 key D"; at 2400 515 517
    echo "2700 key Tab"; echo "3200 key D"; } >events.txt
  size --screen 10 --editor-open Keldran.ms --frames 70 --events events.txt || { echo "status $?"; cat err.txt; exit 1; }
  grep -q '^editor select 1$' out.txt || { echo "Tab selected no platform:"; cat out.txt; exit 1; }
  for shot in 1500:groups:0 2200:goals:0 3200:platform:-1; do
    IFS=: read -r t view mapped <<<"$shot"
    read -r inside out map first < <(changes dump00000800.bmp "dump0000$t.bmp")
    [ "$inside" -gt 1000 ] && [ "$out" = 0 ] || { echo "the $view view: $inside pixels in the column, $out outside (first at $first)"; exit 1; }
    [ "$mapped" != 0 ] || [ "$map" = 0 ] || { echo "the $view view changes $map pixels of the map"; exit 1; }
  done
  # The tree's last row, Goal 3, clicked where it is drawn: its goal panel.
  read -r x y < <(last_row dump00000800.bmp)
  mv dump00000800.bmp tree.bmp
  { click 800 "${x:-0}" "${y:-0}"; echo "1300 key D"; } >events.txt
  size --screen 10 --editor-open Keldran.ms --frames 30 --events events.txt || { echo "status $?"; cat err.txt; exit 1; }
  grep -q '^editor select 16$' out.txt || { echo "the click at $x,$y on the tree's last row selected no Goal 3:"; cat out.txt; exit 1; }
  read -r inside out map first < <(changes tree.bmp dump00001300.bmp)
  [ "$inside" -gt 1000 ] && [ "$out" = 0 ] || { echo "the goal panel: $inside pixels in the column, $out outside (first at $first)"; exit 1; }
  ;;
pageorder)
  # A submarine (Haldor's hull) shown on its page 2, a ship (Lenna's) on its page 1, the submarine
  # again and its page 1 with "<<", then Mission > Save as: each keeps its own hull and name, and
  # the mission saves under the name typed at once into the chooser's name box ("Pages.mu" less
  # its extension, then "Two"). A second submarine is the player's.
  scen=$(find install -maxdepth 1 -iname scenario | head -1)
  "$bin/missionedit" --root install "new 57.0,5.0" "add platform 1 100 455600 555600" "tactic 1 7 455600 655600" \
    "add platform 2 119 655600 555600" "tactic 6 7 655600 655600" "add platform 1 110 455600 355600" "set 11 driveable 1" \
    "tactic 11 7 455600 255600" "save $scen/Pages.mu" >made.txt 2>&1 \
    || { echo "no mission to start from:"; cat made.txt; exit 1; }
  grep -q '^check ok$' made.txt || { echo "the mission made does not save:"; cat made.txt; exit 1; }
  names() { awk '$1 == "ENTITY" { e = $2 } $1 == "UNIQUENAME" { print e, $0 }' "$1"; }
  names "$scen/Pages.mu" >before.txt
  { click 1000 198 302; click 2000 744 510; click 3000 276 302; click 4000 198 302; click 5000 515 510
    click 6000 57 76; click 6500 57 162; for t in 7000 7100 7200; do echo "$t key Backspace"; done; echo "7500 text Two"
    click 8000 539 487; } >events.txt
  run --screen 10 --editor-open Pages.mu --frames 190 --events events.txt || { echo "status $?"; cat err.txt; exit 1; }
  grep -q '^editor box ' out.txt && { echo "the editor refused something:"; cat out.txt; exit 1; }
  grep -q "^editor wrote .*/PagesTwo.mu [0-9]*$" out.txt || { echo "Save as did not write PagesTwo.mu:"; cat out.txt; exit 1; }
  names "$scen/PagesTwo.mu" >after.txt
  diff -u before.txt after.txt || { echo "a platform took another's hull or name"; exit 1; }
  ;;
tabwalk)
  # A ship's first page, the pointer on its Side box, then Tab five times: Country, Class, Name and
  # Tactic each take the focus with their lists open, and the fifth Tab puts the keys into Speed,
  # where a typed 5 follows the speed shown; a click on the empty map puts it into the ship.
  scen=$(find install -maxdepth 1 -iname scenario | head -1)
  "$bin/missionedit" --root install "new 57.0,5.0" "add platform 2 119 655600 555600" "tactic 1 7 655600 655600" \
    "add platform 1 110 455600 355600" "set 6 driveable 1" "tactic 6 7 455600 255600" "save $scen/Tabs.mu" >made.txt 2>&1 \
    || { echo "no mission to start from:"; cat made.txt; exit 1; }
  { click 1000 276 302; echo "1800 move 540 155"; for i in 1 2 3 4 5; do echo "$((2000 + i * 500)) key Tab"; done
    echo "5000 text 5"; click 5500 100 450; } >events.txt
  run --screen 10 --editor-open Tabs.mu --frames 130 --events events.txt || { echo "status $?"; cat err.txt; exit 1; }
  grep -qE '^object 1 2 [0-9]+ 0 "Surface ship" [0-9.]+ [0-9.]+ 0 105 ' out.txt || { echo "the fifth Tab did not reach Speed:"; cat out.txt; exit 1; }
  ;;
treefilters)
  # View > View group > Escort hides Brenn and Arlet (side 1). Then the tree: its Sides view's Side 1
  # shows that side alone, the View menu's sides ticking Side 1 alone and the Escort staying hidden;
  # its root shows every side again, ticked; its Types view's Submarines shows the submarines alone,
  # and View By Type ticks them alone.
  tick_rows() { for row in "$@"; do [ "$(light "$shot" 277 $((row - 6)) 287 $((row + 6)))" -gt 5 ] && printf 1 || printf 0; done; echo; }
  { echo "800 key D"; click 1000 193 74; click 1500 220 246; click 2000 310 246
    click 2500 692 517; click 3000 575 180; echo "3300 key D"; click 3500 193 74; echo "4000 move 220 225"; echo "4800 key D"
    click 5200 193 74; click 5700 575 152; echo "6000 key D"; click 6200 193 74; echo "6700 move 220 225"; echo "7500 key D"
    click 7900 193 74
    click 8400 747 517; click 8900 575 180; click 9400 193 74; echo "9900 move 220 204"; echo "10700 key D"; click 11100 193 74; } >events.txt
  run --screen 10 --editor-open Keldran.ms --frames 240 --events events.txt || { echo "status $?"; cat err.txt; exit 1; }
  sides=$(for side in 0 1 2 3 4 5 6 7 8; do echo $((225 + 21 * side)); done)
  shot=dump00004800.bmp; [ "$(tick_rows $sides)" = 010000000 ] || { echo "Side 1 chosen: the sides ticked are $(tick_rows $sides)"; exit 1; }
  shot=dump00007500.bmp; [ "$(tick_rows $sides)" = 111111111 ] || { echo "the root chosen: the sides ticked are $(tick_rows $sides)"; exit 1; }
  shot=dump00010700.bmp; [ "$(tick_rows 204 225 246 267 288 309)" = 001000 ] || { echo "Submarines chosen: the types ticked are $(tick_rows 204 225 246 267 288 309)"; exit 1; }
  # Green name text where Brenn's and Arlet's names run over Haldor's (246-275 x 306-314): gone with
  # Side 1 alone, and with every side shown again only Haldor's is back.
  green() { tail -c +55 "$1" | od -An -tu1 -v -w2400 | awk '{ y = 600 - NR } y >= 306 && y <= 314 {
      for (x = 246; x <= 275; ++x) if ($(3 * x + 2) > 150 && $(3 * x + 1) < 100 && $(3 * x + 3) < 100) ++n } END { print n + 0 }'; }
  all=$(green dump00000800.bmp) side1=$(green dump00003300.bmp) back=$(green dump00006000.bmp)
  [ "$all" -gt 10 ] && [ "$side1" = 0 ] && [ "$back" -gt 0 ] && [ "$back" -lt $((all / 2)) ] \
    || { echo "the escort's names: $all green pixels at first, $side1 with Side 1, $back with every side"; exit 1; }
  # At the end the submarines alone are shown.
  [ "$(awk '$1 == "object" && $3 == 2 { printf "%s", $NF }' out.txt)" = 110000 ] || { echo "the map shows other platforms:"; cat out.txt; exit 1; }
  ;;
*) echo "unknown case $case"; exit 2 ;;
esac
echo "editor $case ok"
