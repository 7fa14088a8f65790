#!/bin/bash
# The classify dialog in Keldran, off-screen on a copy of the sample install: opened by its order
# over the first contact, a click on the list's first row, the high-confidence and threat buttons
# and OK; the next report names the platform chosen, confidence 2 and alliance 1. A second run
# ends with the dialog open: its last frame shows the dialog, and a photo in its picture box.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" classify
fresh_install
cd "$dir"

# The dialog sits at (125, 30): the first row at (145, 70), high at (305, 455), threat at (495, 455),
# OK at (626, 502).
printf '%s\n' "5000 down 145 70" "5050 up 145 70" "5300 down 305 455" "5350 up 305 455" \
  "5600 down 495 455" "5650 up 495 455" "5900 down 626 502" "5950 up 626 502" >ev.txt
"$bin/Velmora" --mission Keldran.ms --frames 260 --fixed-step 50 --order 1,1100,0 --order 2,8023,0 --report 5 --events ev.txt \
  >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
line=$(awk '$1 == "classified"' out.txt | head -1)
[ -n "$line" ] || { echo "no contact was classified:"; grep '^track' out.txt; exit 1; }
echo "$line"
# classified T LABEL ENTITY OBJECT CONFIDENCE ALLIANCE
read -r _ _ _ entity object confidence alliance <<<"$line"
[ "$entity" -ge 0 ] && [ "$object" -ge 0 ] || { echo "no platform was written"; exit 1; }
[ "$confidence" = 2 ] && [ "$alliance" = 1 ] || { echo "confidence $confidence, alliance $alliance; wanted 2 and 1"; exit 1; }
# Only the one contact was classified.
[ "$(awk '$1 == "classified"' out.txt | awk '{print $3}' | sort -u | wc -l)" = 1 ] || { echo "more than one contact classified"; exit 1; }

# The run that ends with the dialog open (the game paused under it).
"$bin/Velmora" --mission Keldran.ms --frames 200 --fixed-step 50 --order 1,1100,0 --order 2,8023,0 --dump-dir shots \
  >open.txt 2>open.err || { echo "status $?"; tail -20 open.err; exit 1; }
[ -f shots/last.bmp ] || { echo "no last.bmp"; exit 1; }
# The list's dark body inside the dialog at (125, 30), the chart's blue left of it; the photo box
# (400..659, 239..402) holds a picture of many colours, not one flat fill.
{ echo "200 300"; echo "100 300"; for x in 410 450 500 550 600 650; do for y in 250 300 330 350 400; do echo "$x $y"; done; done; } |
  pixels shots/last.bmp >colours.txt || { echo "last.bmp is not an 800 x 600 picture"; exit 1; }
read -r _ _ r g b < <(sed -n 1p colours.txt)
[ "$r" -lt 32 ] && [ "$g" -lt 32 ] && [ "$b" -lt 32 ] || { echo "no dialog list at (200, 300): $r $g $b"; exit 1; }
read -r _ _ r g b < <(sed -n 2p colours.txt)
[ "$b" -gt 64 ] || { echo "the chart is not left of the dialog: $r $g $b"; exit 1; }
photo=$(tail -n +3 colours.txt | awk '{print $3, $4, $5}' | sort -u | wc -l)
[ "$photo" -ge 4 ] || { echo "the photo box is flat ($photo colours)"; exit 1; }
echo "ok"
