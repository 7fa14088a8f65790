#!/usr/bin/env bash
# What the mission selection's boxes read, off-screen on a copy of the sample install.
#   selection_run_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE: boats (Alda hosts alone and opens the selection from the game room: Duel's two boats of
# one class are numbered in the boat box while the class box names the boat each sails as; she
# picks the second boat, which she then holds).
set -u
bin=$1 sample=$2 case=$3
source "$(dirname "$0")/../../tools/test-install.sh" "$bin" "$sample" "selection_$case"
fresh_install
cd "$dir"

click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
fail() {
  echo "$1"
  tail -20 err.txt
  exit 1
}
# The pale text of the combo box whose field stands at (486, Y) in the screenshot FILE, as the
# lit pixels "x,y" (from the field's left edge and top) of columns X0 to X1, one a line.
text_pixels() {
  awk -v y="$2" -v x0="${3:-488}" -v x1="${4:-745}" 'BEGIN { for (x = x0; x <= x1; ++x) for (d = 3; d <= 19; ++d) print x, y + d }' |
    pixels "$1" | awk -v y="$2" '$3 > 150 && $4 > 150 && $5 > 150 { print $1 - 486 "," $2 - y }'
}

case $case in
boats)
  sed -i 's/^\.AdapterName .*/.AdapterName  "127.0.0.1"/' install/halvorine.ini
  # The room's Mission button (80, 130); the boat box's drop button (760, 195) and its second row.
  { click 26000 80 130; click 29000 760 195; click 30000 550 229; } >events.txt
  timeout 120 "$bin/Velmora" -host -name Alda --port $((20000 + RANDOM % 20000)) --frames 700 --fixed-step 50 --dump-dir D \
    --events events.txt --mp-report >out.txt 2>err.txt || fail "status $?"
  [ -f D/screen08.bmp ] || fail "the selection was never shown: $(grep -v '^[0-9.]* [0-9]' out.txt)"
  first_boat=$(text_pixels D/screen08.bmp 185) first_class=$(text_pixels D/screen08.bmp 210)
  last_boat=$(text_pixels D/last.bmp 185) last_class=$(text_pixels D/last.bmp 210)
  for t in "$first_boat" "$first_class" "$last_boat" "$last_class"; do [ -n "$t" ] || fail "a box shows no text"; done
  # The boat box numbers the boat, the class box names it: the two read differently.
  [ "$first_boat" != "$first_class" ] || fail "the boat box and the class box read the same"
  # "Controllable Sub #1" and "Controllable Sub #2 (Alda)": the same words before the number.
  [ "$(text_pixels D/screen08.bmp 185 488 580)" = "$(text_pixels D/last.bmp 185 488 580)" ] ||
    fail "the boat box does not read the same words for the second boat"
  [ "$first_boat" != "$last_boat" ] || fail "the boat box did not follow the second boat"
  # The class box follows the boat chosen: the Sable (101) of hull 2, which Alda now holds.
  [ "$first_class" != "$last_class" ] || fail "the class box did not follow the second boat"
  grep -q '^mp [0-9]* player 1 0 5 0 131173 "Alda"$' out.txt || fail "Alda does not hold hull 2: $(grep ' player ' out.txt)"
  echo "boat box $(wc -l <<<"$first_boat") and class box $(wc -l <<<"$first_class") lit pixels, boat 2 held"
  ;;
*) echo "unknown case $case"; exit 2 ;;
esac
echo "selection $case ok"
