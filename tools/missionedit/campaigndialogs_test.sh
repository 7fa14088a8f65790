#!/usr/bin/env bash
# The campaign editor, the load-campaign dialog and the brief slide editor driven through
# missionedit on a copy of the sample install.
#   campaigndialogs_test.sh BIN_DIR SAMPLE_DIR CASE
source "$(dirname "$0")/screen-test.sh" campaigndialogs "$@"
scen=install/scenario
expect_re() { grep -qxE -- "$1" out.txt || fail "no line like \"$1\": $(cat out.txt)"; }
absent() { ! grep -qF -- "$1" out.txt || fail "unexpected \"$1\": $(cat out.txt)"; }
box_row() { echo "ctl $1 edit [0-9]+ [0-9]+ colour=0xFFFFFF \"$2\""; }

case $case in
load)
  # Patrol's two missions fill rows 1 and 2; rows 3 and 4 hold a single blank.
  edit "cmd 19706" "dialog press 100" "dialog file Patrol.cam" "dialog ctl" >out.txt || fail "the load steps failed: $(cat out.txt)"
  expect_re "$(box_row 101 Patrol)"
  expect_re "$(box_row 501 Keldran.ms)"
  expect_re "$(box_row 601 KeldranBrief)"
  expect_re "$(box_row 502 Corran.ms)"
  expect_re "$(box_row 602 CorranBrief)"
  expect_re "$(box_row 503 ' ')"
  expect_re "$(box_row 604 ' ')"
  ;;
save)
  # Rows 1 and 3 filled, row 2 empty: two consecutive entries, in the Scenario folder.
  edit "cmd 19706" "dialog type 101 Trial" "dialog type 501 M1" "dialog type 601 B1" "dialog type 503 M3" "dialog type 603 B3" \
    "dialog press 200" "dialog file Trial" "dialog press 3" >out.txt || fail "the save steps failed: $(cat out.txt)"
  expect "dialog close campaign 3"
  printf '%s\n' "[Name] Trial" "[Scenario] M1 B1" "[Scenario] M3 B3" >want.cam
  cmp -s want.cam "$scen/Trial.cam" || fail "Trial.cam differs: $(cat "$scen/Trial.cam" 2>&1)"
  ;;
browse)
  # A brief chosen with Browse is stored as the package's name, which the game's slide choice reads.
  edit "cmd 19706" "dialog type 101 Trial" "dialog press 400" "dialog file Keldran.ms" "dialog press 300" \
    "dialog file KeldranBrief.grp" "dialog ctl" "dialog press 200" "dialog file Trial" "dialog press 3" >out.txt \
    || fail "the browse steps failed: $(cat out.txt)"
  expect_re "$(box_row 501 Keldran.ms)"
  expect_re "$(box_row 601 KeldranBrief)"
  printf '%s\n' "[Name] Trial" "[Scenario] Keldran.ms KeldranBrief" >want.cam
  cmp -s want.cam "$scen/Trial.cam" || fail "Trial.cam differs: $(cat "$scen/Trial.cam" 2>&1)"
  ;;
refusals)
  # Each refusal names its reason and opens no chooser: nothing is written.
  while IFS='|' read -r name mission brief text; do
    rm -f out.txt
    edit "cmd 19706" "dialog type 101 $name" "dialog type 501 M1" "dialog type 601 B1" "dialog type 502 $mission" \
      "dialog type 602 $brief" "dialog press 200" >out.txt || fail "the refusal steps failed: $(cat out.txt)"
    expect "box 0 ok ok"
    expect "boxtext \"$text\""
    absent "dialog open filechooser"
  done <<'ROWS'
Trial|M2|""|You must enter a brief file for scenario 2
Trial|M2|" "|You must enter a brief file for scenario 2
""|M2|B2|You must enter a campaign name.
"Two Words"|M2|B2|Names in a campaign cannot hold blanks or quotes.
Trial|"M2 x"|B2|Names in a campaign cannot hold blanks or quotes.
Trial|M2|Brief'2|Names in a campaign cannot hold blanks or quotes.
ROWS
  ls "$scen"/*.cam | grep -qvx "$scen/Patrol.cam" && fail "a refused save wrote a file: $(ls "$scen")"
  ;;
six)
  # Six entries load as four rows and save as six, the victory brief kept.
  printf '%s\n' "[Name] Long" "[Scenario] A1 B1" "[Scenario] A2 B2" "[Scenario] A3 B3" "[Scenario] A4 B4" "[Scenario] A5 B5" \
    "[Scenario] A6 B6" "[VictoryBrief] Won" >"$scen/Long.cam"
  edit "cmd 19706" "dialog press 100" "dialog file Long.cam" "dialog ctl" "dialog type 502 C2" "dialog press 200" "dialog file Long2" \
    >out.txt || fail "the six-entry steps failed: $(cat out.txt)"
  expect_re "$(box_row 504 A4)"
  printf '%s\n' "[Name] Long" "[Scenario] A1 B1" "[Scenario] C2 B2" "[Scenario] A3 B3" "[Scenario] A4 B4" "[Scenario] A5 B5" \
    "[Scenario] A6 B6" "[VictoryBrief] Won" >want.cam
  cmp -s want.cam "$scen/Long2.cam" || fail "Long2.cam differs: $(cat "$scen/Long2.cam" 2>&1)"
  ;;
loadcampaign)
  # The campaign is listed; its mission opens as a campaign mission (saved as "mc"); a mission
  # named outside the Scenario folder is not offered.
  printf '%s\n' "[Name] Trial" "[Scenario] Keldran.ms KeldranBrief" "[Scenario] ../Corran.ms CorranBrief" \
    "[Scenario] Corran.ms CorranBrief" >"$scen/Trial.cam"
  edit "cmd 19708" "dialog items 100" "dialog ok" "dialog pick 100 \"Trial.cam\"" "dialog items 200" "dialog pick 200 1" "dialog ok" \
    "header campaign" "cmd 41000" "dialog file TrialCopy" >out.txt || fail "the load campaign steps failed: $(cat out.txt)"
  expect_re 'item 100 [0-9]+ [0-9]+ "Trial.cam"'
  expect "dialog refused loadcampaign"
  expect 'item 200 0 0 "Keldran.ms"'
  expect 'item 200 1 2 "Corran.ms"'
  absent '"../Corran.ms"'
  expect "dialog close loadcampaign 3"
  expect 'header campaign 1 "Trial.cam" 2'
  [ -f "$scen/TrialCopy.mc" ] || fail "Save As should offer mc: $(cat out.txt; ls "$scen")"
  ;;
slides)
  # New with Patrol's mission 1: one root, both missions' goals, one node per hull. Add Slide on the
  # root, on a goal and (refused) on a slide; a goal slide dropped on a platform becomes the
  # platform's; an emptied text box keeps the slide's text; a state its object cannot take stops
  # the save.
  new=("cmd 19707" "dialog press 100" 'dialog pick 100 "Patrol.cam"' "dialog pick 200 1" "dialog ok")
  edit "${new[@]}" "dialog tree 300" >tree.txt || fail "the slide editor did not open: $(cat tree.txt)"
  [ "$(grep -c '^node [0-9]* 0 ' tree.txt)" = 1 ] || fail "one root: $(cat tree.txt)"
  grep -q '^node [0-9]* 1 0:3 "On station Keldran.ms"$' tree.txt || fail "no Keldran goal 3: $(cat tree.txt)"
  grep -q '^node [0-9]* 1 0:[0-9]* "[^"]* Corran.ms"$' tree.txt || fail "no Corran goal: $(cat tree.txt)"
  hulls=$(awk '$4 ~ /^1:/ { print $4 }' tree.txt)
  [ -n "$hulls" ] && [ "$(echo "$hulls" | sort | uniq -d)" = "" ] || fail "one node per hull: $(cat tree.txt)"
  # Nodes: 0 root, 1 Keldran goal 1 (a slide under the root then comes first, 2 the goal; its slide
  # 3), 8 Brenn (hull 3).
  edit "${new[@]}" "dialog choose 300 0" "dialog type 601 r.bmp" "dialog press 200" \
    "dialog choose 300 2" "dialog type 601 g.bmp" "dialog press 200" "dialog type 901 Kept" \
    "dialog choose 300 1" "dialog press 200" \
    "dialog choose 300 3" "dialog type 901 \"\"" "dialog choose 300 1" "dialog choose 300 3" "dialog ctl" \
    "dialog drag 300 3 8" "dialog tree 300" "dialog choose 300 8" 'dialog pick 801 "Completed"' "dialog choose 300 0" \
    "dialog press 400" "dialog file Refused" >out.txt || fail "the slide steps failed: $(cat out.txt)"
  expect 'node 1 1 -1:-1 "r.bmp"'
  expect "boxtext \"Cannot Add Slide to another Slide.\""
  expect_re 'ctl 901 edit [0-9]+ [0-9]+ colour=0xFFFFFF "Kept"'
  expect "dropped 3 8"
  expect 'node 7 1 1:3 "Brenn"'
  expect 'node 8 2 3:3 "g.bmp"'
  # A platform cannot be completed: the save names the slide and writes nothing.
  expect 'boxtext "The brief was not saved: the slide g.bmp has a state its object cannot take."'
  ls "$scen" | grep -qi '^Refused' && fail "a refused brief was written: $(ls "$scen")"
  ;;
brief)
  # Slides on the root, Keldran goal 3 Completed, goal 1 Not Complete, Brenn (Entity 130) Destroyed,
  # Still Alive and In Scenario, saved twice; the game's slide choice reads the package; Load
  # Brief puts every slide back under its object, the objects with slides first.
  for p in r g3 g1 bd ba bi; do printf 'BM%s' "$p" >"$scen/$p.bmp"; done
  edit "cmd 19707" "dialog press 100" 'dialog pick 100 "Patrol.cam"' "dialog pick 200 0" "dialog ok" \
    "dialog choose 300 0" "dialog type 601 r.bmp" "dialog press 200" \
    "dialog choose 300 4" "dialog type 601 g3.bmp" "dialog press 200" 'dialog pick 801 "Completed"' \
    "dialog choose 300 2" "dialog type 601 g1.bmp" "dialog press 200" 'dialog pick 801 "Not Complete"' \
    "dialog choose 300 9" "dialog type 601 bd.bmp" "dialog press 200" 'dialog pick 801 "Destroyed-(Key Player)"' \
    "dialog choose 300 9" "dialog type 601 ba.bmp" "dialog press 200" 'dialog pick 801 "Still Alive-(Key Player)"' \
    "dialog choose 300 9" "dialog type 601 bi.bmp" "dialog press 200" 'dialog pick 801 "In Scenario"' \
    "dialog choose 300 0" "dialog press 400" "dialog file TrialBrief" "dialog press 400" "dialog file TrialCopy" \
    >out.txt || fail "the brief steps failed: $(cat out.txt)"
  for e in ndx grp agg; do
    [ -s "$scen/TrialBrief.$e" ] || fail "no TrialBrief.$e in the Scenario folder: $(ls "$scen")"
    cmp -s "$scen/TrialBrief.$e" "$scen/TrialCopy.$e" || fail "TrialBrief.$e and TrialCopy.$e differ"
  done
  ls "$scen" | grep -qi '^briefcontents.txt$' && fail "the contents were written into the working folder"
  while IFS='|' read -r situation want; do
    # shellcheck disable=SC2086
    got=$("$bin/briefpack" select TrialBrief --folder "$scen" --mission Keldran.ms $situation | awk '$1 == "slide" { print $3 }' | tr '\n' ' ')
    [ "$got" = "$want" ] || fail "with '$situation' the game shows '$got', expected '$want'"
  done <<'ROWS'
|r.bmp g1.bmp bd.bmp bi.bmp 
--achieved 3|r.bmp g1.bmp g3.bmp bd.bmp bi.bmp 
--alive 130|r.bmp g1.bmp ba.bmp bi.bmp 
--dead 130|r.bmp g1.bmp bd.bmp bi.bmp 
ROWS
  edit "cmd 19707" "dialog press 800" "dialog file TrialBrief.grp" "dialog tree 300" >out.txt || fail "Load Brief failed: $(cat out.txt)"
  grep '^node ' out.txt | head -10 >got.txt
  printf '%s\n' 'node 0 0 - "Keldran.ms"' 'node 1 1 1:3 "Brenn"' 'node 2 2 3:3 "bd.bmp"' 'node 3 2 3:3 "ba.bmp"' 'node 4 2 3:3 "bi.bmp"' \
    'node 5 1 0:3 "On station Keldran.ms"' 'node 6 2 2:3 "g3.bmp"' 'node 7 1 0:1 "Find the K7V Keldran.ms"' 'node 8 2 2:1 "g1.bmp"' \
    'node 9 1 -1:-1 "r.bmp"' >want.txt
  diff -u want.txt got.txt || fail "the loaded brief's tree differs"
  absent "boxtext"
  # A package that places nothing says so as it loads: the sample's own (packed by briefpack, with
  # no campaign in its header) and one whose only slide is for a goal the campaign lacks.
  mkdir -p Stray
  printf 'BMr' >Stray/r.bmp
  printf '%s\n' "1 Patrol.cam 0 ." "r.bmp - 2 99 0 0 100 420 600 150" >Stray/briefcontents.txt
  "$bin/briefpack" pack Stray/briefcontents.txt "$scen" >/dev/null 2>&1 || fail "the stray package was not packed"
  while IFS='|' read -r package text; do
    edit "cmd 19707" "dialog press 800" "dialog file $package.grp" "dialog tree 300" >out.txt || fail "Load Brief of $package failed: $(cat out.txt)"
    expect "box 0 ok ok"
    expect "boxtext \"$text\""
    grep -qE '^node [0-9]+ [0-9]+ (2|3|-1):' out.txt && fail "$package placed a slide: $(cat out.txt)"
  done <<'ROWS'
KeldranBrief|KeldranBrief has nothing to place: it names no campaign of the Scenario folder.
Stray|Stray has nothing to place: no slide of it belongs to the campaign's missions.
ROWS
  ;;
packagename)
  # A name with two dots is a package of its own: saved as KeldranBrief.v2.grp, the sample's
  # KeldranBrief stays byte for byte and nothing is asked; the package written is asked about
  # before it is replaced, by its .grp or by its other files alone; Load Brief names it whole.
  printf 'BMr' >"$scen/r.bmp"
  for e in ndx grp agg; do cp "$scen/KeldranBrief.$e" keep.$e; done
  slide=("cmd 19707" "dialog press 100" 'dialog pick 100 "Patrol.cam"' "dialog pick 200 0" "dialog ok"
    "dialog choose 300 0" "dialog type 601 r.bmp" "dialog press 200" "dialog choose 300 0" "dialog press 400")
  same() { for e in ndx grp agg; do cmp -s "$1.$e" "$2.$e" || fail "$2.$e was replaced"; done; }
  edit "${slide[@]}" "dialog file KeldranBrief.v2.grp" >out.txt || fail "the save failed: $(cat out.txt)"
  absent "box "
  same keep "$scen/KeldranBrief"
  for e in ndx grp agg; do cp "$scen/KeldranBrief.v2.$e" v2.$e; done
  # No to the question keeps the package; with its .grp gone its .ndx alone asks the same.
  for gone in - grp; do
    [ $gone = grp ] && rm "$scen/KeldranBrief.v2.grp" "$scen/KeldranBrief.v2.agg"
    edit "${slide[@]}" "answer no" "dialog file KeldranBrief.v2.grp" >out.txt || fail "the second save failed: $(cat out.txt)"
    grep -q '^box 167 no yes/no$' out.txt || fail "replacing KeldranBrief.v2 (without $gone) was not asked: $(cat out.txt)"
    cmp -s v2.ndx "$scen/KeldranBrief.v2.ndx" || fail "KeldranBrief.v2.ndx was replaced after No"
  done
  [ -e "$scen/KeldranBrief.v2.grp" ] && fail "No wrote KeldranBrief.v2.grp"
  same keep "$scen/KeldranBrief"
  # The sample's own package (no campaign in its header) under a name with two dots.
  for e in ndx grp agg; do cp keep.$e "$scen/Keldran.v2.$e"; done
  edit "cmd 19707" "dialog press 800" "dialog file Keldran.v2.grp" >out.txt || fail "Load Brief failed: $(cat out.txt)"
  expect 'boxtext "Keldran.v2 has nothing to place: it names no campaign of the Scenario folder."'
  ;;
*) fail "unknown case $case" ;;
esac
echo "campaigndialogs $case ok"
