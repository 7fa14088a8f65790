#!/usr/bin/env bash
# The editor's reference page off-screen on a copy of the sample install: in Keldran, Tab selects
# Haldor and the key of "Reference of the selection" (Alt+I) shows her class's page over the whole
# screen, the same page the front end's book shows for it; Escape gives the map and the menu bar
# back; the next platform's page is left by its Exit. With nothing selected the key shows the index,
# at 640 x 480 and 1024 x 768 too.
#   editor_reference_test.sh BIN_DIR SAMPLE_DIR
set -u
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" editorreference
fresh_install
cd "$dir"

click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
alt_i() { printf '%s\n' "$1 keydown Left Alt" "$(($1 + 50)) key I" "$(($1 + 100)) keyup Left Alt"; }
# The pixels of a 24-bit bottom-up screenshot of any size inside (X0, Y0)-(X1, Y1) (top-down), a
# line "X Y RED GREEN BLUE" each.
box() {
  local w h
  w=$(od -An -tu4 -j18 -N4 "$1" | tr -d ' ')
  h=$(od -An -tu4 -j22 -N4 "$1" | tr -d ' ')
  tail -c +55 "$1" | od -An -tu1 -v -w$((w * 3)) | awk -v h="$h" -v x0="$2" -v y0="$3" -v x1="$4" -v y1="$5" '
    { y = h - NR }
    y >= y0 && y <= y1 { for (x = x0; x <= x1; ++x) print x, y, $(3 * x + 3), $(3 * x + 2), $(3 * x + 1) }'
}
# How many pixels of the box of a kind: link (the book's green), heading (its yellow), white, sea
# (blue well above red and green).
count() {
  box "$1" "$2" "$3" "$4" "$5" | awk -v kind="$6" '
    { r = $3; g = $4; b = $5
      if (kind == "link" && g > 150 && r < 100 && b < 100) ++n
      else if (kind == "heading" && r > 200 && g > 200 && b < 90) ++n
      else if (kind == "white" && r > 200 && g > 200 && b > 200) ++n
      else if (kind == "sea" && b > r + 30 && b > g + 30) ++n }
    END { print n + 0 }'
}
# The page box of the book at 800 x 600, as a checksum of its pixels.
page_sum() { box "$1" 157 86 747 517 | md5sum | cut -c1-32; }
run() {
  "$bin/Velmora" "$@" --fixed-step 50 --dump-dir D --editor-log --events events.txt >out.txt 2>err.txt ||
    { echo "status $?"; tail -20 err.txt; exit 1; }
}
# The map and the menu bar's titles are on the screen (800 x 600), or not.
editor_shown() { [ "$(count "$1" 21 86 454 519 sea)" -gt 20000 ] && [ "$(count "$1" 21 62 470 90 white)" -gt 100 ]; }
editor_covered() { [ "$(count "$1" 21 86 454 519 sea)" -lt 500 ] && [ "$(count "$1" 21 62 470 90 white)" -lt 10 ]; }

# Haldor's page, Escape; Orvik's page, its Exit.
{ echo "1000 move 250 300"; echo "1500 key Tab"; alt_i 2000; echo "3000 key D"; echo "4000 key Escape"; echo "5000 key D"
  echo "5500 move 250 300"; echo "6000 key Tab"; alt_i 6500; echo "7500 key D"; click 8000 700 570; echo "9000 key D"; } >events.txt
run --screen 10 --editor-open Keldran.ms --frames 200
for t in 3000 5000 7500 9000; do [ -f dump0000$t.bmp ] || { echo "no picture at $t ms"; ls; exit 1; }; done
grep -q '^editor select 1$' out.txt && grep -q '^editor select 2$' out.txt || { echo "Tab did not select Haldor and Orvik:"; cat out.txt; exit 1; }
editor_covered dump00003000.bmp || { echo "the page does not cover the map and the menu bar"; exit 1; }
[ "$(count dump00003000.bmp 157 86 747 200 heading)" -gt 20 ] || { echo "no page shows for Haldor"; exit 1; }
editor_shown dump00005000.bmp || { echo "Escape did not give the map and the menu bar back"; exit 1; }
editor_covered dump00007500.bmp && [ "$(count dump00007500.bmp 157 86 747 200 heading)" -gt 20 ] || { echo "no page shows for Orvik"; exit 1; }
[ "$(page_sum dump00003000.bmp)" != "$(page_sum dump00007500.bmp)" ] || { echo "Orvik's page is Haldor's"; exit 1; }
editor_shown dump00009000.bmp || { echo "Exit did not give the map and the menu bar back"; exit 1; }
[ "$(grep -c '^editor command 401$' out.txt)" = 2 ] || { echo "Escape and Exit did not both reach the editor as 401:"; cat out.txt; exit 1; }
mv dump00003000.bmp haldor.bmp
rm -f dump*.bmp
echo "Haldor's and Orvik's pages shown, left by Escape and by Exit"

# The front end's book on Haldor's class: main menu, reference, Veltmark, "SSX9 class".
{ click 22000 560 430; click 24000 175 138; click 27000 490 168; } >events.txt
run --frames 700
[ "$(page_sum D/last.bmp)" = "$(page_sum haldor.bmp)" ] || { echo "the editor's page of Haldor is not the book's page of her class"; exit 1; }
echo "the same page as the front end's book"

# The index with nothing selected, and Escape, at the two other sizes.
for mode in "0 640 480" "2 1024 768"; do
  read -r id w h <<<"$mode"
  { echo "1000 move $((w / 2)) $((h / 2))"; alt_i 2000; echo "3000 key D"; echo "4000 key Escape"; echo "5000 key D"; } >events.txt
  run -modeID "$id" --screen 10 --frames 120
  [ "$(stat -c %s dump00003000.bmp 2>/dev/null)" = $((54 + w * h * 3)) ] || { echo "no $w x $h picture"; exit 1; }
  # The index column (157, 86 to 452, 517 at 800 x 600) lists the countries and weapon classes.
  links=$(count dump00003000.bmp $((157 * w / 800)) $((86 * h / 600)) $((452 * w / 800)) $((517 * h / 600)) link)
  [ "$links" -gt 300 ] || { echo "$w x $h: the index shows $links link pixels"; exit 1; }
  sea=$(count dump00005000.bmp $((21 * w / 800)) $((86 * h / 600)) $((454 * w / 800)) $((519 * h / 600)) sea)
  [ "$sea" -gt $((w * h / 30)) ] || { echo "$w x $h: Escape did not give the map back ($sea sea pixels)"; exit 1; }
  rm -f dump*.bmp
  echo "$w x $h: the index, $links link pixels; the map back"
done
echo "editor reference ok"
