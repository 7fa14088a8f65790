#!/bin/bash
# A strike missile's route in Skerry, off-screen on a copy of the sample install, played by a
# captain without a loadout file of his own, so that the boat carries the built-in load (its
# external tube 2 holds a Skarv cruise missile, a waypoint weapon): the player opens the tube's
# presets, presses GO, clicks a route of four waypoints onto the target display's plot and drags
# three of them into a dogleg, goes back to the tube panel (the route leaves the plot with the
# presets), clicks ROUTE (the tube's route comes back), again (it goes) and again (it comes back),
# and fires the tube from the orders menu. The missile leaves the water, flies through each
# waypoint in turn and dives into the sea at the last one; the run goes on past its end. A game
# saved with the routes shown shows them again when it is loaded.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" orlentaroute
fresh_install
cd "$dir"
sed -i 's/^\.PlayerName .*/.PlayerName  "Nobody"/' install/halvorine.ini

# The plot stands at (110, 65), 292 pixels square, the own ship at (256, 211), about 140 m to the
# pixel. A click at (341, 151) lays the four waypoints evenly on the way to it; then the third,
# second and first are dragged (pressed, moved, let go). RETURN is at (664, 489), ROUTE at (364, 416).
click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
drag() {
  printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 150)) move $((($2 + $4) / 2)) $((($3 + $5) / 2))" \
    "$(($1 + 300)) move $4 $5" "$(($1 + 450)) up $4 $5"
}
{
  echo "24000 move 300 200"
  click 25000 341 151
  drag 27000 320 166 299 77
  drag 29000 298 181 213 92
  drag 31000 277 196 213 166
  click 33000 664 489
  click 35000 364 416
  click 37000 364 416
  click 39000 364 416
} >ev.txt
# Tube 2's presets (its P button 14118), GO (14172); its fire order is the orders menu's key 8601
# (code 8108). 6000 frames of 50 ms end at 300 s, a minute after the missile's end.
"$bin/Velmora" --mission Skerry.ms --frames 6000 --fixed-step 50 --debugoutput --combat-log --report 1 --plot-log \
  --events ev.txt --press 20,9090,14118,0 --press 22,9090,14172,0 --dump-dir D --snapshot 34,returned \
  --snapshot 36,shown --snapshot 38,hidden --snapshot 40,again --save-at 40 "$dir/routes.sav" \
  --order 41,$((8601 * 65536 + 8108)),0 --snapshot 150,flight \
  >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
grep -E '^(plot|launch|damage|removed) ' out.txt | grep -v '^plot [0-9.]* 14003 '

if grep -E 'Error 12010|could not be loaded|Dib Util Internal Error' err.txt out.txt; then
  echo "a bitmap was missing"
  exit 1
fi

# The plot at the four waypoints (where the click and the drags left them) and the ROUTE button:
# each waypoint drawn (grey or black, not the sea's blue) or not, the button lit (dark) or not.
route_on_plot() {
  printf '%s\n' "299 77" "213 92" "213 166" "341 151" "364 416" | pixels "D/$1.bmp" |
    awk -v want="$2" '
      NR <= 4 { drawn += ($5 - $3 < 40) }
      NR == 5 { lit = $3 < 60 }
      END {
        printf "%d waypoints drawn, ROUTE %s\n", drawn, lit ? "lit" : "dark"
        exit !(want == "on" ? drawn == 4 && lit : drawn == 0 && !lit)
      }'
}
for shot in returned:off shown:on hidden:off again:on; do
  route_on_plot "${shot%:*}" "${shot#*:}" || { echo "${shot%:*}: the route is not ${shot#*:} the plot as ROUTE says"; exit 1; }
done

# The game saved with the routes shown, loaded: the plot shows the route and ROUTE is lit.
"$bin/Velmora" --load "$dir/routes.sav" --frames 60 --fixed-step 50 --dump-dir D --press 41,9090,0,0 \
  --snapshot 42,loaded >load.txt 2>loaderr.txt || { echo "load status $?"; tail -5 loaderr.txt; exit 1; }
route_on_plot loaded on || { echo "the loaded game does not show the route"; exit 1; }

# The route: the points the click laid, then each dragged one where it was let go.
read -r -a wp < <(awk '
  $1 == "plot" && $3 == 14007 { for (i = 0; i < $5; ++i) { x[i] = $(6 + 2 * i); y[i] = $(7 + 2 * i) } n = $5 }
  $1 == "plot" && $3 == 210611 { picked = $4 }
  $1 == "plot" && $3 == 14006 { x[picked] = $4; y[picked] = $5 }
  END { for (i = 0; i < n; ++i) printf "%s %s ", x[i], y[i] }' out.txt)
[ "${#wp[@]}" = 8 ] || { echo "no route of four waypoints on the plot"; exit 1; }
echo "route ${wp[*]}"

read -r _ t id weapon _ < <(grep '^launch ' out.txt)
[ "${weapon:-}" = 1498 ] || { echo "tube 2 launched ${weapon:-nothing}, not the strike missile"; exit 1; }
echo "missile $id launched at $t"

# When the missile's reports first come within 600 m of each waypoint: every waypoint, in turn.
passes=$(awk -v id="$id" -v w="${wp[*]}" '
  BEGIN { n = split(w, p, " ") / 2 }
  $1 ~ /^[0-9]/ && $2 == id {
    for (i = 0; i < n; ++i)
      if (!(i in at) && ($5 - p[2 * i + 1]) ^ 2 + ($6 - p[2 * i + 2]) ^ 2 < 600 ^ 2)
        at[i] = $1
  }
  END { for (i = 0; i < n; ++i) printf "%s ", (i in at) ? at[i] : -1 }' out.txt)
echo "waypoints passed at $passes"
read -r -a at <<<"$passes"
for i in 0 1 2 3; do
  [ "${at[$i]}" != -1 ] || { echo "waypoint $((i + 1)) never passed"; exit 1; }
  [ "$i" = 0 ] || awk -v a="${at[$((i - 1))]}" -v b="${at[$i]}" 'BEGIN {exit !(b > a)}' ||
    { echo "waypoint $((i + 1)) passed before waypoint $i"; exit 1; }
done

# It flew, then at the end of its route went into the sea close to the last waypoint.
high=$(awk -v id="$id" '$1 ~ /^[0-9]/ && $2 == id && $7 > 5 {print $1; exit}' out.txt)
[ -n "$high" ] || { echo "the missile never left the water"; exit 1; }
[ "$(grep -c '^missile at its last waypoint$' err.txt)" = 1 ] || { echo "the end of the route was not seen once"; exit 1; }
read -r _ gone _ reason _ < <(grep "^removed [0-9.]* $id " out.txt)
[ "${reason:-}" = 4 ] || { echo "the missile did not end in the sea (removed ${reason:-never})"; exit 1; }
awk -v g="$gone" -v last="${at[3]}" 'BEGIN {exit !(g > last && g < last + 30)}' ||
  { echo "the missile went at $gone, not shortly after its last waypoint at ${at[3]}"; exit 1; }
awk -v id="$id" -v x="${wp[6]}" -v y="${wp[7]}" '$1 ~ /^[0-9]/ && $2 == id { d = sqrt(($5 - x) ^ 2 + ($6 - y) ^ 2) }
  END { print "last report " d " m from the last waypoint"; exit !(d < 2000) }' out.txt ||
  { echo "the missile went down far from its last waypoint"; exit 1; }
[ -f D/flight.bmp ] || { echo "no dump of the target display in flight"; exit 1; }
