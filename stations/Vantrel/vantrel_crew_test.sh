#!/bin/bash
# The motion-analysis crew in the sonar mission, off-screen on a copy of the sample install, at
# compression 16. Every solution the crew holds on "Carrow Star" from 900 to 1080 s, carried
# along its course and speed to the report time, lies within 3 % of the true range plus 100 m of
# her, with her course within 3 degrees and her speed within 0.5 kn; no track line holds nan or
# inf. Then the residual strip (screen x 59-109, y 76-153, centre column 84): under the crew's
# solution its dots centre within 3 pixels of the centre column and lie within 3 on average (the
# sensors report their beams' centres, so even the true solution leaves residuals of up to 0.9
# degrees, 4.5 pixels); under a course of 020 the player typed with the crew off, 70 degrees and
# more off both contacts', they lie 8 or more away.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" vantrel
fresh_install
cd "$dir"
"$bin/Velmora" --mission Maren.ms --frames 1600 --fixed-step 50 --order 1,1030,0 --order 1,1030,0 --order 1,1030,0 \
  --order 1,1030,0 --crew vantrel,100 --crew sonar,100 --report 60 --press 1090,9130,0,0 --snapshot 1100,tma_crew \
  --press 1110,9130,13460,1 --press 1111,9130,13415,20 --snapshot 1150,tma_wrong --dump-dir D >out.txt 2>err.txt ||
  { echo "status $?"; tail -20 err.txt; exit 1; }

grep -i '^track.*\(nan\|inf\)' out.txt && { echo "a track line holds nan or inf"; exit 1; }
awk '
  # Platform lines: T SLOT ID SIDE X Y Z COURSE KNOTS "NAME"; the own ship is the first.
  $1 ~ /^[0-9]/ && /"Haldor"/ { ox = $5; oy = $6 }
  $1 ~ /^[0-9]/ && /"Carrow Star"/ { slot = $2; cx = $5; cy = $6; course = $8; knots = $9 }
  # track T DESIG PLATFORM SOLTIME BEARING RANGE COURSE KNOTS X Y
  $1 == "track" && $4 == slot && $2 >= 900 && $2 <= 1080 {
    if ($5 <= 0) { print "at " $2 " " $3 " holds no solution"; bad++; next }
    run = $9 * 2000 * 0.9144 / 3600 * ($2 - $5)
    x = $10 + run * sin($8 * 3.14159265 / 180); y = $11 + run * cos($8 * 3.14159265 / 180)
    off = sqrt((x - cx) ^ 2 + (y - cy) ^ 2); range = sqrt((cx - ox) ^ 2 + (cy - oy) ^ 2)
    dc = $8 - course; if (dc < 0) dc = -dc; if (dc > 180) dc = 360 - dc
    dv = $9 - knots; if (dv < 0) dv = -dv
    printf "at %s %s: %.0f m off at %.0f m, course %s against %s, %s kn against %s\n", $2, $3, off, range, $8, course, $9, knots
    if (off > 0.03 * range + 100 || dc > 3 || dv > 0.5) bad++; else good++
  }
  END { if (bad || good < 2) { print "good " good " bad " bad; exit 1 } }
' out.txt || { grep '^track' out.txt | tail -20; exit 1; }

# Dots of the value colour in the strip: their count, mean offset and mean distance from the centre.
strip() {
  [ -f "D/$1.bmp" ] || { echo "no $1 shot"; exit 1; }
  tail -c +55 "D/$1.bmp" | od -An -tu1 -v -w2400 | awk 'NR <= 600 { y = 600 - NR; if (y < 76 || y > 153) next
    for (x = 59; x <= 109; ++x) if ($(3 * x + 1) < 64 && $(3 * x + 2) > 200 && $(3 * x + 3) < 64) {
      n++; s += x - 84; a += x > 84 ? x - 84 : 84 - x } }
    END { if (n) printf "%d %.2f %.2f\n", n, s / n, a / n; else print "0 0 0" }'
}
read -r n offset distance < <(strip tma_crew)
echo "crew: $n dot pixels, mean offset $offset, mean distance $distance"
awk -v n="$n" -v o="$offset" -v d="$distance" 'BEGIN { exit !(n >= 12 && o >= -3 && o <= 3 && d <= 3) }' ||
  { echo "the crew's residuals do not centre on the strip"; exit 1; }
read -r n offset distance < <(strip tma_wrong)
echo "course 020: $n dot pixels, mean offset $offset, mean distance $distance"
awk -v n="$n" -v d="$distance" 'BEGIN { exit !(n >= 12 && d >= 8) }' ||
  { echo "the wrong solution's residuals stay near the centre"; exit 1; }
