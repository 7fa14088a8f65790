#!/usr/bin/env bash
# The editor screen's menu commands through missionedit --screen, on a copy of the sample install.
#   editcommands_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE waypoint (Add waypoint before a route's first waypoint, before a waypoint, and its refusals),
# transit (the transit route laid by a press, who may have one, the start box removed), label (the
# text label tool), display (the display switches with their checks), picking (overlapping icons),
# formations (task groups' formation names), tool (delete, spin boxes and the dialogs' item data as the
# screen has them), viewfilter (the side filter over a shown group), import (Mission > Import),
# importsave (an import's first Save chooses its file), saveas (Save As of a mission with a
# password, and of a mission of another kind, each offering the name it writes), tabs (the scenario
# panel's five view tabs).
source "$(dirname "$0")/screen-test.sh" editcommands "$@"

# Metres on the sample area round 57 N 5 E; the view puts 500000,500000 at the map's centre pixel.
area="new 57.0,5.0"
view="view 500000,500000 100"
# The y of each WAYPOINT line of a block, in order.
route_ys() { awk '$1 == "WAYPOINT" {printf "%s%d", sep, $3; sep = " "} END {print ""}'; }

case $case in
waypoint)
  # A ship whose route runs north in four waypoints (y 510000 to 540000), a submarine without one,
  # a goal: the new waypoint halves the leg into the chosen one.
  edit "$area" "add platform 2 130 500000 500000" "tactic 1 7 500000 540000" "add platform 1 100 520000 500000" \
    "add goal 530000 500000" "select 1" "cmd 9600" "select 4" "cmd 9600" "block 1" \
    "select 6" "cmd 9600" "select 7" "cmd 9600" "select none" "cmd 9600" >out.txt || fail "add waypoint failed: $(cat out.txt err.txt)"
  [ "$(sed -n '/^block 1 /,$p' out.txt | route_ys)" = "505000 510000 520000 525000 530000 540000" ] \
    || fail "the new waypoints are not halfway along their legs: $(cat out.txt)"
  [ "$(grep -c '^added [89] 1 ' out.txt)" = 2 ] || fail "not one waypoint each: $(cat out.txt)"
  # Without waypoints 1235, a goal 358, nothing selected 357; nothing added for them.
  [ "$(grep '^box ' out.txt | tr '\n' ' ')" = "box 1235 ok ok box 358 ok ok box 357 ok ok " ] || fail "refusals: $(cat out.txt)"
  [ "$(grep -c '^added ' out.txt)" = 9 ] || fail "a refusal added something: $(cat out.txt)"
  # A transit path's waypoint: the new one goes between it and the one before it on the path, which
  # runs from its far end (5, made last) toward the ship.
  edit "$area" "add platform 2 130 500000 500000" "add transit 1 500000 460000" list "select 4" "cmd 9600" list >out.txt \
    || fail "transit waypoint failed: $(cat out.txt err.txt)"
  read -r wx wy < <(awk '$1 == "object" && $2 == 6 {print $7, $8}' out.txt)
  grep -q "^added 6 1 " out.txt || fail "no waypoint on the transit path: $(cat out.txt)"
  awk '$1 == "object" && ($2 == 4 || $2 == 5) && !seen[$2]++ {y[$2] = $8} END {print (y[4] + y[5]) / 2}' out.txt >mid.txt
  [ "$(printf '%.1f' "$(cat mid.txt)")" = "$wy" ] || fail "not halfway between 5 and 4: $wy vs $(cat mid.txt): $(cat out.txt)"
  grep -q "^object 6 1 -1 1 " out.txt || fail "not the ship's: $(cat out.txt)"
  ;;
transit)
  # Transit route: mode 8, then a press lays four waypoints from the press toward the ship, the
  # last at the press; the mode ends and the tool is free for the next object.
  edit "$area" "$view" "add platform 2 130 500000 500000" "select 1" "cmd 64400" "click 237 350" list >out.txt \
    || fail "transit route failed: $(cat out.txt err.txt)"
  [ "$(grep '^mode ' out.txt | tr '\n' ' ')" = "mode 8 mode 0 " ] || fail "modes: $(cat out.txt)"
  [ "$(grep -c '^object [2-5] 1 -1 1 ' out.txt)" = 4 ] || fail "not four waypoints of the ship: $(cat out.txt)"
  grep -qE '^object 5 1 -1 1 "" [0-9.]+ [0-9.]+ 0 10 -1 237 350 1$' out.txt || fail "the path does not start at the press: $(cat out.txt)"
  # Who may have one: an aircraft, a building, a mine and a formation's member may not (no mode 8).
  for who in "3 160" "6 200" "7 190" "member"; do
    if [ "$who" = member ]; then
      steps=("add platform 2 130 500000 500000" "add platform 2 130 510000 500000" "set 2 leader 1")
    else
      steps=("add platform $who 500000 500000" "add platform 2 130 510000 500000")
    fi
    edit "$area" "${steps[@]}" "select 1" "cmd 64400" "select 2" "cmd 64400" >out.txt || fail "$who failed: $(cat out.txt err.txt)"
    # Only the ship after it takes the tool.
    [ "$(grep '^mode ' out.txt | tr '\n' ' ')" = "mode 8 " ] || fail "$who: modes $(cat out.txt)"
  done
  # Remove start box: the start box goes from the block, the mission is modified.
  edit "$area" "add platform 2 130 500000 500000" "set 1 startbox 10000 10000" "block 1" "select 1" "cmd 64000" "block 1" >out.txt \
    || fail "remove start box failed: $(cat out.txt err.txt)"
  [ "$(grep -c '^RANDOMSTARTBOX ' out.txt)" = 1 ] || fail "the start box stayed: $(cat out.txt)"
  ;;
label)
  # Add > Text label: mode 19, a press places a label there named from "Label", the next "Label 2";
  # the item says what it does.
  edit "$area" "$view" "cmd 19701" "click 237 302" "cmd 19701" "click 260 310" "menu AddOptions" list "block 1" "block 2" \
    >out.txt || fail "label failed: $(cat out.txt err.txt)"
  expect 'item 19701 1 0 "Text label"'
  [ "$(grep '^mode ' out.txt | tr '\n' ' ')" = "mode 19 mode 0 mode 19 mode 0 " ] || fail "modes: $(cat out.txt)"
  grep -qE '^object 1 7 -1 0 "Label" [0-9.]+ [0-9.]+ 0 0 -1 237 302 1$' out.txt || fail "the first label is not at its press: $(cat out.txt)"
  grep -qE '^object 2 7 -1 0 "Label 2" [0-9.]+ [0-9.]+ 0 0 -1 260 310 1$' out.txt || fail "the second label is not at its press: $(cat out.txt)"
  [ "$(awk '/^BEGINTEXT/ {getline; print}' out.txt | tr '\n' '|')" = "Label|Label 2|" ] || fail "label texts: $(cat out.txt)"
  ;;
display)
  # Each display switch from the View menu: its check flips on the bar and on the map's display
  # menu, and the map shows the change; the same command again brings the first picture back.
  # A ship with its route north; the picture of the map's rectangle (20-455 x 85-520) after each.
  # Pixels of the map's rectangle (20-455 x 85-520) that differ between two pictures.
  map_diff() { cmp -l <(tail -c +55 "$1") <(tail -c +55 "$2") | awk '{ p = int(($1 - 1) / 3); x = p % 800; y = 599 - int(p / 800)
      if (x >= 20 && x < 455 && y >= 85 && y < 520 && !seen[p]++) ++n } END { print n + 0 }'; }
  # Green name text right of the ship's icon (237, 302).
  green() { tail -c +55 "$1" | od -An -tu1 -v -w2400 | awk '{ y = 600 - NR } y >= 295 && y <= 322 {
      for (x = 245; x <= 330; ++x) if ($(3 * x + 2) > 150 && $(3 * x + 1) < 100 && $(3 * x + 3) < 100) ++n } END { print n + 0 }'; }
  steps=("$area" "$view" "add platform 2 130 500000 500000" "tactic 1 7 500000 540000" "select none" "menu ViewOps" "menu test1" "dump 0.bmp")
  commands=(8900 9000 9100 9400 9999 19700)
  for c in "${commands[@]}"; do steps+=("cmd $c" "menu ViewOps" "menu test1" "dump $c.bmp" list "hit 247 302" "select none"); done
  for c in "${commands[@]}"; do steps+=("cmd $c"); done
  steps+=("menu ViewOps" "menu test1" "dump back.bmp")
  edit "${steps[@]}" >out.txt || fail "display failed: $(cat out.txt err.txt)"
  # The checks: "COMMAND CHECKED" of both menus after each step, "-" where a menu lacks the item.
  # Each step's menus start with the bar's 8900, then the display menu's: a group of lines each.
  group='$1 == "item" && $2 == 8900 && ++seen % 2 == 1 {n = (seen - 1) / 2}'
  awk "$group"' $1 == "item" {c[n, $2] = c[n, $2] $4}
    END { for (i = 0; i <= 7; ++i) { line = ""; split("8900 9000 9100 9400 9999 19700", ids, " ")
            for (k = 1; k <= 6; ++k) line = line " " ids[k] ":" (c[i, ids[k]] == "" ? "-" : c[i, ids[k]]); print substr(line, 2) } }' \
    out.txt >checks.txt
  want=(
    "8900:11 9000:0 9100:11 9400:11 9999:11 19700:0"  # at start: relief colours, scale bar, names, tactics
    "8900:00 9000:0 9100:11 9400:11 9999:11 19700:0"
    "8900:00 9000:1 9100:11 9400:11 9999:11 19700:0"
    "8900:00 9000:1 9100:00 9400:11 9999:11 19700:0"
    "8900:00 9000:1 9100:00 9400:00 9999:11 19700:0"
    "8900:00 9000:1 9100:00 9400:00 9999:00 19700:0"
    "8900:00 9000:1 9100:00 9400:00 9999:00 19700:1"
    "8900:11 9000:0 9100:11 9400:11 9999:11 19700:0"  # each switched back
  )
  [ "$(cat checks.txt)" = "$(printf '%s\n' "${want[@]%%  #*}")" ] || fail "checks: $(cat checks.txt)"
  # Each switch changes the picture (the grid lines, the scale bar and the names a few hundred
  # pixels); both hits between them leave a few pixels of the route's arrows drawn over again.
  last=0.bmp
  for c in "${commands[@]}"; do
    [ "$(map_diff "$last" "$c.bmp")" -gt 200 ] || fail "the map did not change with $c: $(map_diff "$last" "$c.bmp") pixels"
    last=$c.bmp
  done
  [ "$(map_diff 0.bmp back.bmp)" -lt 50 ] || fail "switched back, the map is not as it was: $(map_diff 0.bmp back.bmp) pixels"
  # Names: drawn beside the ship, then not.
  [ "$(green 9100.bmp)" -gt 30 ] && [ "$(green 9400.bmp)" = 0 ] || fail "names: $(green 9100.bmp) then $(green 9400.bmp) green pixels"
  # Tactics: the route's waypoints hidden, the ship not.
  [ "$(awk "$group"' n == 5 && $1 == "object" {printf "%s:%s ", $2, $NF}' out.txt)" = "1:1 2:0 3:0 4:0 5:0 " ] \
    || fail "tactics: $(cat out.txt)"
  # Small icons: a press 10 pixels off the ship's centre picks it, then not (the square is 7).
  [ "$(awk "$group"' $1 == "multi" {split(prev, p, " "); print n, p[2]} {prev = $0}' out.txt | tr '\n' ' ')" \
    = "1 1 2 1 3 1 4 1 5 1 6 none " ] || fail "pick square: $(cat out.txt)"
  ;;
picking)
  # Two ships 8 pixels apart at 237,302 and 245,310: a click where both squares hold the pixel
  # takes the first in the list; past the first's square (its right and bottom edges are out), the
  # second.
  edit "$area" "$view" "add platform 2 130 500000 500000" "add platform 2 130 501842 498158" list \
    "click 241 306" "click 249 314" "click 248 313" "click 256 318" >out.txt || fail "picking failed: $(cat out.txt err.txt)"
  grep -qE '^object 2 2 [0-9]+ 0 "[^"]*" [0-9.]+ [0-9.]+ 0 10 0 245 310 1$' out.txt || fail "the second ship is not at 245,310: $(cat out.txt)"
  [ "$(grep '^selected ' out.txt | tr '\n' ' ')" = "selected 1 selected 2 selected 1 selected 2 " ] || fail "picks: $(cat out.txt)"
  ;;
pickopened)
  # A saved ship whose first waypoint lies 4 pixels off its icon: opened again, a click on both
  # takes the ship, which the list holds before its waypoints, not the waypoint.
  scen=$(find install -maxdepth 1 -iname scenario | head -1)
  "$bin/missionedit" --root install "$area" "add platform 2 130 500000 500000" "add waypoint 1 500930 500000" "write $scen/Near.mu" \
    >made.txt 2>&1 || fail "no mission to start from: $(cat made.txt)"
  edit "open $scen/Near.mu" "$view" list "click 239 302" "select none" "click 250 302" >out.txt || fail "picking failed: $(cat out.txt err.txt)"
  grep -qE '^object 2 1 -1 1 "" [0-9.]+ [0-9.]+ -?[0-9]+ [0-9]+ -1 241 302 1$' out.txt || fail "the waypoint is not at 241,302: $(cat out.txt)"
  # Between the two, the ship; right of its square, the waypoint.
  [ "$(grep '^selected [0-9]' out.txt | tr '\n' ' ')" = "selected 1 selected 2 " ] || fail "the clicks took: $(grep '^selected ' out.txt)"
  ;;
formations)
  # Task groups name their formations by the family's count: SAG, SAG 2; with the first deleted
  # the next is SAG 3, not SAG again; each kind counts apart.
  edit "$area" "$view" "template sag 200 250" "template sag 200 350" "cmd 8801" "template sag 300 250" \
    "template arg 300 350" list >out.txt || fail "templates failed: $(cat out.txt err.txt)"
  [ "$(grep '^formation ' out.txt | cut -d'"' -f2 | tr '\n' '|')" = "SAG 2|SAG 3|ARG|" ] || fail "formation names: $(cat out.txt)"
  ;;
tool)
  # delete on the screen is its Delete: a route's last waypoint refused (389), the question (390)
  # answered No keeps the object, Yes deletes it.
  edit "$area" "add platform 2 130 500000 500000" "tactic 1 6 510000 500000" "add platform 1 100 520000 500000" \
    "delete 2" "answer no" "delete 3" "delete 3" list >out.txt || fail "delete failed: $(cat out.txt err.txt)"
  [ "$(grep -E '^(box|deleted) ' out.txt | tr '\n' ' ')" = "box 389 ok ok box 390 no yes/no box 390 ok yes/no deleted 3 " ] || fail "delete: $(cat out.txt)"
  # Spin boxes take typed text: the mission settings' cloud height.
  edit "$area" "cmd 9920" "dialog type 900 3000" "dialog ok" "header cloudheight" >out.txt || fail "settings failed: $(cat out.txt err.txt)"
  expect "header cloudheight 3000"
  # The formation dialog lists its platforms by serial; the group view its groups as gID beside
  # serials that share the number.
  edit "$area" "add platform 2 130 500000 500000" "add platform 2 130 510000 500000" "add group Escort" "add group Screen" \
    "select 2" "cmd 8500" "dialog items 300" "dialog cancel" "cmd 8000" "dialog pick 400 data=g1" "dialog items 600" \
    "dialog pick 600 data=g2" "dialog press 1100" "dialog pick 600 data=1" "dialog press 1100" "dialog ok" list >out.txt \
    || fail "dialog items failed: $(cat out.txt err.txt)"
  grep -qE '^item 300 0 2 "' out.txt || fail "the formation's leader is not listed by serial: $(cat out.txt)"
  [ "$(grep '^item 600 ' out.txt | cut -d' ' -f4 | tr '\n' ' ')" = "1 2 g2 " ] || fail "candidates: $(cat out.txt)"
  expect 'group 1 -1 "Escort" 1'
  expect 'group 2 1 "Screen" -'
  ;;
viewfilter)
  # Two ships of one shown group, one of side 3: the view filter's OK with side 3 off hides it
  # though its group stays shown, and keeps the side-0 one; the group filter alone brings back
  # only what the side filter lets through.
  edit "$area" "add platform 2 130 520000 500000" "set 1 side 3" "add platform 2 130 530000 500000" "add group Escort" \
    "join 1 1" "join 2 1" "cmd 13600" "dialog press 100" "dialog ok" list "cmd 13500" "dialog ok" list >out.txt \
    || fail "view filter failed: $(cat out.txt err.txt)"
  [ "$(awk '$1 == "object" {printf "%s:%s ", $2, $NF}' out.txt)" = "1:0 2:1 1:0 2:1 " ] || fail "shown: $(cat out.txt)"
  ;;
import|saveas)
  # A saved mission (a submarine on a barrier) as twice.mu, and as old.lgu in the older version.
  scen=$(find install -maxdepth 1 -iname scenario | head -1)
  "$bin/missionedit" --root install "$area" "add platform 1 100 500000 500000" "set 1 driveable 1" "tactic 1 9" \
    "save $scen/twice.mu" >made.txt 2>&1 || fail "no mission to start from: $(cat made.txt)"
  sed 's/^VERSION 2$/VERSION 1/' "$scen/twice.mu" >"$scen/old.lgu"
  ;;&
import)
  # Mission > Import through the chooser: the mission comes in named old.mu and modified (New asks).
  edit "cmd 19705" "dialog file old.lgu" list "tree 0" "answer no" "cmd 11000" >out.txt || fail "import failed: $(cat out.txt err.txt)"
  expect "dialog open filechooser"
  grep -qE '^object [0-9]+ 2 1 0 "Submarine" 500000.0 500000.0 ' out.txt || fail "nothing imported: $(cat out.txt)"
  expect 'node 0 0 - "old.mu"'
  expect "box 360 no yes/no"
  ;;
importsave)
  # An import has no file yet: Save goes through the chooser, which offers the name less its last
  # extension and asks before it replaces the author's file; No leaves that file byte for byte.
  # The missions: a text label, which passes the check before saving, in the older version.
  scen=$(find install -maxdepth 1 -iname scenario | head -1)
  "$bin/missionedit" --root install "$area" 'add label 500000 500000 "Old"' "save $scen/old.mu" >made.txt 2>&1 \
    || fail "no mission to start from: $(cat made.txt)"
  sed 's/^VERSION 2$/VERSION 1/' "$scen/old.mu" >"$scen/old.lgu"
  cp "$scen/old.mu" "$scen/old.v2.mu"
  cp "$scen/old.lgu" "$scen/old.v2.lgu"
  cp "$scen/old.mu" keep.mu
  for name in old old.v2; do
    edit "cmd 19705" "dialog file $name.lgu" "cmd 31000" "dialog ctl" "answer no" "dialog ok" >out.txt \
      || fail "the save of $name failed: $(cat out.txt err.txt)"
    grep -qE "^ctl 8004 edit [0-9]+ [0-9]+ colour=0x[0-9A-F]+ \"$name.mu\"$" out.txt || fail "$name.mu was not offered: $(cat out.txt)"
    grep -q '^box 167 no yes/no$' out.txt || fail "replacing $name.mu was not asked: $(cat out.txt)"
    grep -q '^wrote ' out.txt && fail "the import of $name was written: $(cat out.txt)"
    cmp -s keep.mu "$scen/$name.mu" || fail "$name.mu was replaced"
  done
  # Saved once where the user chose, the next Save writes there without a chooser.
  edit "cmd 19705" "dialog file old.lgu" "cmd 31000" "dialog file new.mu" "cmd 31000" >out.txt || fail "the import's saves failed: $(cat out.txt err.txt)"
  [ "$(grep -c '^wrote .*/new.mu [0-9]*$' out.txt)" = 2 ] || fail "not saved twice as new.mu: $(cat out.txt)"
  [ "$(grep -c '^dialog open filechooser' out.txt)" = 2 ] || fail "the second save asked for a name: $(cat out.txt)"
  cmp -s keep.mu "$scen/old.mu" || fail "old.mu was replaced"
  ;;
saveas)
  # With a password, Save As offers the packed name: with twice.mu and twice.mup both there, the
  # one question is the chooser's about twice.mup.
  cp "$scen/twice.mu" "$scen/twice.mup"
  edit "open $scen/twice.mu" "header password Kx7" "cmd 41000" "dialog ok" >out.txt || fail "save as failed: $(cat out.txt err.txt)"
  [ "$(grep -c '^box ' out.txt)" = 1 ] || fail "not one question: $(cat out.txt)"
  grep -qE "^wrote .*/twice.mup [0-9]+$" out.txt || fail "twice.mup not written: $(cat out.txt)"
  # A mission of another kind is saved as the editor's own, and the chooser's name box says so.
  edit "open $scen/Keldran.ms" "cmd 41000" "dialog ctl" "dialog ok" >out.txt || fail "save as of Keldran failed: $(cat out.txt err.txt)"
  grep -qE '^ctl 8004 edit [0-9]+ [0-9]+ colour=0x[0-9A-F]+ "Keldran.mu"$' out.txt || fail "the name box does not offer Keldran.mu: $(grep '^ctl 8004' out.txt)"
  grep -qE "^wrote .*/Keldran.mu [0-9]+$" out.txt || fail "Keldran.mu not written: $(cat out.txt)"
  ;;
tabs)
  # The scenario panel's tab strip (490, 505, 285 x 25) shows all five names; a click on the
  # second tab brings it in front. Per tab of the picture (as wide as its click area: 50, 65, 60,
  # 55, 55 pixels): its dark text pixels and its light face pixels.
  tab_pixels() { tail -c +55 "$1" | od -An -tu1 -v -w2400 | awk '{ y = 600 - NR } y >= 508 && y <= 528 {
      for (x = 490; x < 775; ++x) { b = $(3 * x + 1); g = $(3 * x + 2); r = $(3 * x + 3); t = (x < 540) ? 0 : (x < 605) ? 1 : (x < 665) ? 2 : (x < 720) ? 3 : 4
        if (r < 90 && g < 90 && b < 90) ++ink[t]; if (r > 150 && g > 150 && b > 150) ++face[t] } }
    END { for (t = 0; t < 5; ++t) printf "%d:%d ", ink[t], face[t]; print "" }'; }
  edit "$area" "add platform 2 130 500000 500000" "dump 0.bmp" "click 600 517" "dump 1.bmp" >out.txt || fail "tabs failed: $(cat out.txt err.txt)"
  for f in 0 1; do
    tab_pixels $f.bmp | awk -v front=$f '{ best = 0; for (t = 1; t <= 5; ++t) { split($t, v, ":"); if (v[1] < 20) bad = bad " tab " t - 1 " has no name"
          if (v[2] > most) { most = v[2]; best = t - 1 } } if (best != front) bad = bad " tab " best " is in front"
        if (bad != "") { print bad; exit 1 } }' || fail "picture $f: $(tab_pixels $f.bmp)"
  done
  # The tab in front stands over its own click area, to the pixel: its face's run along a row
  # through the strip is the area less the two-pixel bevel each side.
  face_run() { tail -c +55 "$1" | od -An -tu1 -v -w2400 | awk -v c=$2 '{ y = 600 - NR } y == 511 {
      want = $(3 * c + 1) " " $(3 * c + 2) " " $(3 * c + 3); lo = -1
      for (x = 490; x < 775; ++x) if ($(3 * x + 1) " " $(3 * x + 2) " " $(3 * x + 3) == want) { if (lo < 0) lo = x; hi = x }
      print lo, hi }'; }
  [ "$(face_run 0.bmp 515)" = "492 537" ] || fail "the first tab's face runs $(face_run 0.bmp 515), not 492 537 (its area 490-539)"
  [ "$(face_run 1.bmp 572)" = "542 602" ] || fail "the second tab's face runs $(face_run 1.bmp 572), not 542 602 (its area 540-604)"
  ;;
*) fail "unknown case $case" ;;
esac
echo "editcommands $case ok"
