#!/usr/bin/env bash
# The editor screen's editing through missionedit --screen, on a copy of the sample install.
#   editscreen_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE copypaste (copy, paste at a click, the clipboard after deletes), delete (the question, the
# last waypoint, a formation's leader), menus (formation and group menus, the items that follow the
# selection), filters (sides and types shown and hidden), keys (copy and paste keys, Escape, hits),
# files (New's question, Save As, recent files, a packed mission's password, what an opened mission shows).
source "$(dirname "$0")/screen-test.sh" editscreen "$@"
# The object lines with each quoted name as one word.
objects() { grep '^object ' out.txt | sed 's/"[^"]*"/NAME/'; }

# Metres on the sample area round 57 N 5 E; the view puts 500000,500000 at the map's centre pixel.
area="new 57.0,5.0"
view="view 500000,500000 100"
# A mission of eleven Brenns, the first ten leading formations "Form 1" to "Form 10", as ten.mu.
formations() {
  local steps=("$area") i
  for i in $(seq 1 11); do steps+=("add platform 2 130 $((500000 + i * 3000)) 500000"); done
  "$bin/missionedit" --root install "${steps[@]}" "write plain.mu" >/dev/null 2>>err.txt || fail "no mission to start from"
  awk '/^BITMAP/ && !done {for (i = 1; i <= 10; i++) printf "FORMATION \"Form %d\" %d\n", i, i; done = 1} {print}' plain.mu >ten.mu
}
# The items a menu step listed: "ID ENABLED" each, one line.
items() { awk '$1 == "item" {printf "%s%s %s", sep, $2, $3; sep = " "} END {print ""}'; }
# A carrier (two helicopters of kind 160 aboard) with one of them in the air beside it.
carrier=("$area" "$view" "add platform 2 130 520000 500000" "add platform 3 160 521000 501000" "set 2 host 1")

case $case in
copypaste)
  # Carrier and helicopter copied together, pasted at a click: the carrier where the click was, the
  # helicopter once, at its offset and aboard the new carrier.
  edit "${carrier[@]}" "copy 1 2" "cmd 9950" "cmd 9960" "click 300 250" list >out.txt || fail "paste failed: $(cat out.txt err.txt)"
  [ "$(grep -c '^added ' out.txt)" = 4 ] || fail "not one copy each: $(cat out.txt)"
  expect "mode 5"
  read -r mx my < <(awk '$1 == "mapview" {v = $4 " " $5} END {print v}' out.txt)
  objects | awk -v mx="$mx" -v my="$my" '
    function far(a, b, d) { return (a - b > d || b - a > d) }
    $2 == 3 { cx = $7; cy = $8; if (far($12, 300, 1) || far($13, 250, 1)) bad = bad "carrier copy not at the click: " $0 "\n" }
    $2 == 4 { hx = $7; hy = $8; owner = $5 }
    END {
      if (owner != 3) bad = bad "the helicopter copy is not the new carrier'\''s\n"
      if (far(hx - cx, 1000, 0.2) || far(hy - cy, 1000, 0.2)) bad = bad "the helicopter copy is off its offset\n"
      if (bad != "") { printf "%s", bad; exit 1 } }' || fail "$(cat out.txt)"
  grep -q '^box ' out.txt && fail "a box while pasting both: $(cat out.txt)"
  # The helicopter alone takes one of its carrier's helicopters a copy; with none left, box 679 and
  # no copy.
  edit "${carrier[@]}" "get 1 aircraft" "copy 2" "paste 530000 500000" "get 1 aircraft" "paste 531000 500000" >out.txt \
    || fail "paste alone failed: $(cat out.txt err.txt)"
  [ "$(grep '^value 1 aircraft' out.txt | tr '\n' ' ')" = "value 1 aircraft 160:1 value 1 aircraft 160:0 " ] \
    || fail "the carrier's helicopters did not go one to the copy: $(cat out.txt)"
  [ "$(grep -c '^added ' out.txt)" = 3 ] || fail "a copy without a helicopter aboard to give: $(cat out.txt)"
  [ "$(grep '^box ' out.txt)" = "box 679 ok ok" ] || fail "no box 679: $(cat out.txt)"
  # Deleted objects leave the clipboard, one by one or all at once (New): new objects that take their
  # place are never pasted.
  edit "$area" "add platform 1 100 500000 500000" "copy 1" "cmd 63000" "add platform 1 100 500000 500000" \
    "paste 520000 500000" "answer no" "cmd 11000" "$area" "add platform 2 130 500000 500000" "paste 520000 500000" list \
    >out.txt || fail "paste after deletes failed: $(cat out.txt err.txt)"
  expect "deleted 1"
  [ "$(grep -c '^added ' out.txt)" = 3 ] || fail "an object gone from the mission was pasted: $(cat out.txt)"
  ;;
delete)
  # No keeps the carrier; Yes deletes it with the helicopter aboard.
  edit "${carrier[@]}" "select 1" "answer no" "cmd 63000" list "cmd 63000" list >out.txt || fail "delete failed: $(cat out.txt err.txt)"
  [ "$(grep '^box ' out.txt | tr '\n' ' ')" = "box 390 no yes/no box 390 ok yes/no " ] || fail "not asked twice: $(cat out.txt)"
  [ "$(grep '^deleted ' out.txt | sort | tr '\n' ' ')" = "deleted 1 deleted 2 " ] || fail "not deleted with its helicopter: $(cat out.txt)"
  [ "$(grep -c '^object ' out.txt)" = 2 ] || fail "No did not keep both: $(cat out.txt)"
  # The only waypoint of a tactic stays, without a question; one of four goes.
  edit "$area" "add platform 2 130 500000 500000" "tactic 1 6 510000 500000" "select 2" "cmd 63000" \
    "add platform 1 100 480000 480000" "tactic 3 7 490000 490000" "select 5" "cmd 63000" >out.txt \
    || fail "waypoint delete failed: $(cat out.txt err.txt)"
  [ "$(grep '^box ' out.txt | tr '\n' ' ')" = "box 389 ok ok box 390 ok yes/no " ] || fail "boxes: $(cat out.txt)"
  [ "$(grep '^deleted ' out.txt)" = "deleted 5" ] || fail "deleted: $(cat out.txt)"
  # Deleting the leader of "Form 1" takes its formation; the others number from 1 again.
  formations
  edit "open ten.mu" "select 1" "cmd 63000" "menu DeleteFormation" "menu formation" list >out.txt || fail "leader delete failed: $(cat out.txt err.txt)"
  [ "$(grep '^item 880' out.txt | cut -d' ' -f2,5- | tr '\n' ' ')" = "8801 \"Form 2\" 8802 \"Form 3\" 8803 \"Form 4\" 8804 \"Form 5\" \
8805 \"Form 6\" 8806 \"Form 7\" 8807 \"Form 8\" 8808 \"Form 9\" 8809 \"Form 10\" " ] || fail "formation items: $(cat out.txt)"
  grep -q '^item 8601 1 0 "Form 2"$' out.txt || fail "the join items did not renumber: $(cat out.txt)"
  [ "$(grep -c '^formation ' out.txt)" = 9 ] || fail "formations left: $(cat out.txt)"
  ;;
menus)
  # Ten formations: nine numbered items and one that opens the list, in both menus.
  formations
  edit "open ten.mu" "menu formation" "menu DeleteFormation" >out.txt || fail "menus failed: $(cat out.txt err.txt)"
  [ "$(grep '^item ' out.txt | cut -d' ' -f2 | tr '\n' ' ')" = "8601 8602 8603 8604 8605 8606 8607 8608 8609 13300 \
8801 8802 8803 8804 8805 8806 8807 8808 8809 13400 " ] || fail "formation menus: $(cat out.txt)"
  # Ten groups: nine shown groups and one item for the rest.
  steps=("$area")
  for i in $(seq 1 10); do steps+=("add group \"G$i\""); done
  edit "${steps[@]}" "menu ViewGroup" >out.txt || fail "group menu failed: $(cat out.txt err.txt)"
  [ "$(grep '^item ' out.txt | cut -d' ' -f2,4 | tr '\n' ' ')" = "9201 1 9202 1 9203 1 9204 1 9205 1 9206 1 9207 1 9208 1 9209 1 13500 0 " ] \
    || fail "group menu: $(cat out.txt)"
  # The object menu follows the selection: a mine turns off its formation, goal and launch items and
  # the bar's start box and waypoint; a Brenn with aircraft aboard turns on launch, station and
  # alert; a submarine has no aircraft.
  edit "$area" "add platform 7 190 500000 500000" "add platform 2 130 510000 500000" "add platform 1 100 520000 500000" \
    "select 1" "menu test" "menu AddOptions" "select 2" "menu test" "menu AddOptions" "select 3" "menu test" >out.txt \
    || fail "selection menus failed: $(cat out.txt err.txt)"
  awk '/^selected/ {n++} $1 == "item" {print n, $2, $3}' out.txt >items.txt
  want=("1 0 0" "1 8700 0" "1 10300 0" "1 11500 0" "1 64400 0" "1 9600 0"
    "2 0 1" "2 8700 1" "2 10300 1" "2 11500 1" "2 9980 1" "2 10400 1" "2 9990 0" "2 64400 1" "2 9600 1"
    "3 0 1" "3 11500 0" "3 9980 0" "3 10400 0")
  for line in "${want[@]}"; do grep -qxF "$line" items.txt || fail "selection $line not listed: $(cat items.txt)"; done
  ;;
filters)
  # Two side-1 platforms, a side-0 ship, a corridor and a platform of category 13; each list prints
  # "SERIAL VISIBLE" for the five.
  edit "$area" "add platform 2 130 500000 500000" "set 1 side 1" "add platform 1 100 510000 500000" "set 2 side 1" \
    "add platform 2 130 520000 500000" "add corridor 480000 480000 490000 490000" "add platform 13 999 530000 500000" \
    "cmd 10001" list "cmd 10001" list "cmd 10008" list "cmd 10008" "cmd 10000" "cmd 10000" list \
    "cmd 11600" list "cmd 10001" "cmd 11600" list "menu viewside" 'menu "View By Type"' >out.txt || fail "filters failed: $(cat out.txt err.txt)"
  awk '$1 == "object" {line = line sep $2 " " $NF; sep = " "; if (++n % 5 == 0) {print line; line = ""; sep = ""}}' out.txt >shown.txt
  want=(
    "1 0 2 0 3 1 4 1 5 1"  # side 1 hidden
    "1 1 2 1 3 1 4 1 5 1"  # and shown again
    "1 1 2 1 3 1 4 0 5 1"  # side 8 hides the corridor
    "1 1 2 1 3 1 4 1 5 0"  # side 0 off and on: category 13 never shows by type
    "1 0 2 1 3 0 4 1 5 0"  # surface ships hidden
    "1 0 2 0 3 1 4 1 5 0"  # side 1 off, ships on: only side 0's ship comes back
  )
  [ "$(cat shown.txt)" = "$(printf '%s\n' "${want[@]%%  #*}")" ] || fail "shown: $(cat shown.txt)"
  expect 'item 10001 1 0 "Side 1"'
  grep -q '^item 11600 1 1 ' out.txt || fail "the ships' item is not checked again: $(cat out.txt)"
  ;;
keys)
  # Ctrl+Shift+C copies nothing; Ctrl+C copies, Ctrl+V pastes at the next click; Escape ends the
  # paste before its click.
  edit "$area" "$view" "add platform 1 100 500000 500000" "select 1" "key C ctrl shift" "paste 510000 500000" \
    "key C ctrl" "key V ctrl" "key Escape" "click 300 300" "key V ctrl" "click 300 250" list >out.txt || fail "keys failed: $(cat out.txt err.txt)"
  [ "$(grep '^added ' out.txt | cut -d' ' -f2 | tr '\n' ' ')" = "1 2 " ] || fail "pasted wrongly: $(cat out.txt)"
  [ "$(grep '^mode ' out.txt | tr '\n' ' ')" = "mode 5 mode 0 mode 5 mode 0 " ] || fail "modes: $(cat out.txt)"
  objects | awk '$2 == 2 && ($12 - 300 > 1 || 300 - $12 > 1 || $13 - 250 > 1 || 250 - $13 > 1) {exit 1}' || fail "not pasted at the click: $(cat out.txt)"
  # Hits at the objects' pixels: Shift adds to a multi-selection, a member hit keeps it, End takes
  # one out, a plain hit on one outside ends it, a miss changes nothing.
  edit "$area" "$view" "add platform 1 100 500000 500000" "add platform 2 130 510000 500000" "add platform 2 130 490000 500000" \
    list "copy 1 2" "hit 193 302 shift" "hit 237 302" "hit 237 302 end" "hit 280 302" "hit 237 302" "hit 100 100" >out.txt \
    || fail "hits failed: $(cat out.txt err.txt)"
  objects | awk '{print $1, $2, $12, $13}' | grep -qx "object 3 193 302" || fail "the third ship is not where the hits look: $(cat out.txt)"
  [ "$(grep '^multi ' out.txt | tr '\n' ' ')" = "multi 1,2,3 multi 1,2,3 multi 2,3 multi 2,3 multi - multi - " ] || fail "multi: $(cat out.txt)"
  [ "$(grep '^selected ' out.txt | tail -2 | tr '\n' ' ')" = "selected 1 selected 1 " ] || fail "selected: $(cat out.txt)"
  ;;
files)
  # New on a changed mission: No clears it; Yes saves it through the chooser first.
  edit "$area" "add platform 2 130 520000 500000" "tactic 1 9" "answer no" "cmd 11000" list \
    "$area" "add platform 2 130 520000 500000" "tactic 2 9" "cmd 11000" "dialog file first.mu" recent >out.txt \
    || fail "New failed: $(cat out.txt err.txt)"
  [ "$(grep '^box 360' out.txt | tr '\n' ' ')" = "box 360 no yes/no box 360 ok yes/no " ] || fail "not asked: $(cat out.txt)"
  grep -q '^object ' out.txt && fail "No kept the objects: $(cat out.txt)"
  grep -qE '^wrote .*/first.mu [0-9]+$' out.txt || fail "Yes did not save: $(cat out.txt)"
  expect "deleted 2"
  # Save As heads the recent list with the file that is there (a password packs it as .mup); 19710
  # opens the newest and asks its password, 19711 the one before.
  edit "$area" "add platform 2 130 520000 500000" "tactic 1 9" "header password Kx7" "cmd 41000" "dialog file second.mu" recent \
    "cmd 19710" "dialog type 100 Kx7" "dialog ok" "header password" "cmd 19711" >out.txt || fail "recent failed: $(cat out.txt err.txt)"
  [ "$(grep '^recent ' out.txt | tr '\n' ' ')" = "recent 0 \"second.mup\" recent 1 \"first.mu\" " ] || fail "recent: $(cat out.txt)"
  grep -qE '^report 13004 shown ".*/first.mu"$' out.txt || fail "19711 did not open first.mu: $(cat out.txt)"
  expect "dialog open password"
  expect "dialog close password 3"
  grep -qE '^report 13004 shown ".*/second.mup"$' out.txt || fail "19710 did not open second.mup: $(cat out.txt)"
  expect "header password set"
  # Open (21000) of the packed mission through the chooser asks for the password; a wrong one opens nothing.
  edit "cmd 21000" "dialog file second.mup" "dialog type 100 kx7" "dialog ok" list >out.txt || fail "open failed: $(cat out.txt err.txt)"
  expect "dialog open password"
  expect "box 991 ok ok"
  grep -q '^object ' out.txt && fail "a wrong password opened the mission: $(cat out.txt)"
  # A mission opened on the shown screen, by File > Open or by the document's open: the picture shows
  # its chart (not one flat colour in the map's rectangle, 20-455 x 95-520) and, untouched, the tree
  # that view 0 lists for it (the column's rows 142-510 equal after the tab rebuilt it).
  map_colours() { tail -c +55 "$1" | od -An -tu1 -v -w2400 | awk 'NR >= 80 && NR <= 505 {
      for (x = 20; x <= 455; ++x) seen[$(3 * x + 1) " " $(3 * x + 2) " " $(3 * x + 3)] = 1 } END { print length(seen) }'; }
  tree_rows() { tail -c +55 "$1" | od -An -tu1 -v -w2400 | awk 'NR >= 90 && NR <= 458 {
      for (i = 3 * 497 + 1; i <= 3 * 776; ++i) printf "%s ", $i; print "" }' | md5sum; }
  for opening in "cmd 21000|dialog file Keldran.ms" "open install/scenario/Keldran.ms"; do
    IFS='|' read -ra steps <<<"$opening"
    edit "${steps[@]}" "dump open.bmp" "tree 0" "dump tree.bmp" >out.txt || fail "$opening failed: $(cat out.txt err.txt)"
    expect 'node 0 0 - "Keldran.ms"'
    [ "$(map_colours open.bmp)" -gt 20 ] || fail "the chart after $opening is flat"
    [ "$(tree_rows open.bmp)" = "$(tree_rows tree.bmp)" ] || fail "the tree after $opening does not show the mission"
  done
  ;;
*) fail "unknown case $case" ;;
esac
echo "editscreen $case ok"
