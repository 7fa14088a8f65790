#!/bin/bash
# The narrowband station's crew in the sonar mission, off-screen on a copy of the sample install:
# whenever the bearing read-out stands within 3 degrees of "Carrow Star", the classification that
# follows names a platform of the CARROW profile (never none, never another profile's), and that
# happens at least once.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" ostrel
fresh_install
cd "$dir"
"$bin/Velmora" --mission Maren.ms --frames 800 --fixed-step 50 --order 1,1030,0 --order 1,1030,0 --crew sonar,100 \
  --readouts --report 10 --press 5,9050,0,0 >out.txt 2>err.txt || { echo "status $?"; cat err.txt; exit 1; }
awk '
  # Platform lines: T ID ... X Y Z COURSE SPEED "NAME"; the own ship is the first.
  $1 ~ /^[0-9]/ && /"Haldor"/ { ox = $5; oy = $6 }
  $1 ~ /^[0-9]/ && /"Carrow Star"/ {
    b = atan2($5 - ox, $6 - oy) * 180 / 3.14159265; if (b < 0) b += 360; carrow = b
  }
  $1 == "readout" && $3 == 9050 && $4 == 12011 { d = $5 - carrow; if (d < 0) d = -d; if (d > 180) d = 360 - d; near = d <= 3 }
  $1 == "readout" && $3 == 9050 && $4 == 12042 && near {
    text = $0; sub(/^readout [^ ]+ [^ ]+ [^ ]+ /, "", text)
    if (text == "Carrow Star" || text == "Mira" || text == "Carrow (Ostria)") good++
    else { print "at " $2 " the classification on Carrow Star is \"" text "\""; bad++ }
  }
  END { if (bad || !good) { print "good " good " bad " bad; exit 1 } }
' out.txt || { grep 'readout [^ ]* 9050' out.txt | head -40; exit 1; }
