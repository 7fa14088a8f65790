#!/bin/bash
# The radar operator and the ESM in Skerry, off-screen on a copy of the sample install: the crew
# on at full skill, the radar mast raised at 2 s and the ESM mast at 3 s. The operator's first
# report comes 60 / skill s after the contact qualifies, so the run lasts 150 s: his text gives
# Arlet's bearing within 3 degrees and her range within 5 %. The ESM dial shot at 55 s differs
# from the same shot on the mission without her (the dial's centre 318, 411, radius 66) only
# within 6 degrees of her bearing; the 20 pixels round the centre, where a bearing means little,
# are left out.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" radioskerry
for run in Skerry,3000 SkerryEmpty,1200; do
  mission=${run%,*}
  fresh_install
  (cd "$dir" && "$bin/Velmora" --mission "$mission.ms" --frames "${run#*,}" --fixed-step 50 --report 5 --crew radar,100 --station-log \
    --press 2,9120,13500,1 --press 3,9110,13641,0 --snapshot 55,esm --dump-dir "D$mission" >"$mission.txt" 2>&1) ||
    { echo "$mission: status $?"; tail -20 "$dir/$mission.txt"; exit 1; }
  [ -f "$dir/D$mission/esm.bmp" ] || { echo "$mission: no ESM shot"; exit 1; }
done
# Arlet's bearing and range from the boat at time T, from the report lines (T ID RECORD SIDE X Y ...).
arlet_at() {
  awk -v t="$1" '$1 == t && $NF == "\"Haldor\"" { bx = $5; by = $6 } $1 == t && $NF == "\"Arlet\"" { ax = $5; ay = $6 }
    END { if (bx == "" || ax == "") exit 1; dx = ax - bx; dy = ay - by; b = atan2(dx, dy) * 180 / 3.14159265358979
      if (b < 0) b += 360; printf "%.2f %.1f\n", b, sqrt(dx * dx + dy * dy) }' "$dir/Skerry.txt"
}
report=$(grep -m1 '^action [0-9.]* 9120 13505 ' "$dir/Skerry.txt")
[ -n "$report" ] || { echo "no report from the radar operator"; exit 1; }
echo "$report"
read -r at said_bearing said_range < <(echo "$report" | sed -n 's/^action \([0-9.]*\) .*bearing \([0-9]*\) range \([0-9]*\).*/\1 \2 \3/p')
[ -n "$said_range" ] || { echo "the report names no bearing and range"; exit 1; }
read -r bearing range < <(arlet_at "$(awk -v t="$at" 'BEGIN { printf "%.1f", int(t / 5) * 5 }')") || { echo "no report of Arlet at $at s"; exit 1; }
echo "Arlet bears $bearing at $range m"
awk -v b="$bearing" -v r="$range" -v sb="$said_bearing" -v sr="$said_range" 'BEGIN {
  off = sb - b; if (off > 180) off -= 360; if (off < -180) off += 360; if (off < 0) off = -off
  exit !(off <= 3 && sr >= 0.95 * r && sr <= 1.05 * r) }' || { echo "the report is not Arlet's bearing and range"; exit 1; }
read -r bearing range < <(arlet_at 55.0) || { echo "no report of Arlet at 55 s"; exit 1; }
read -r n wide < <(paste <(tail -c +55 "$dir/DSkerry/esm.bmp" | od -An -tu1 -v -w2400) \
  <(tail -c +55 "$dir/DSkerryEmpty/esm.bmp" | od -An -tu1 -v -w2400) | awk -v b="$bearing" '
  { y = 600 - NR; if (y < 345 || y > 477) next
    for (x = 252; x <= 384; ++x) { dx = x - 318; dy = 411 - y; q = dx * dx + dy * dy; if (q > 66 * 66 || q <= 20 * 20) continue
      d = 0; for (c = 1; c <= 3; ++c) { u = $(3 * x + c); v = $(2400 + 3 * x + c); d += u > v ? u - v : v - u }
      if (d == 0) continue
      n++; e = atan2(dx, dy) * 180 / 3.14159265358979 - b; while (e > 180) e -= 360; while (e < -180) e += 360
      if (e > 6 || e < -6) wide++ } }
  END { printf "%d %d\n", n, wide }')
echo "at 55 s Arlet bears $bearing; $n pixels of the ESM dial differ, $wide of them more than 6 degrees off"
[ "$n" -gt 0 ] && [ "$wide" = 0 ] || { echo "the ESM picture is not Arlet's bearing alone"; exit 1; }
