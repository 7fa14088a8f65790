#!/bin/bash
# The periscope's mark in a mission, off-screen on a copy of the sample install: in Skerry the
# periscope is raised and turned twice to the right (10 degrees of heading plus 350 relative:
# due north), and Mark at 8 s hands the frigate Arlet, on that line 3.7 km off, to the contact plot
# (she steams east at 8 knots, half a degree off the line by then). The mark makes her a contact of
# the periscope's letter P, which the chart (opened at 8.5 s) shows.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" periscopemark
fresh_install
cd "$dir"
"$bin/Velmora" --mission Skerry.ms --frames 600 --fixed-step 50 --station-log --report 5 --press 2,9080,13812,0 \
  --press 3,9080,13802,0 --press 4,9080,13802,0 --press 8,9080,13805,0 --order 8.5,1100,0 --nav-report 1 >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
grep -q '^action [0-9.]* 9080 13812 ' out.txt || { echo "no raise"; exit 1; }
arlet=$(awk '$NF == "\"Arlet\"" {print $2; exit}' out.txt)
[ -n "$arlet" ] || { echo "no report of Arlet"; exit 1; }
mark=$(grep '^action [0-9.]* 9080 13910 ' out.txt | head -1)
echo "Arlet is $arlet; $mark"
echo "$mark" | awk -v id="$arlet" '{n = split($NF, q, "[=,]"); b = q[3] > 180 ? q[3] - 360 : q[3]
  exit !(n == 4 && q[2] == id && b >= -0.5 && b <= 0.5 && q[4] == 0)}' || { echo "the mark did not pick Arlet on bearing 0"; exit 1; }
contact=$(awk -v id="$arlet" '$1 == "track" && $2 >= 8 && $4 == id && $3 ~ /^P[0-9][0-9]$/ {print $3; exit}' out.txt)
[ -n "$contact" ] || { echo "the mark made no periscope contact of Arlet"; grep '^track' out.txt | tail; exit 1; }
echo "$mark" | grep -q " target=$((10#${contact#P})) value=80 " ||
  { echo "the mark was not answered with $contact"; exit 1; }
grep -q "^navobj [0-9]* 2 [0-9-]* [0-9-]* [01] \"$contact\"$" out.txt || { echo "$contact is not on the chart"; exit 1; }
echo "the mark made $contact, on the chart"
