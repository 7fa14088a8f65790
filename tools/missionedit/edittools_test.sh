#!/usr/bin/env bash
# The editor map's area tools through missionedit --screen on a copy of the sample install.
#   edittools_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE band (the selection band), minefield (the dialog's refusals and the field it lays), corridor
# (two presses across the area), maplines, pattern (pattern areas and start boxes by a click),
# templates (the task groups a press places), tree (the scenario tree's views and choices). preview
# (the 3D preview's flags, time and full-screen picture; the platform panel's preview page). The
# map's object menu: goalfor (a goal about the selected platform), launch (an aircraft it launches),
# station (an air station of its aircraft), platcorridor (a corridor from it to the area's edge),
# objectsave (all four saved and read back).
source "$(dirname "$0")/screen-test.sh" edittools "$@"
# The object lines with each quoted name as one word.
objects() { grep '^object ' out.txt | sed 's/"[^"]*"/NAME/'; }

# The sample area round 57 N 5 E, 100 km across the map: pixel (237, 302) is 500000, 500000.
area="new 57.0,5.0"
view="view 500000,500000 100"
# Metres of a pixel by the last mapview line.
metres() {
  awk -v px="$1" -v py="$2" '$1 == "mapview" {cx = $2; cy = $3; mx = $4; my = $5}
    END {printf "%.1f %.1f\n", cx + (px - 237) * mx, cy - (py - 302) * my}' out.txt
}

case $case in
band)
  # Platform 1 carries aircraft 2 beside it; its goal marker 3 and air station 4 lie far outside the band.
  edit "$area" "$view" "add platform 2 130 500000 500000" "add platform 3 170 500300 500300" "set 2 host 1" \
    "add goal 530000 530000" "set 3 attach 1" "add station 1 470000 470000" "add goal 520000 480000" \
    "band 220 285 260 320" >out.txt || fail "band failed: $(cat out.txt err.txt)"
  [ "$(grep '^multi ' out.txt | tail -1)" = "multi 1,3,4,2" ] || fail "the band took the wrong objects: $(cat out.txt)"
  # Exactly one object: it is the selection, the multi-selection empty; the mode is back to 0.
  edit "$area" "$view" "add goal 500000 500000" "add goal 520000 480000" "band 220 285 260 320" >out.txt \
    || fail "band failed: $(cat out.txt err.txt)"
  [ "$(grep -E '^(selected|multi) ' out.txt | tail -2 | tr '\n' ' ')" = "selected 1 multi - " ] \
    || fail "a band over one object did not select it alone: $(cat out.txt)"
  grep -A20 '^mode 7$' out.txt | grep -q '^mode 0$' || fail "the band did not end its mode: $(cat out.txt)"
  # A press and release in place selects nothing, and drops what was selected.
  edit "$area" "$view" "add goal 500000 500000" "select 1" "band 237 302 237 302" >out.txt \
    || fail "band failed: $(cat out.txt err.txt)"
  [ "$(grep -E '^(selected|multi) ' out.txt | tail -2 | tr '\n' ' ')" = "selected none multi - " ] \
    || fail "a band without extent selected something: $(cat out.txt)"
  ;;
minefield)
  field=("$area" "$view" "minefield 200 250 300 350")
  # Each refusal keeps the dialog open: 680 before the rows, 472 before the columns, then 473-475;
  # counts that overflow 32 bits and negative counts are refused too.
  edit "${field[@]}" "dialog type 100 11" "dialog type 200 10" "dialog ok" "dialog type 100 100000" \
    "dialog type 200 100000" "dialog ok" "dialog type 100 -5" "dialog type 200 -5" "dialog ok" \
    "dialog type 100 11" "dialog type 200 0" "dialog ok" "dialog type 100 0" "dialog type 200 1" "dialog ok" \
    "dialog type 100 1" "dialog ok" "dialog pick 300 data=190" "dialog ok" "dialog pick 500 2" \
    "dialog type 100 10" "dialog type 200 10" "dialog type 400 50" "dialog ok" list >out.txt \
    || fail "minefield failed: $(cat out.txt err.txt)"
  [ "$(grep -oE '^box [0-9]+' out.txt | cut -d' ' -f2 | tr '\n' ' ')" = "680 680 472 472 473 474 475 " ] \
    || fail "wrong refusals: $(cat out.txt)"
  [ "$(objects | awk '$3 == 2 && $9 == -50 && $11 == 2' | wc -l)" = 100 ] || fail "10 x 10 was not laid: $(cat out.txt)"
  # 3 x 2 from the lower right: row by row from the press point at half and whole steps; 1 x 3 on
  # the press point's x.
  edit "$area" "$view" "minefield 300 350 200 250" "dialog type 100 3" "dialog type 200 2" "dialog pick 300 data=190" \
    "dialog pick 500 0" "dialog type 400 -50" "dialog ok" list "get 1 display" "get 1 depth" "get 1 entity" \
    "minefield 210 260 290 340" "dialog type 100 1" "dialog type 200 3" "dialog pick 300 data=190" \
    "dialog pick 500 0" "dialog type 400 0" "dialog ok" list >out.txt || fail "minefield failed: $(cat out.txt err.txt)"
  read -r x1 y1 < <(metres 300 350)
  read -r x2 y2 < <(metres 200 250)
  read -r x3 y3 < <(metres 210 260)
  read -r x4 y4 < <(metres 290 340)
  objects | awk -v x1="$x1" -v y1="$y1" -v x2="$x2" -v y2="$y2" -v x3="$x3" -v y3="$y3" -v y4="$y4" '
    function far(a, b) { return a - b > 1 || b - a > 1 }
    { seen[$2] = 1 }
    $2 <= 6 { c = ($2 - 1) % 3; r = int(($2 - 1) / 3); x = x1 + c * (x2 - x1) / 2; y = y1 + r * (y2 - y1) }
    $2 > 6 { x = x3; y = y3 + ($2 - 7) * (y4 - y3) / 2 }
    { if (far($7, x) || far($8, y)) bad = bad $0 " wants " x " " y "\n" }
    END { if (length(seen) != 9 || bad != "") { printf "%s", bad; exit 1 } }' || fail "mines misplaced: $(cat out.txt)"
  expect "value 1 display 40"
  expect "value 1 depth -50"
  expect "value 1 entity 190"
  # Cancel lays nothing and ends the mode.
  edit "${field[@]}" "dialog cancel" list >out.txt || fail "minefield cancel failed: $(cat out.txt err.txt)"
  [ "$(objects | wc -l)" = 0 ] || fail "a cancelled field laid mines"
  [ "$(grep '^mode ' out.txt | tail -1)" = "mode 0" ] || fail "the tool did not end: $(cat out.txt)"
  ;;
twoclicks)
  # Two presses with no move between lay the same corridor as with one: along the line through them,
  # not along the grid's edge.
  edit "$area" "$view" "cmd 8114" "click 200 250" "click 260 300" "block 1" "corridor 200 250 260 300" "block 2" >out.txt \
    || fail "the corridors failed: $(cat out.txt err.txt)"
  [ "$(grep -c '^AIRCORRIDOR ' out.txt)" = 2 ] || fail "not two corridors: $(cat out.txt)"
  [ "$(grep '^AIRCORRIDOR ' out.txt | cut -d' ' -f1-5 | sort -u | wc -l)" = 1 ] || fail "the two corridors differ: $(grep '^AIRCORRIDOR ' out.txt)"
  ;;
corridor)
  # A level corridor reaches from 10 cells to the grid's far edge; a slanted one lies on the line
  # through its two clicks.
  edit "$area" "$view" "corridor 200 302 300 302" "get 1 endpoints" "corridor 200 250 260 300" "get 2 endpoints" \
    >out.txt || fail "corridor failed: $(cat out.txt err.txt)"
  read -r _ _ _ maxx _ < <(grep '^area ' out.txt)
  read -r ax ay < <(metres 200 302)
  read -r px1 py1 < <(metres 200 250)
  read -r px2 py2 < <(metres 260 300)
  # The low end 10 cells in, the far end on column C: the area's width and one cell more.
  grep '^value 1 endpoints ' out.txt | awk -v y="$ay" -v maxx="$maxx" '
    function far(a, b, d) { return a - b > d || b - a > d }
    { cell = $4 / 10; if (far($5, y, 0.1) || far($7, y, 0.1) || cell < 100 || cell > maxx / 100 || far($6, maxx + cell, 1)) exit 1 }' \
    || fail "the level corridor does not cross the area: $(cat out.txt)"
  grep '^value 2 endpoints ' out.txt | awk -v x1="$px1" -v y1="$py1" -v x2="$px2" -v y2="$py2" '
    # Each end on the line through the clicks, within 0.1 % of the span.
    function off(x, y) { d = (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1); return (d < 0 ? -d : d) / sqrt((x2 - x1) ^ 2 + (y2 - y1) ^ 2) }
    { if (off($4, $5) > 200 || off($6, $7) > 200) exit 1 }' || fail "the corridor left the clicked line: $(cat out.txt)"
  grep -q '^mode 12$' out.txt && [ "$(grep '^mode ' out.txt | tail -1)" = "mode 0" ] || fail "no corridor mode: $(cat out.txt)"
  ;;
maplines)
  edit "$area" "$view" "cmd 19703" "click 200 250" "click 250 250" "click 250 300" "click 300 300" "mode 0" list text \
    >out.txt || fail "map lines failed: $(cat out.txt err.txt)"
  [ "$(objects | awk '$3 == 8' | wc -l)" = 3 ] || fail "not three map lines: $(cat out.txt)"
  [ "$(awk '/^MAPLINES/ {on = 1; next} on && /^LINE / {n++; next} on {on = 0} END {print n + 0}' out.txt)" = 3 ] \
    || fail "not three LINE rows: $(cat out.txt)"
  ;;
pattern)
  # A click in mode 2 places what the tactic step places at the clicked point's metres.
  read -r cx cy < <(edit "$area" "$view" | tee out.txt >/dev/null; metres 300 260)
  # One platform per code, all at one point; both runs make their waypoints in the same order.
  codes=(4 5 6 7 9 10 0 1 2 3 8)
  clicked=("$area" "$view") stepped=("$area" "$view") blocks=()
  for i in "${!codes[@]}"; do
    clicked+=("add platform 2 130 500000 500000")
    stepped+=("add platform 2 130 500000 500000")
    blocks+=("block $((i + 1))")
  done
  for i in "${!codes[@]}"; do
    clicked+=("tactic $((i + 1)) ${codes[$i]}" "select $((i + 1))" "mode 2" "click 300 260")
    stepped+=("tactic $((i + 1)) ${codes[$i]} $cx $cy")
  done
  edit "${clicked[@]}" list "${blocks[@]}" >clicked.txt || fail "the pattern clicks failed: $(cat clicked.txt err.txt)"
  [ "$(grep -c '^mode 2$' clicked.txt)" = 11 ] && [ "$(grep -c '^mode 0$' clicked.txt)" = 11 ] \
    || fail "a click did not end mode 2: $(cat clicked.txt)"
  edit "${stepped[@]}" list "${blocks[@]}" >out.txt || fail "the tactic steps failed: $(cat out.txt err.txt)"
  # Numbers equal within a pixel's metres (about 230 m at this view).
  pick() { grep -E '^(object|TACTIC|BOX|WAYPOINT|  )' "$1"; }
  [ "$(pick out.txt | wc -l)" -gt 40 ] || fail "too few lines to compare: $(cat out.txt)"
  paste -d'\n' <(pick clicked.txt) <(pick out.txt) | awk '
    NR % 2 == 1 { a = $0; next }
    { n = split(a, p, " "); m = split($0, q, " "); if (n != m) { print "differ: " a " | " $0; bad = 1; next }
      for (i = 1; i <= n; i++) if (p[i] != q[i] && (p[i] + 0 != p[i] || (p[i] - q[i]) ^ 2 > 300 ^ 2)) { print "differ: " a " | " $0; bad = 1 } }
    END { exit bad }' || fail "the clicks and the tactic steps differ"
  # Code 11 only ends the mode.
  edit "$area" "$view" "add platform 2 130 500000 500000" "select 1" "mode 2" "click 300 260" list >out.txt \
    || fail "pattern 11 failed"
  [ "$(objects | wc -l)" = 1 ] && [ "$(grep '^mode ' out.txt | tail -1)" = "mode 0" ] || fail "code 11 placed something: $(cat out.txt)"
  # The random start box: command 62000 and a click, centred on the platform.
  edit "$area" "$view" "add platform 2 130 500000 500000" "select 1" "cmd 62000" "click 300 260" "block 1" >out.txt \
    || fail "start box failed: $(cat out.txt err.txt)"
  grep -q '^mode 6$' out.txt && [ "$(grep '^mode ' out.txt | tail -1)" = "mode 0" ] || fail "no start box mode: $(cat out.txt)"
  awk -v cx="$cx" -v cy="$cy" '
    function far(a, b) { return a - b > 300 || b - a > 300 }
    $1 == "RANDOMSTARTBOX" { found = 1; hx = cx - 500000; hy = cy - 500000; hx = hx < 0 ? -hx : hx; hy = hy < 0 ? -hy : hy
      if (far($2, 500000 - hx) || far($4, 500000 + hx) || far($3, 500000 + hy) || far($5, 500000 - hy)) exit 1 }
    END { exit !found }' out.txt || fail "the start box is not centred on the platform through the click: $(cat out.txt)"
  ;;
templates)
  # Each ship at the press point plus (r cos a, r sin a) metres, in the order of its template.
  edit "$area" "$view" "add platform 2 130 480000 480000" "select 1" "template sag 237 302" "template arg 237 302" \
    "template cvbg 237 302" "template sag 300 260" "template sag 200 350" list "get 2 entity" "get 4 entity" "get 9 entity" \
    >out.txt || fail "templates failed: $(cat out.txt err.txt)"
  read -r x y < <(metres 237 302)
  objects | awk -v x="$x" -v y="$y" '
    BEGIN {
      n = split("-1 0 0 | 9144 3.14159265359 | 9144 0 | 0 0 | 18288 0.17453292519944444 | 18288 3.14159265359 | " \
        "3657.6 -0.7853981633975 | 16459.2 4.712388980385 | 0 0 | 27432 1.570796326795 | 27432 0.7853981633975 | " \
        "27432 0.17453292519944444 | 27432 -0.5235987755983333 | 27432 -1.221730476396111 | 9144 3.9269908169875 | " \
        "27432 2.3561944901925 | 3657.6 4.363323129986111", rows, " [|] ")
    }
    $2 >= 2 && $2 <= 17 { split(rows[$2], v, " "); ex = x + v[1] * cos(v[2]); ey = y + v[1] * sin(v[2])
      if ($3 != 2 || (ex - $7) ^ 2 > 1 || (ey - $8) ^ 2 > 1) bad = bad $0 " wants " ex " " ey "\n"; count++ }
    END { if (count != 16 || bad != "") { printf "%s", bad; exit 1 } }' || fail "template ships misplaced: $(cat out.txt)"
  # The carrier group's table holds the carrier and eight more.
  [ "$(objects | wc -l)" = 21 ] || fail "not 2 + 5 + 9 + 2 + 2 ships: $(cat out.txt)"
  expect "value 2 entity 117"
  expect "value 4 entity 201"
  expect "value 9 entity 81"
  [ "$(grep '^formation ' out.txt | sed 's/^formation [0-9]* //' | tr '\n' ' ')" = '"SAG" 2 "ARG" 4 "CVBG" 9 "SAG 2" 18 "SAG 3" 20 ' ] \
    || fail "wrong formations: $(cat out.txt)"
  [ "$(grep '^selected ' out.txt | cut -d' ' -f2 | tr '\n' ' ')" = "1 2 4 9 18 20 " ] || fail "the leaders were not selected: $(cat out.txt)"
  [ "$(grep '^mode ' out.txt | tr '\n' ' ')" = "mode 9 mode 0 mode 10 mode 0 mode 11 mode 0 mode 9 mode 0 mode 9 mode 0 " ] \
    || fail "wrong modes: $(cat out.txt)"
  ;;
tree)
  # A ship (side 0), a submarine (side 1) in group Alpha, a helicopter (side 0) in its subgroup Beta, a goal.
  setup=("$area" "$view" "add platform 2 130 500000 500000" "add platform 1 100 510000 500000" "set 2 side 1"
    "add platform 3 170 490000 500000" "add goal 500000 510000" "add group Alpha" "add group Beta 1" "join 2 1" "join 3 2")
  edit "${setup[@]}" "tree 0" "tree 1" "tree 4" >out.txt || fail "tree failed: $(cat out.txt err.txt)"
  grep -q '^group 1 -1 "Alpha" -$' out.txt && grep -q '^group 2 1 "Beta" -$' out.txt || fail "unexpected groups: $(cat out.txt)"
  # Each view's nodes as DEPTH:DATA, the views one after another.
  shape=$(awk '$1 == "node" { if ($2 == 0) printf "| "; printf "%s:%s ", $3, $4 }' out.txt)
  [ "$shape" = "| 0:- 1:1 1:4 | 0:- 1:g1 2:2 2:g2 3:3 | 0:- 1:- 2:1 1:- 2:2 1:- 2:3 1:- 1:- 1:- 2:4 " ] \
    || fail "wrong tree views: $shape"
  grep -q '^node 0 0 - "New mission"$' out.txt || fail "the root of an unsaved mission: $(cat out.txt)"
  # Side folders: choosing side 1 hides the others; a rebuild marks the folder again; the root shows all.
  edit "${setup[@]}" "tree 3 choose 4" list "tree 3 choose 0" list >out.txt || fail "tree choice failed: $(cat out.txt err.txt)"
  [ "$(awk '$1 == "node" && $2 == 0' out.txt | wc -l)" = 2 ] || fail "not two builds"
  [ "$(awk '$1 == "node" && $4 == "-" && $3 == 1' out.txt | wc -l)" = 18 ] || fail "not nine side folders: $(cat out.txt)"
  grep -q '^node 4 1 - "Side 1" chosen$' out.txt || fail "the chosen side folder is not chosen after a rebuild: $(cat out.txt)"
  [ "$(objects | awk '$3 == 2 {printf "%s", $14}')" = "010111" ] || fail "side 1 alone was not shown, then all: $(cat out.txt)"
  # A new mission forgets the folder chosen in the last one (serials go on from the last mission's).
  edit "${setup[@]}" "tree 3 choose 4" "$area" "add platform 1 100 510000 500000" "set 5 side 1" "tree 3" >out.txt \
    || fail "tree after new failed: $(cat out.txt err.txt)"
  [ "$(awk '$1 == "area" {n++} n == 2 && $1 == "node"' out.txt | grep -c '"Side 1"$')" = 1 ] \
    || fail "the new mission's tree kept the last mission's choice: $(grep '^node' out.txt)"
  # A hidden platform chosen in view 0: everything shows again and it is the selection.
  edit "${setup[@]}" "tree 3 choose 4" "tree 0 choose 1" list >out.txt || fail "tree choice failed: $(cat out.txt err.txt)"
  [ "$(grep '^selected ' out.txt | tail -1)" = "selected 1" ] || fail "the hidden platform was not selected: $(cat out.txt)"
  [ "$(objects | awk '{printf "%s", $14}')" = "1111" ] || fail "not everything shown again: $(cat out.txt)"
  # The goals view shows the driveable filter (the driveable ship and "all"); other views hide it.
  edit "${setup[@]}" "set 1 driveable 1" "select none" "tree 2" "panel ctl" "panel items 9100" "tree 3" "panel ctl" >out.txt \
    || fail "tree tabs failed: $(cat out.txt err.txt)"
  [ "$(grep -c '^ctl 9100 combo ' out.txt)" = 1 ] || fail "the filter is not shown in view 2 alone: $(cat out.txt)"
  [ "$(grep '^item 9100 ' out.txt | cut -d' ' -f4 | tr '\n' ' ')" = "1 -1 " ] || fail "wrong filter entries: $(cat out.txt)"
  # Goals under their parents: a chain of 40 stops at 32 deep, a loop of two never shows, each goal once.
  steps=("$area")
  for i in $(seq 1 42); do steps+=("add goal 500000 500000"); done
  edit "${steps[@]}" >out.txt || fail "goals failed: $(cat out.txt err.txt)"
  mapfile -t ids < <(awk '$1 == "added" {print $4}' out.txt)
  [ "${#ids[@]}" = 42 ] || fail "not 42 goals: $(cat out.txt)"
  for i in $(seq 1 39); do steps+=("set $((i + 1)) parent ${ids[$((i - 1))]}"); done
  steps+=("set 41 parent ${ids[41]}" "set 42 parent ${ids[40]}" "tree 2")
  timeout 60 "$bin/missionedit" --root install --screen "${steps[@]}" >out.txt 2>>err.txt || fail "the goal tree failed: $(tail -5 err.txt)"
  [ "$(awk '$1 == "node"' out.txt | wc -l)" = 33 ] || fail "not the root and 32 goals: $(grep '^node' out.txt)"
  [ "$(awk '$1 == "node" {print $3}' out.txt | tr '\n' ' ')" = "$(seq 0 32 | tr '\n' ' ')" ] || fail "the chain is not one goal per depth"
  [ "$(awk '$1 == "node" && $4 != "-" {print $4}' out.txt | sort -n | uniq -d | wc -l)" = 0 ] || fail "a goal shows twice"
  ;;
preview)
  # The preview's flags follow the two graphics keys; its time stays 11:00 whatever the mission's hour.
  keys() { sed -i -e "s/^\.Want3DClouds .*/.Want3DClouds  $1/" -e "s/^\.WaterParticles .*/.WaterParticles  $2/" install/halvorine.ini; }
  ship=("$area" "$view" "add platform 2 117 500000 500000" "header timeofday 3")
  keys No No
  edit "${ship[@]}" "preview 1" >out.txt || fail "preview failed: $(cat out.txt err.txt)"
  expect "preview 1 0x1C 11:00 tessel.j3d"
  keys Yes Yes
  edit "${ship[@]}" "header timeofday 22" "preview 1" >out.txt || fail "preview failed: $(cat out.txt err.txt)"
  expect "preview 1 0x3D 11:00 tessel.j3d"
  # Full screen: the 3D scene, not the editor and not one flat colour; Escape brings the editor back.
  edit "${ship[@]}" "dump editor.bmp" "preview 1" "dump scene.bmp" "key Escape" "dump back.bmp" >out.txt \
    || fail "preview failed: $(cat out.txt err.txt)"
  colours() { od -An -v -tx1 -w3 -j54 "$1" | sort -u | wc -l; }
  # The screen's top 60 rows (the editor's title; the preview's sky), the last of the bottom-up file.
  top() { tail -c 144000 "$1" | md5sum; }
  cmp -s editor.bmp scene.bmp && fail "the preview left the editor's picture"
  [ "$(colours scene.bmp)" -gt 20 ] || fail "the preview is flat"
  [ "$(top scene.bmp)" != "$(top editor.bmp)" ] || fail "the preview does not fill the screen"
  [ "$(top back.bmp)" = "$(top editor.bmp)" ] || fail "Escape did not bring the editor back"
  [ "$(grep '^selected ' out.txt | tail -1)" = "selected none" ] || fail "Escape kept a selection: $(cat out.txt)"
  # The editor is whole again: a second preview of the same platform shows the same picture.
  edit "${ship[@]}" "preview 1" "key Escape" "preview 1" "dump again.bmp" >out.txt || fail "preview failed: $(cat out.txt err.txt)"
  [ "$(colours again.bmp)" -gt 20 ] || fail "a second preview is flat"
  cmp -s again.bmp scene.bmp || fail "a second preview differs from the first"
  # A platform whose entity has no model: box 1039 and no preview.
  edit "${ship[@]}" "set 1 entity 99999" "dump editor.bmp" "preview 1" "dump after.bmp" >out.txt || fail "preview failed: $(cat out.txt err.txt)"
  expect "preview 1 0x3D 11:00 -"
  grep -q '^box 1039 ' out.txt || fail "no box 1039: $(cat out.txt)"
  [ "$(top after.bmp)" = "$(top editor.bmp)" ] || fail "a platform without a model was previewed"
  # The platform panel's last page: the hull's model fills the preview window (495, 130), 280 x 365;
  # a hull without a model gets the notice there instead, and the page before has neither.
  coloured() { tail -c +55 "$1" | od -An -tu1 -v -w2400 | awk '{ y = 600 - NR } y >= 130 && y <= 494 {
      for (x = 495; x <= 774; ++x) { b = $(3 * x + 1); g = $(3 * x + 2); r = $(3 * x + 3)
        hi = b > g ? b : g; hi = r > hi ? r : hi; lo = b < g ? b : g; lo = r < lo ? r : lo; if (hi - lo > 40) ++n } }
    END { print n + 0 }'; }
  notice() { tail -c +55 "$1" | od -An -tu1 -v -w2400 | awk '{ y = 600 - NR } y >= 140 && y <= 156 {
      for (x = 495; x <= 700; ++x) if ($(3 * x + 1) > 200 && $(3 * x + 2) > 200 && $(3 * x + 3) > 200) ++n }
    END { print n + 0 }'; }
  while IFS='|' read -r entity model; do
    edit "$area" "$view" "add platform 2 117 500000 500000" ${entity:+"set 1 entity $entity"} "panel 1" "panel press 700" \
      "panel press 700" "dump page.bmp" "panel press 750" "dump before.bmp" >out.txt || fail "[$entity] the pages failed: $(cat out.txt err.txt)"
    case $model in
    y) [ "$(coloured page.bmp)" -gt 90000 ] || fail "[$entity] the preview page shows no model" ;;
    n) [ "$(coloured page.bmp)" = 0 ] && [ "$(notice page.bmp)" -gt 40 ] || fail "[$entity] the preview page has no notice" ;;
    esac
    [ "$(coloured before.bmp)" = 0 ] || fail "[$entity] the model stayed over the page before"
  done <<'ROWS'
|y
99999|n
ROWS
  ;;
goalfor)
  # Side 2's Brenn chosen on the map; the goal goes where the next press is, about the Brenn.
  ship=("$area" "$view" "add platform 2 130 500000 500000" "set 1 side 2" "click 237 302")
  edit "${ship[@]}" "cmd 10300" "click 300 260" list "get 2 attach" "block 2" >out.txt || fail "goal failed: $(cat out.txt err.txt)"
  [ "$(grep '^mode ' out.txt | tr '\n' ' ')" = "mode 16 mode 0 " ] || fail "modes: $(cat out.txt)"
  [ "$(objects | awk '$2 == 2 {print $3, $12, $13}')" = "3 300 260" ] || fail "no goal at the press: $(cat out.txt)"
  expect "value 2 attach 1 1 -1"
  expect "ATTACHEDOBJ 1"
  # Escape ends the tool: its platform is no longer in play for the goal tool that follows.
  edit "${ship[@]}" "cmd 10300" "key Escape" "cmd 9930" "click 300 260" "get 2 attach" >out.txt || fail "goal failed: $(cat out.txt err.txt)"
  expect "value 2 attach none -1 -1"
  ;;
launch)
  # The Brenn's aircraft follows the pointer and is placed by the press, on the Brenn's side and
  # flying from it: its hull list is the Brenn's aircraft.
  ship=("$area" "$view" "add platform 2 130 500000 500000" "set 1 side 2" "click 237 302")
  edit "${ship[@]}" "cmd 11500" "move 260 280" "move 200 250" "click 200 250" list "get 2 host" "panel show" "panel items 150" \
    "block 2" >out.txt || fail "launch failed: $(cat out.txt err.txt)"
  [ "$(grep '^mode ' out.txt | tr '\n' ' ')" = "mode 1 mode 0 " ] || fail "modes: $(cat out.txt)"
  [ "$(objects | awk '$2 == 2 {print $3, $5, $11, $12, $13}')" = "2 1 2 200 250" ] || fail "the aircraft: $(cat out.txt)"
  expect "value 2 host 1"
  expect 'item 150 0 160 "Kestrel"'
  expect "SOURCEOBJHULLID 1 INFLIGHT"
  # Escape before the press: nothing placed, and the plain aircraft tool after it flies from nowhere.
  edit "${ship[@]}" "cmd 11500" "key Escape" "cmd 8110" "click 200 250" list >out.txt || fail "launch failed: $(cat out.txt err.txt)"
  [ "$(objects | awk '$2 == 3 {print $3, $5, $11}')" = "2 0 0" ] || fail "the plain aircraft: $(cat out.txt)"
  [ "$(objects | wc -l)" = 2 ] || fail "Escape left an aircraft: $(cat out.txt)"
  ;;
station)
  # The station of the Brenn's aircraft at the press, selected with its panel; the tool then ends.
  ship=("$area" "$view" "add platform 2 130 500000 500000" "click 237 302")
  edit "${ship[@]}" "cmd 9980" "click 260 340" list "panel show" "block 2" >out.txt || fail "station failed: $(cat out.txt err.txt)"
  [ "$(grep '^mode ' out.txt | tr '\n' ' ')" = "mode 13 mode 0 " ] || fail "modes: $(cat out.txt)"
  [ "$(objects | awk '$2 == 2 {print $3, $5, $9, $12, $13}')" = "5 1 5000 260 340" ] || fail "the station: $(cat out.txt)"
  [ "$(grep '^selected ' out.txt | tail -1)" = "selected 2" ] || fail "the station is not selected: $(cat out.txt)"
  grep -q '^panel station ' out.txt || fail "the station's panel is not shown: $(cat out.txt)"
  expect "SOURCEOBJHULLID 1 "
  # With nothing selected there is no host: the press only ends the tool.
  edit "${ship[@]}" "select none" "cmd 9980" "click 260 340" list >out.txt || fail "station failed: $(cat out.txt err.txt)"
  [ "$(objects | wc -l)" = 1 ] && [ "$(grep '^mode ' out.txt | tail -1)" = "mode 0" ] || fail "a station without host: $(cat out.txt)"
  ;;
platcorridor)
  # The airport's corridor starts on it; its far end follows the pointer, and the press carries it on
  # along the line to the area's edge (the upper edge lies 10 cells inside).
  airport=("$area" "$view" "add platform 6 180 500000 500000" "set 1 aircraft 170 4 1,1,1,1" "click 237 302")
  edit "${airport[@]}" "menu test" "cmd 9990" "get 2 endpoints" "move 260 250" "get 2 endpoints" "click 260 250" "get 2 endpoints" list \
    >out.txt || fail "corridor failed: $(cat out.txt err.txt)"
  expect 'item 9990 1 0 "Air corridor"'
  [ "$(grep '^mode ' out.txt | tr '\n' ' ')" = "mode 14 mode 0 " ] || fail "modes: $(cat out.txt)"
  [ "$(objects | awk '$2 == 2 {print $3, $5}')" = "4 1" ] || fail "not the airport's corridor: $(cat out.txt)"
  read -r _ _ _ _ maxy < <(grep '^area ' out.txt)
  read -r px py < <(metres 260 250)
  grep '^value 2 endpoints ' out.txt | awk -v px="$px" -v py="$py" -v maxy="$maxy" '
    function far(a, b) { return a - b > 0.1 || b - a > 0.1 }
    NR == 1 && (far($4, 500000) || far($5, 500000) || far($6, 500000) || far($7, 500000)) { print "not on the airport: " $0; bad = 1 }
    NR == 2 && (far($6, px) || far($7, py)) { print "not at the pointer: " $0; bad = 1 }
    NR == 3 { off = (px - 500000) * ($7 - 500000) - (py - 500000) * ($6 - 500000)
      if (far($4, 500000) || far($5, 500000) || (off < 0 ? -off : off) / sqrt((px - 500000) ^ 2 + (py - 500000) ^ 2) > 100 \
        || $7 < maxy * 0.98 || $7 > maxy) { print "not carried to the edge: " $0; bad = 1 } }
    END { exit bad + (NR != 3) }' || fail "corridor ends: $(cat out.txt)"
  # Four corridors at most (message 657 for a fifth, no corridor, no tool); Escape drops the one
  # still following the pointer; deleting the airport while its corridor follows takes both.
  edit "${airport[@]}" "cmd 9990" "click 260 250" "cmd 9990" "click 200 302" "cmd 9990" "click 237 400" "cmd 9990" "move 300 302" \
    "key Escape" "cmd 9990" "click 300 302" "cmd 9990" list "block 1" >out.txt || fail "corridors failed: $(cat out.txt err.txt)"
  [ "$(grep -E '^(deleted|box)' out.txt | tr '\n' ' ')" = "deleted 5 box 657 ok ok " ] || fail "Escape kept the corridor, or no refusal: $(cat out.txt)"
  [ "$(sed -n '/^box 657/,$p' out.txt | grep -c '^mode ')" = 0 ] || fail "the refusal started a corridor: $(cat out.txt)"
  [ "$(objects | wc -l)" = 5 ] && [ "$(grep -c '^AIRCORRIDOR ' out.txt)" = 4 ] || fail "not the airport and four corridors: $(cat out.txt)"
  edit "${airport[@]}" "cmd 9990" "move 300 302" "cmd 63000" list >out.txt || fail "delete while placing failed: $(cat out.txt err.txt)"
  [ "$(grep '^deleted ' out.txt | tr '\n' ' ')" = "deleted 2 deleted 1 " ] && [ "$(objects | wc -l)" = 0 ] \
    || fail "the airport or its corridor stayed: $(cat out.txt)"
  # The airport panel's corridor button places its corridor the same way.
  edit "${airport[@]}" "panel press 700" "panel press 700" "panel press 1650" "click 260 250" "get 2 endpoints" >out.txt \
    || fail "panel corridor failed: $(cat out.txt err.txt)"
  grep '^value 2 endpoints ' out.txt | awk -v maxy="$maxy" '{ if ($7 < maxy * 0.9) exit 1 }' || fail "the panel's corridor was not placed: $(cat out.txt)"
  ;;
objectsave)
  # A Brenn with a goal about it, a Kestrel it launched and its air station; an airport's corridor.
  edit "$area" "$view" "add platform 2 130 500000 500000" "set 1 side 2" "add platform 6 180 480000 480000" \
    "set 2 aircraft 170 4 1,1,1,1" "tactic 1 6 540000 520000" "click 237 302" "cmd 10300" "click 300 260" "click 237 302" "cmd 11500" \
    "click 200 250" "panel pick 150 data=160" "click 237 302" "cmd 9980" "click 260 340" "click 150 389" "cmd 9990" "click 150 200" \
    "select none" "set 4 name Escort" "tactic 5 6 520000 530000" "get 7 endpoints" "save made.mu" "open made.mu" list >out.txt \
    || fail "objects failed: $(cat out.txt err.txt)"
  expect "check ok"
  # Read back: serials go on from 9 in file order (the goal and the Kestrel after the entities).
  [ "$(objects | awk '$2 > 8 {print $2, $3, $5, $11}' | sort -n | tr '\n' ' ')" = "9 2 0 2 10 1 9 -1 11 2 0 0 12 4 11 -1 13 3 0 -1 14 2 9 2 15 1 14 -1 16 5 9 -1 " ] \
    || fail "read back: $(objects)"
  edit "open made.mu" "get 5 attach" "get 6 host" "get 6 entity" "get 4 endpoints" "get 8 depth" >read.txt \
    || fail "read back failed: $(cat read.txt err.txt)"
  grep -qxF "value 5 attach 1 1 -1" read.txt && grep -qxF "value 6 host 1" read.txt && grep -qxF "value 6 entity 160" read.txt \
    && grep -qxF "value 8 depth 5000" read.txt || fail "not what was made: $(cat read.txt)"
  [ "$(grep '^value 7 endpoints' out.txt | cut -d' ' -f4-)" = "$(grep '^value 4 endpoints' read.txt | cut -d' ' -f4-)" ] \
    || fail "the corridor moved: $(grep endpoints out.txt read.txt)"
  ;;
*)
  fail "unknown case $case" ;;
esac
echo "edittools $case ok"
