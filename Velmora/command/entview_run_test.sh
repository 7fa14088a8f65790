#!/bin/bash
# The entity viewer in a mission, off-screen on a copy of the sample install with ShowTruth on:
# following the frigate (record 130) puts it at the view's centre, above the task bar; eight
# zoom-out orders against three put the camera 500 m farther from it and the frigate fades into
# the sea and sky round it. The navigation screen opened by its task-bar order shows its 3D pane's
# view of the selected platform inside the 275 x 220 corner at the upper right, with sky above sea
# once a surface ship is selected, and swapped, the view fills the screen under the chart's
# read-out; the task bar's entity-view command shows the viewer too, and opened with nothing to
# follow it follows the player's boat. In the player's picture the pane follows a contact's marker.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" entview
fresh_install
sed -i 's/^\.ShowTruth .*/.ShowTruth  Yes/' "$dir/install/halvorine.ini"
cd "$dir"

# Mean colour distance between the view's centre (20 x 28 pixels) and the same rows at its sides.
contrast() {
  for y in 255 262 269 276 283; do
    echo "40 $y side"
    echo "760 $y side"
    for x in 390 395 400 405 410; do echo "$x $y centre"; done
  done | pixels "$1" | awk '
    $3 == "side" { for (i = 1; i <= 3; ++i) side[$2, i] += $(i + 3) / 2 }
    $3 == "centre" {
      for (i = 1; i <= 3; ++i) { s = side[$2, i]; total += ($(i + 3) > s) ? $(i + 3) - s : s - $(i + 3) }
      ++n
    }
    END { printf "%.1f", total / n }'
}

run() {
  local zooms=$1 orders=()
  for ((i = 0; i < zooms; i++)); do orders+=(--order 1,1026,0); done
  "$bin/Velmora" --mission Keldran.ms --frames 80 --fixed-step 50 --view entity --follow 130 --report 1 "${orders[@]}" \
    --dump-dir "D$zooms" >"out$zooms.txt" 2>"err$zooms.txt" || { echo "status $?"; cat "err$zooms.txt"; exit 1; }
  grep -q "^view EntViewWindow 0 0 800 550$" "out$zooms.txt" || { echo "no view line:"; cat "out$zooms.txt"; exit 1; }
}
# The camera's distance from platform 3 (the frigate) at the last report.
distance() {
  awk '$2 == 3 && $1 ~ /^[0-9]/ {x = $5; y = $6; z = $7} $1 == "camera" {cx = $3; cy = $4; cz = $5} END {printf "%.1f", sqrt((cx-x)^2 + (cy-y)^2 + (cz-z)^2)}' "$1"
}

run 3
run 8
near=$(distance out3.txt); far=$(distance out8.txt)
c3=$(contrast D3/last.bmp); c8=$(contrast D8/last.bmp)
echo "distance $near -> $far, contrast $c3 -> $c8"
awk -v a="$near" -v b="$far" 'BEGIN {d = b - a; exit !(d > 475 && d < 525)}' || { echo "the camera did not move 500 m out"; exit 1; }
awk -v a="$c3" 'BEGIN {exit !(a > 40)}' || { echo "the frigate does not stand out at the centre"; exit 1; }
awk -v a="$c3" -v b="$c8" 'BEGIN {exit !(b < 0.6 * a)}' || { echo "the far frigate stands out as much as the near one"; exit 1; }

# Opened with nothing to follow, the viewer follows the player's boat (Haldor, platform 1): its
# first camera line lies within a kilometre of her.
"$bin/Velmora" --mission Keldran.ms --frames 40 --fixed-step 50 --view entity --report 1 >outO.txt 2>errO.txt ||
  { echo "status $?"; cat errO.txt; exit 1; }
own=$(awk '$2 == 1 && $1 ~ /^[0-9]/ && !p { x = $5; y = $6; p = 1 } $1 == "camera" && !c { cx = $3; cy = $4; c = 1 }
  END { if (p && c) printf "%.1f", sqrt((cx - x)^2 + (cy - y)^2); else print "none" }' outO.txt)
echo "own boat to camera $own"
awk -v d="$own" 'BEGIN {exit !(d != "none" && d < 1000)}' || { echo "the viewer does not follow the player's boat:"; head -5 outO.txt; exit 1; }

# The navigation screen's corner pane. Its view follows the platform selected on the chart: the
# own ship at first, under water, so Tab moves the selection on to one of the surface ships.
"$bin/Velmora" --mission Keldran.ms --frames 60 --fixed-step 50 --follow 130 --order 1,1100,0 --order 2,1018,0 --report 1 \
  --dump-dir N >outN.txt 2>errN.txt ||
  { echo "status $?"; cat errN.txt; exit 1; }
line=$(grep "^view Nav's EntViewWindow " outN.txt | tail -1)
[ -n "$line" ] || { echo "no pane view line:"; cat outN.txt; exit 1; }
read -r _ _ _ x y w h <<<"$line"
echo "pane view $x $y $w $h"
[ "$x" -ge 525 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 800 ] && [ $((y + h)) -le 220 ] && [ "$w" -ge 240 ] && [ "$h" -ge 180 ] ||
  { echo "the pane's view is not in the corner: $line"; exit 1; }
# Brightness a few rows under the view's top (sky) against a few rows above its bottom (sea).
read -r sky sea < <(printf '%d %d\n' $((x + 20)) $((y + 20)) $((x + 20)) $((y + h - 10)) | pixels N/last.bmp |
  awk '{ b[NR] = $3 + $4 + $5 } END { print b[1], b[2] }')
echo "pane sky $sky sea $sea"
[ "$sky" -gt $((sea + 60)) ] || { echo "no sky above sea in the pane"; exit 1; }

# The task bar's entity-view command shows screen 17 as --view entity does.
"$bin/Velmora" --mission Keldran.ms --frames 80 --fixed-step 50 --order 1,1400,0 --report 1 >outT.txt 2>errT.txt ||
  { echo "status $?"; cat errT.txt; exit 1; }
grep -q "^view EntViewWindow 0 0 800 550$" outT.txt || { echo "the task bar did not show the entity viewer:"; cat outT.txt; exit 1; }

# Swapped, the pane's view fills the screen and the chart's read-out of the selected platform is
# drawn over its upper left: the picture is dimmed there against the same rows beside it.
"$bin/Velmora" --mission Keldran.ms --frames 100 --fixed-step 50 --order 1,1100,0 --order 2,1018,0 --order 3,1039,0 \
  --report 1 --dump-dir S >outS.txt 2>errS.txt || { echo "status $?"; cat errS.txt; exit 1; }
line=$(grep "^view Nav's EntViewWindow " outS.txt | tail -1)
read -r _ _ _ x y w h <<<"$line"
[ "$w" -ge 780 ] && [ "$h" -ge 580 ] || { echo "the swapped pane's view does not fill the screen: $line"; exit 1; }
# The darkest of a patch of pixels (text on the read-out is brighter than what lies under it), for
# the patches from x 150 and from x 300.
read -r under beside < <(for y in 100 108 116 124; do
  for dx in 0 15 30 45; do echo "$((150 + dx)) $y 150"; echo "$((300 + dx)) $y 300"; done
done | pixels S/last.bmp | awk '
  BEGIN { best[150] = best[300] = 999 }
  NF == 6 && $4 + $5 + $6 < best[$3] { best[$3] = $4 + $5 + $6 }
  END { print best[150], best[300] }')
echo "read-out overlay $under beside $beside"
awk -v a="$under" -v b="$beside" 'BEGIN {exit !(a < 0.85 * b)}' || { echo "no read-out drawn over the swapped view"; exit 1; }

# The player's picture (ShowTruth off): each contact stands in the 3D world as a marker. Tab on the
# chart at 30 s selects the contact nearest the boat, and the corner pane follows its marker: the
# camera stays within 400 m of where the contact's solution puts it (dead-reckoned from the
# track's stored solution), and the marker's confidence ring (red for a contact merely possible)
# shows round the pane's centre.
sed -i 's/^\.ShowTruth .*/.ShowTruth  No/' "$dir/install/halvorine.ini"
"$bin/Velmora" --mission Keldran.ms --frames 1400 --fixed-step 50 --order 1,1100,0 --order 30,1018,0 --report 5 --nav-report 5 \
  --snapshot 45,marker --dump-dir K >outK.txt 2>errK.txt || { echo "status $?"; tail -5 errK.txt; exit 1; }
read -r _ _ kind _ _ _ label < <(awk '$1 == "navreport" && $2 == "45.0" { on = 1; next } $1 == "navreport" { on = 0 } on && $1 == "navobj" && $6 == 1' outK.txt)
[ "$kind" = 2 ] || { echo "Tab selected no contact:"; grep "^navobj .* 1 \"" outK.txt | tail -3; exit 1; }
awk -v label="$label" '
  $1 == "camera" { cx[$2] = $3; cy[$2] = $4 }
  $1 == "track" && "\"" $3 "\"" == label && $5 > 0 && $2 + 0 >= 35 && ($2 in cx) {
    t = $2; v = $9 * 2000 * 0.9144 / 3600
    dx = $10 + sin($8 * 0.0174533) * v * (t - $5) - cx[t]; dy = $11 + cos($8 * 0.0174533) * v * (t - $5) - cy[t]
    d = sqrt(dx * dx + dy * dy); if (d > worst) worst = d; ++n }
  END { if (n < 5 || worst > 400) { print "the pane does not follow " label ": " n " reports, camera up to " worst " m off"; exit 1 }
        printf "the pane follows %s: %d reports, camera within %.0f m\n", label, n, worst }' outK.txt || exit 1
read -r _ _ _ x y w h < <(grep "^view Nav's EntViewWindow " outK.txt | tail -1)
red=$(for dy in $(seq -30 2 30); do for dx in $(seq -30 2 30); do echo "$((x + w / 2 + dx)) $((y + h / 2 + dy))"; done; done |
  pixels K/marker.bmp | awk '$3 > 150 && $3 > $4 + 60 && $3 > $5 + 60 { ++n } END { print n + 0 }')
echo "pane: $red red pixels round its centre"
[ "$red" -ge 5 ] || { echo "no confidence ring round the pane's centre"; exit 1; }
