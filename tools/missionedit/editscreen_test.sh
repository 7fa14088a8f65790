#!/usr/bin/env bash
# The editor screen's editing through missionedit --screen, on a copy of the sample install.
#   editscreen_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE copypaste (copy, paste at a click, the clipboard after deletes).
set -u
bin=$1 sample=$2 case=$3
dir=$PWD/editscreen_$case
rm -rf "$dir"
mkdir -p "$dir"
cp -r "$sample" "$dir/install"
export VELMORA_SETTINGS=$dir/settings.reg
cd "$dir"
edit() { "$bin/missionedit" --root install --screen "$@" 2>>err.txt; }
fail() { echo "$*"; exit 1; }
expect() { grep -qxF -- "$1" out.txt || fail "no line \"$1\": $(cat out.txt)"; }
# The object lines with each quoted name as one word.
objects() { grep '^object ' out.txt | sed 's/"[^"]*"/NAME/'; }

# Metres on the sample area round 57 N 5 E; the view puts 500000,500000 at the map's centre pixel.
area="new 57.0,5.0"
view="view 500000,500000 100"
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
  [ "$(grep '^box ' out.txt)" = "box 679 ok" ] || fail "no box 679: $(cat out.txt)"
  # Deleted objects leave the clipboard, one by one or all at once (New): new objects that take their
  # place are never pasted.
  edit "$area" "add platform 1 100 500000 500000" "copy 1" "cmd 63000" "add platform 1 100 500000 500000" \
    "paste 520000 500000" "answer no" "cmd 11000" "$area" "add platform 2 130 500000 500000" "paste 520000 500000" list \
    >out.txt || fail "paste after deletes failed: $(cat out.txt err.txt)"
  expect "deleted 1"
  [ "$(grep -c '^added ' out.txt)" = 3 ] || fail "an object gone from the mission was pasted: $(cat out.txt)"
  ;;
*) fail "unknown case $case" ;;
esac
echo "editscreen $case ok"
