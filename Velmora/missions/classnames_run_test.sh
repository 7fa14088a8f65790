#!/usr/bin/env bash
# Class and ship names as the mission editor's lists show them, on a copy of the sample install:
# a class is its name and designation without the hyphen its ships' hull numbers follow ("Brenn
# FF", "SSX9 SSX"); a ship keeps it ("Lenna FF-15").
#   classnames_run_test.sh BIN_DIR SAMPLE_DIR
set -u
bin=$1 sample=$2
source "$(dirname "$0")/../../tools/test-install.sh" "$bin" "$sample" classnames
fresh_install
cd "$dir"
fail() {
  echo "$1"
  exit 1
}

# The platform panel's class (1950) and hull (150) lists of Keldran's Brenn (object 5) and
# Haldor (object 1), by the editor screen off-screen.
"$bin/missionedit" --root install --screen "open install/scenario/Keldran.ms" "panel 5" "panel items 1950" "panel items 150" \
  "panel 1" "panel items 1950" "panel items 150" >edit.txt 2>edit.err || fail "missionedit failed: $(tail -5 edit.err)"
items() { awk -v id="$1" '$1 == "item" && $2 == id { sub(/^item [0-9]+ [0-9]+ -?[0-9]+ /, ""); print }' edit.txt | tr '\n' ' '; }
want_classes='"Brenn FF" chosen "Askel AK" "SSX9 SSX" chosen "VargII VS" "Rescue Submersible" '
want_hulls='"Lenna FF-15" "Brenn FF-1" chosen "Arlet FF-2" "Farrun FF-16" "Haldor SSX-21" chosen "Sable SSX-22" '
[ "$(items 1950)" = "$want_classes" ] || fail "classes: $(items 1950)"
[ "$(items 150)" = "$want_hulls" ] || fail "hulls: $(items 150)"

# The game's editor screen on Keldran, the Haldor picked on the map: the class box's text (light
# on the box's grey, within (497, 241) to (670, 258)) ends in the "X" of "SSX9 SSX", whose
# strokes reach the text's top row, not in a hyphen, which stands at mid height.
printf '%s\n' "3000 move 228 298" "3050 down 228 298" "3100 up 228 298" >events.txt
"$bin/Velmora" --screen 10 --editor-open Keldran.ms --editor-log --fixed-step 50 --frames 100 --dump-dir D --events events.txt \
  >out.txt 2>err.txt || fail "status $?: $(tail -5 err.txt)"
grep -q '^editor select 1$' out.txt || fail "the Haldor was not picked: $(grep '^editor select' out.txt)"
last=$(awk 'BEGIN { for (x = 497; x <= 670; ++x) for (y = 241; y <= 258; ++y) print x, y }' | pixels D/last.bmp |
  awk '$3 > 180 && $4 > 180 && $5 > 180 { if (!top || $2 < top) top = $2; if ($1 > right) right = $1; lit[$1, $2] = 1 }
    END { if (!right) { print "none"; exit }
          for (y = top; y <= top + 1; ++y) for (x = right - 1; x <= right; ++x) if ((x, y) in lit) { print "top"; exit }
          print "mid" }')
[ "$last" = top ] || fail "the class box's text ends in a glyph at mid height ($last): a hyphen"
echo "classnames ok"
