#!/bin/bash
# The debrief's replay pane, off-screen on a copy of the sample install: Keldran run to its
# debrief, then Replay, the truth box, faster to 5x and Play. While it plays, each --replay-report
# line's clock reads the replay's time of day, every drawn object lies on the chart, and the
# objects' pixel distances match replayprobe's metre distances at that time under one scale
# (within 2 pixels).
set -u
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" replaypane
fresh_install
cd "$dir" || exit 2
# Four steps of time compression: game time 120 comes after about 150 frames; the replay then
# plays from frame 300 (30 s) at five times.
cat >events.txt <<'EOF'
30000 move 105 185
30050 down 105 185
30100 up 105 185
31000 move 528 503
31050 down 528 503
31100 up 528 503
31500 move 354 497
31550 down 354 497
31600 up 354 497
31650 down 354 497
31700 up 354 497
31750 down 354 497
31800 up 354 497
31850 down 354 497
31900 up 354 497
32000 move 483 473
32050 down 483 473
32100 up 483 473
EOF
# Without --draw-all a due report asks for its frame: the lines are those of a run that draws
# every frame.
run() {
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$bin/Velmora" --mission Keldran.ms --fixed-step 100 \
    --order 1,1030,0 --order 1,1030,0 --order 1,1030,0 --order 1,1030,0 --end-mission 120 \
    --replay-report 5 --events events.txt --frames 700 "$@" >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
}
run --draw-all --dump-dir D
grep -v '^frames ' out.txt >all.txt
rm -rf D
run --dump-dir D
grep -v '^frames ' out.txt | diff all.txt - >/dev/null || { echo "the report differs from a run drawing every frame:"; grep -v '^frames ' out.txt | diff all.txt - | head; exit 1; }
echo "$(tail -1 out.txt): the same lines as with every frame drawn"
[ -f D/screen07.bmp ] || { echo "no debrief screen"; exit 1; }
[ -s install/replay.dat ] || { echo "no replay.dat"; exit 1; }
grep -q '^replay ' out.txt || { echo "no replay report: the replay did not play"; grep -c . out.txt; exit 1; }
[ "$(grep -c '^replay ' out.txt)" -ge 5 ] || { echo "only $(grep -c '^replay ' out.txt) replay reports"; grep '^replay ' out.txt; exit 1; }
start=$("$bin/replayprobe" install/replay.dat records | awk '$1 == "record" { print $4; exit }')
awk -v start="$start" '
  function clock(t,   h, m, s) { t = int(t); t = t % 86400; h = int(t / 3600); m = int((t - h * 3600) / 60); s = t - h * 3600 - m * 60
    return sprintf("%02d:%02d:%02d", h, m, s) }
  $1 == "replay" { n++; hour = int(start / 3600) * 3600; want = "\"" clock(hour + $2) "\""
    if ($3 != want) { print "at " $2 " the clock reads " $3 ", the replay " want; bad = 1 } }
  $1 == "replayobj" { objs++; if ($4 < 225 || $4 > 705 || $5 < 95 || $5 > 435) { print "drawn off the chart:", $0; bad = 1 } }
  END { if (!objs) { print "nothing drawn"; bad = 1 } exit bad }' out.txt || exit 1
# Per report: pixel distances against the metres replayprobe gives at its time, one scale for all.
awk '$1 == "replay" { t = $2 } $1 == "replayobj" { print t, $2, $4, $5 }' out.txt >drawn.txt
for t in $(awk '{print $1}' drawn.txt | uniq); do
  "$bin/replayprobe" install/replay.dat until "$t" print | awk -v t="$t" '$1 == "object" { print t, $2, $4, $5 }'
done >metres.txt
awk 'NR == FNR { m[$1 " " $2] = $3 " " $4; next }
  { key = $1 " " $2; if (!(key in m)) { print "drawn but not in the replay:", $0; bad = 1; next }
    split(m[key], xy, " "); k = ++n[$1]; px[$1, k] = $3; py[$1, k] = $4; mx[$1, k] = xy[1]; my[$1, k] = xy[2] }
  END {
    if (bad) exit 1
    # The scale from the farthest pair of one report; every pair of every report must keep it.
    for (t in n) for (i = 1; i <= n[t]; i++) for (j = i + 1; j <= n[t]; j++) {
      d = sqrt((mx[t, i] - mx[t, j]) ^ 2 + (my[t, i] - my[t, j]) ^ 2)
      if (d > far) { far = d; farPx = sqrt((px[t, i] - px[t, j]) ^ 2 + (py[t, i] - py[t, j]) ^ 2) }
    }
    if (far < 500) { print "no two drawn objects far enough apart to check the scale"; exit 1 }
    scale = farPx / far
    for (t in n) for (i = 1; i <= n[t]; i++) for (j = i + 1; j <= n[t]; j++) {
      pairs++
      d = sqrt((mx[t, i] - mx[t, j]) ^ 2 + (my[t, i] - my[t, j]) ^ 2) * scale
      p = sqrt((px[t, i] - px[t, j]) ^ 2 + (py[t, i] - py[t, j]) ^ 2)
      if (p - d > 2 || d - p > 2) { printf "at %s %d px apart where the metres give %.1f\n", t, p, d; bad = 1 }
    }
    printf "pairs %d scale %.5f px/m\n", pairs, scale
    exit bad }' metres.txt drawn.txt || exit 1
echo "replay pane ok: $(grep -c '^replay ' out.txt) reports, $(grep -c '^replayobj ' out.txt) objects drawn"
