#!/bin/bash
# The narrowband plot of the sonar mission, off-screen on a copy of the sample install, crew off,
# band 500 Hz, shot at 55 s. Along the ray of "Carrow Star"'s true bearing from the plot centre
# (399, 252), each of her profile's tonals from 50 to 500 Hz (read from dbdump) shows line pixels
# (red at least 90, red - green at least 60) at r = f x 178 / 500, within 5 % of that plus 2
# pixels; every ray 40 degrees or more from each platform and from the bearing cursor holds fewer
# than 3 line pixels.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" ostrelpicture
fresh_install
cd "$dir"
tonals=$("$bin/dbdump" install | awk '$1 == "qd" && $4 == "\"CARROW\"" { for (i = 5; i <= NF; ++i) if ($i ~ /^tonals=/) print substr($i, 8) }')
[ -n "$tonals" ] || { echo "dbdump shows no CARROW profile"; exit 1; }
"$bin/Velmora" --mission Maren.ms --frames 1200 --fixed-step 50 --crew sonar,off --readouts --report 5 \
  --press 5,9050,0,0 --press 6,9050,12019,3 --snapshot 55,nb --dump-dir D >out.txt 2>err.txt ||
  { echo "status $?"; cat err.txt; exit 1; }
[ -f D/nb.bmp ] || { echo "no narrowband shot"; exit 1; }
# True bearings from the boat at 55 s (report lines: T ID RECORD SIDE X Y Z ... "NAME") and the
# bearing cursor's last read-out.
bearings=$(awk '
  function bearing(dx, dy) { b = atan2(dx, dy) * 180 / 3.14159265358979; return b < 0 ? b + 360 : b }
  $1 == "55.0" && NF >= 10 && $2 ~ /^[0-9]+$/ {
    if ($NF == "\"Haldor\"") { ox = $5; oy = $6; next }
    name = $0; sub(/^[^"]*/, "", name); x[name] = $5; y[name] = $6 }
  $1 == "readout" && $3 == 9050 && $4 == 12011 && $2 <= 55 { cursor = $5 }
  END {
    for (n in x) printf "%s %.2f\n", (n == "\"Carrow Star\"" ? "carrow" : "platform"), bearing(x[n] - ox, y[n] - oy)
    printf "cursor %d\n", cursor + 0 }' out.txt)
grep -q '^carrow ' <<<"$bearings" || { echo "no report of Carrow Star at 55 s"; exit 1; }
echo "$bearings"
tail -c +55 D/nb.bmp | od -An -tu1 -v -w2400 | awk -v bearings="$bearings" -v tonals="$tonals" '
  { y = 600 - NR; if (y < 70 || y > 434) next
    for (x = 217; x <= 581; ++x) { g = $(3 * x + 2); r = $(3 * x + 3); if (r >= 90 && r - g >= 60) line[x, y] = 1 } }
  function lit(b, r,   a) { a = b * 3.14159265358979 / 180; return line[int(399 + r * sin(a) + 0.5), int(252 - r * cos(a) + 0.5)] }
  function apart(a, b,   d) { d = a - b; if (d < 0) d = -d; return d > 180 ? 360 - d : d }
  END {
    n = split(bearings, w, /[ \n]/); k = 0
    for (i = 1; i < n; i += 2) { kind[++k] = w[i]; at[k] = w[i + 1]; if (w[i] == "carrow") carrow = w[i + 1] }
    m = split(tonals, f, ","); shown = 0
    for (j = 1; j <= m; ++j) {
      if (f[j] < 50 || f[j] > 500) continue
      shown++; want = f[j] * 178 / 500; tol = 0.05 * want + 2; hits = 0
      # The ray and its two neighbours a degree either side (the measured bearing wanders).
      for (r = want - tol; r <= want + tol; r += 0.5) for (d = -1; d <= 1; ++d) if (lit(carrow + d, r)) hits++
      printf "tonal %d Hz at r %.1f: %d line pixels\n", f[j], want, hits
      if (!hits) bad++
    }
    if (!shown) { print "no tonal between 50 and 500 Hz"; exit 1 }
    for (b = 0; b < 360; b += 10) {
      far = 1; for (i = 1; i <= k; ++i) if (apart(b, at[i]) < 40) far = 0
      if (!far) continue
      rays++; hits = 0; for (r = 1; r <= 178; ++r) if (lit(b, r)) hits++
      if (hits >= 3) { printf "ray %d holds %d line pixels\n", b, hits; bad++ }
    }
    printf "%d empty rays checked\n", rays
    exit (bad > 0 || !rays) }' || { echo "the tonal lines are not on Carrow Star's ray"; exit 1; }
