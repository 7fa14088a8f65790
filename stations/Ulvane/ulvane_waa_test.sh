#!/bin/bash
# The wide-aperture array's range in the sonar mission, off-screen on a copy of the sample install:
# the crew puts the cursor on a contact, a tracker is assigned there and rapid localisation pressed;
# while the tracker holds the contact, the range read-out (11607) is the true range from the boat to
# the platform on the cursor's bearing, within 1 % (the array measures range without error; what is
# left is the array's bearing cell and the fraction of a second between read-out and position report).
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" ulvanewaa
fresh_install
cd "$dir"
"$bin/Velmora" --mission Maren.ms --frames 800 --fixed-step 50 --crew sonar,100 --readouts --report 1 \
  --press 5,9040,0,0 --press 12,9040,10000,0 --press 20,9040,11611,0 >out.txt 2>err.txt ||
  { echo "status $?"; tail -20 err.txt; exit 1; }
awk '
  # Position reports: time, id, record, side, x, y, ...; the boat is the player side 0.
  $1 ~ /^[0-9]/ && NF >= 10 { t = $1; x[t, $2] = $5; y[t, $2] = $6; if ($4 == 0) own[t] = $2; ids[$2] = 1; times[t] = 1 }
  $1 == "readout" && $3 == 9040 && $4 == 11101 { cursor = $5 }
  $1 == "readout" && $3 == 9040 && $4 == 11605 { tracker = $5 }
  $1 == "readout" && $3 == 9040 && $4 == 11607 && tracker != "---" && tracker != "" && $5 ~ /^[0-9]+$/ {
    # The report of the second the read-out falls in: the platform within 3 degrees of the cursor.
    t = sprintf("%.1f", int($2))
    if (!(t in own)) next
    o = own[t]; best = -1
    for (id in ids) {
      if (id == o || !((t, id) in x)) continue
      dx = x[t, id] - x[t, o]; dy = y[t, id] - y[t, o]
      b = atan2(dx, dy) * 57.29578; if (b < 0) b += 360
      d = b - cursor; if (d < 0) d = -d; if (d > 180) d = 360 - d
      if (d <= 3) best = sqrt(dx * dx + dy * dy)
    }
    if (best < 0) { print "no platform on bearing", cursor, "at", $2; bad = 1; next }
    err = $5 - best; if (err < 0) err = -err
    ++n
    if (err > best * 0.01) { print "range", $5, "true", best, "at", $2; bad = 1 }
  }
  END { print n + 0, "range read-outs on a held contact"; exit bad || n < 5 }' out.txt ||
  { grep 'readout [^ ]* 9040 116\(05\|07\)' out.txt | head; exit 1; }
