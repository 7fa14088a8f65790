#!/usr/bin/env bash
# The mission screen in the display modes laid out by the design scale, off-screen on a copy of the
# sample install: Skerry at 640 x 480 or 1024 x 768, one run.
#   mission_sizes_run_test.sh BIN_DIR SAMPLE_DIR CASE     CASE: 640 or 1024
# Checks that the task bar lies along the screen's whole bottom edge at its scaled height with its
# Grp, Ord and Msg buttons drawn at their scaled places, that ship control's trim display lies
# inside the station's right panel, that a click on Ord opens the orders menu over the bar, and
# that the broadband sonar's waterfalls (F2) fill the station's left panel and stay inside it.
set -u
bin=$1 sample=$2 case=$3
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/tools/test-install.sh" "$bin" "$sample" "mission_sizes_$case"
fresh_install
cd "$dir"

case $case in
640) mode=0 W=640 H=480 ;;
1024) mode=2 W=1024 H=768 ;;
*) echo "unknown case $case"; exit 2 ;;
esac
# A place on the 800 x 600 design screen as this mode shows it.
sx() { echo $(($1 * W / 800)); }
sy() { echo $(($1 * H / 600)); }
bar=$(sy 50)
click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
# Ord at 3.5 s, the pointer moved off it onto the menu; a picture before and one after. Then the
# menu closed and the sonar shown.
{ echo "3000 key D"; click 3500 "$(sx 60)" "$(sy 572)"; echo "4500 move $(sx 40) $(sy 495)"; echo "5500 key D"
  click 6000 "$(sx 600)" "$(sy 525)"; echo "6500 key F2"; echo "8000 key D"; } >events.txt
"$bin/Velmora" -modeID $mode --mission Skerry.ms --frames 180 --fixed-step 50 --dump-dir D --events events.txt >out.txt 2>err.txt ||
  { echo "status $?"; tail -20 err.txt; exit 1; }
plain=dump00003000.bmp menu=dump00005500.bmp sonar=dump00008000.bmp
[ -f "$plain" ] && [ -f "$menu" ] && [ -f "$sonar" ] || { echo "no pictures"; ls; exit 1; }
# The rows of a W x H screenshot, top first, each "y" and its blue, green and red bytes.
rows() { tail -c +55 "$1" | od -An -tu1 -v -w$((3 * W)) | awk -v h="$H" '{ print h - NR, $0 }'; }
bad=0

# The bar: the row just inside its scaled top edge is the bar's grey along the screen's whole
# width, and the row above it is not.
read -r inside above < <(rows "$plain" | awk -v w="$W" -v top=$((H - bar)) '
  function grey(i) { return $(i + 4) >= 120 && $(i + 3) >= 120 && $(i + 2) >= 100 }
  $1 == top + 1 { for (x = 0; x < w; ++x) n += grey(3 * x) }
  $1 == top - 1 { for (x = 0; x < w; ++x) m += grey(3 * x) }
  END { print n + 0, m + 0 }')
echo "bar: $inside of $W pixels grey inside its top edge, $above on the row above it"
[ "$inside" -ge $((W * 9 / 10)) ] || { echo "  the task bar does not span the screen's bottom at its scaled height"; bad=1; }
[ "$above" -lt $((W / 2)) ] || { echo "  the task bar is taller than its scaled height"; bad=1; }

# A button: the dark pixels (outline, letters) and light pixels (face) of its strip's first frame
# scaled to the mode, looked for at its scaled place (a few pixels either way): how many have no
# pixel of their kind on the screen at or next to them (the game's scaling may pick a neighbouring
# row or column). An empty well of the bar is dark all over, so it misses every light pixel.
button() {
  local name=$1 x=$2 y=$3 frames=$4 sw sh
  "$bin/archive" cat install/interface/SSX9/taskbar.ndx "$name" >strip.bmp || { echo 99999 0; return; }
  sw=$(od -An -tu4 -j 18 -N 4 strip.bmp | tr -d ' ') sh=$(od -An -tu4 -j 22 -N 4 strip.bmp | tr -d ' ')
  { tail -c +55 strip.bmp | od -An -tu1 -v -w$(((3 * sw + 3) / 4 * 4)) | sed 's/^/s /'; rows "$plain" | sed 's/^/p /'; } |
    awk -v sw="$sw" -v sh="$sh" -v frames="$frames" -v w="$W" -v h="$H" -v bx="$x" -v by="$y" '
      $1 == "s" { ++sr; y = sh - sr; for (i = 2; i <= NF; ++i) S[y, i - 2] = $i; next }
      $2 >= by - 4 && $2 <= by + 60 { for (i = 3; i <= NF; ++i) P[$2, i - 3] = $i }
      function kind(r, g, b) { return r < 80 && g < 80 && b < 80 ? 1 : r > 120 && g > 120 && b > 120 ? 2 : 0 }
      function near(x, y, k) { return x >= 0 && x < w && kind(P[y, 3 * x + 2], P[y, 3 * x + 1], P[y, 3 * x]) == k }
      END {
        fh = int((sh - frames + 1) / frames); tw = int(sw * w / 800); th = int(fh * h / 600); best = -1
        for (ty = 0; ty < th; ++ty) for (tx = 0; tx < tw; ++tx) {
          sx = int(tx * 800 / w); sy = int(ty * 600 / h); k = kind(S[sy, 3 * sx + 2], S[sy, 3 * sx + 1], S[sy, 3 * sx])
          if (k) { ++n; X[n] = tx; Y[n] = ty; K[n] = k }
        }
        for (oy = by - 3; oy <= by + 3; ++oy) for (ox = bx - 3; ox <= bx + 3; ++ox) {
          m = 0
          for (j = 1; j <= n; ++j) { px = ox + X[j]; py = oy + Y[j]; k = K[j]
            if (!near(px, py, k) && !near(px - 1, py, k) && !near(px + 1, py, k) && !near(px, py - 1, k) && !near(px, py + 1, k)) ++m }
          if (best < 0 || m < best) best = m
        }
        print best, n }'
}
for b in "X010Y010.bmp 10 560 3 Grp" "X045Y010.bmp 45 560 3 Ord" "X480Y010.bmp 480 560 2 Msg"; do
  read -r name x y frames what <<<"$b"
  read -r misses seen < <(button "$name" "$(sx "$x")" "$(sy "$y")" "$frames")
  echo "$what: $misses of its $seen dark and light pixels not so at its scaled place"
  [ "$seen" -ge 100 ] && [ $((misses * 5)) -le "$seen" ] || { echo "  $what is not drawn at its scaled place"; bad=1; }
done

# The trim display's bright green frame, on rows through its lower half (the left panel has no
# bright green there): its left and right edges lie inside the right panel (x 418 to 790 on the
# design screen), as far apart as the display is wide.
read -r left right < <(rows "$plain" | awk -v y0="$(sy 140)" -v y1="$(sy 165)" -v w="$W" '
  $1 >= y0 && $1 <= y1 { for (x = 0; x < w; ++x) { i = 3 * x
      if ($(i + 4) < 60 && $(i + 3) > 200 && $(i + 2) < 60) { if (lo == "" || x < lo) lo = x; if (x > hi) hi = x } } }
  END { print (lo == "" ? -1 : lo), hi + 0 }')
echo "trim display: frame from x $left to $right"
[ "$left" -ge "$(sx 418)" ] && [ "$right" -le "$(sx 790)" ] && [ $((right - left)) -ge "$(sx 315)" ] ||
  { echo "  the trim display is not inside ship control's right panel at its scaled size"; bad=1; }

# The orders menu: above the bar, at the left, the picture with the menu differs from the one
# without it in a block as large as the menu's three rows.
changed=$(paste -d' ' <(rows "$plain") <(rows "$menu") | awk -v w="$W" -v y0=$((H - bar - $(sy 120))) -v y1=$((H - bar - 1)) -v x1="$(sx 200)" '
  $1 >= y0 && $1 <= y1 { for (x = 0; x <= x1; ++x) { i = 3 * x + 1; n += $(i + 1) != $(i + 3 * w + 2) || $(i + 2) != $(i + 3 * w + 3) || $(i + 3) != $(i + 3 * w + 4) } }
  END { print n + 0 }')
echo "orders menu: $changed pixels changed above the bar's left end"
[ "$changed" -ge $(($(sx 100) * $(sy 45))) ] || { echo "  a click on Ord opened no menu"; bad=1; }

# The waterfalls' amber scales, left of the read-outs' amber labels: from the left panel's left
# part to its right part (x 8 to 472 on the design screen), never past it.
read -r left right < <(rows "$sonar" | awk -v y1=$((H - bar - 1)) -v w="$(sx 480)" '
  $1 <= y1 { for (x = 0; x < w; ++x) { i = 3 * x
      if ($(i + 4) > 180 && $(i + 3) > 60 && $(i + 3) < 170 && $(i + 2) < 60) { if (lo == "" || x < lo) lo = x; if (x > hi) hi = x } } }
  END { print (lo == "" ? -1 : lo), hi + 0 }')
echo "sonar: waterfall scales from x $left to $right"
[ "$left" -ge "$(sx 8)" ] && [ "$left" -le "$(sx 100)" ] && [ "$right" -ge "$(sx 400)" ] && [ "$right" -le "$(sx 472)" ] ||
  { echo "  the waterfalls do not fill the sonar's left panel at their scaled size"; bad=1; }

[ $bad = 0 ] || exit 1
echo "mission sizes $case ok"
